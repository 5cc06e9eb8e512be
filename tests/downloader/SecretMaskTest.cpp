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

TEST (SecretMasks, FindEverySpellingOfAJsonTextAndOfBase64AtEveryAlignment)
{
    // A password with a quote, a backslash, a slash and a character outside the Basic
    // Multilingual Plane; its bytes are 70 22 5c 2f 78 f0 9f 8e b5.
    const std::vector<SecretMask::Secret> secrets = {{juce::String::fromUTF8 ("p\"\\/x\xf0\x9f\x8e\xb5"), false}};
    const struct
    {
        const char* name;
        const char* text; // UTF-8
        const char* expected;
    } cases[] = {
        {"JSON escapes", R"({"password":"p\"\\\/x\ud83c\udfb5"})", R"({"password":"[hidden]"})"},
        {"every character as a \\u escape", R"(\u0070\u0022\u005C\u002f\u0078\uD83C\uDFB5)", "[hidden]"},
        {"as itself", "p\"\\/x\xf0\x9f\x8e\xb5!", "[hidden]!"},
        {"percent-encoded", "p%22%5C%2Fx%F0%9F%8E%B5", "[hidden]"},
        {"some characters escaped, others not", R"(p"\\/x\ud83c\udfb5)", "[hidden]"},
        {"a pair cut after its first half", R"(p\"\\\/x\ud83c)", R"(p\"\\\/x\ud83c)"},
        // The bytes alone, behind 0, 1 and 2 other bytes, standard and URL-safe alphabets.
        {"base64 with padding", "Basic cCJcL3jwn461aw==", "Basic [hidden]"},
        {"base64 without padding", "token cCJcL3jwn461 end", "token [hidden] end"},
        {"base64 after one byte", "QXAiXC948J+OtWs=", "[hidden]"},
        {"base64 after one byte, URL-safe", "QXAiXC948J-OtWs.", "[hidden]."},
        {"base64 after two bytes", "x=QUJwIlwvePCfjrVr&y=1", "x=[hidden]&y=1"},
        {"base64 of other bytes", "QUJDREVGR0g= and cCJcL3", "QUJDREVGR0g= and cCJcL3"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (SecretMask::apply (juce::String::fromUTF8 (c.text), secrets), juce::String::fromUTF8 (c.expected));
    }

    // A secret too short to have minBase64Core characters of its own in base64 is looked for
    // as itself only: its few base64 characters are ordinary words.
    EXPECT_EQ (SecretMask::apply ("a YWI= word", {{"ab", false}}), "a YWI= word");
}
} // namespace
