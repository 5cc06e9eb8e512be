#include "downloader/webclient/SecretMask.h"

#include <gtest/gtest.h>

namespace
{
TEST (SecretMasks, HideEverySecretInEveryEncodingAServiceMayEchoIt)
{
    const std::vector<SecretMask::Secret> secrets = {
        {"p@ss w0rd&x=1", false}, {"SECRET-API-KEY", false}, {"demo@kestrova.test", true}};
    const struct
    {
        const char* name;
        const char* text;
        const char* expected;
    } cases[] = {
        {"as it is", "bad password p@ss w0rd&x=1.", "bad password [hidden]."},
        {"form-encoded", "password=p%40ss+w0rd%26x%3D1&x", "password=[hidden]&x"},
        {"as the form body carries it", "password=p@ss%20w0rd%26x%3D1", "password=[hidden]"},
        {"lower-case hex digits", "p%40ss%20w0rd%26x%3d1", "[hidden]"},
        {"every byte encoded", "%70%40%73%73%20%77%30%72%64%26%78%3D%31", "[hidden]"},
        {"twice in one text", "SECRET-API-KEY/SECRET-API-KEY", "[hidden]/[hidden]"},
        {"the e-mail address in capitals", "user DEMO@KESTROVA.TEST unknown",
         "user [hidden] unknown"},
        {"the e-mail address encoded", "email=Demo%40Kestrova.test", "email=[hidden]"},
        // The key is not caseless: other letters are other text.
        {"the key in other letters", "secret-api-key", "secret-api-key"},
        {"a part of a secret", "p@ss w0rd", "p@ss w0rd"},
        {"a broken escape", "p%4", "p%4"},
        {"no secret", "Customer not found.", "Customer not found."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (SecretMask::apply (c.text, secrets), c.expected);
    }

    // A secret that holds another is hidden whole; an empty one hides nothing.
    EXPECT_EQ (SecretMask::apply ("key-1-long", {{"key-1", false}, {"key-1-long", false}}),
               "[hidden]");
    EXPECT_EQ (SecretMask::apply ("any text", {{"", false}, {"", true}}), "any text");
    EXPECT_EQ (SecretMask::apply (juce::String::fromUTF8 ("n\xc3\xa4he %C3%A4h"),
                                  {{juce::String::fromUTF8 ("\xc3\xa4h"), false}}),
               "n[hidden]e [hidden]");
}
} // namespace
