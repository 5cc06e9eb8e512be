#include "downloader/webclient/AccountSecrets.h"

#include <gtest/gtest.h>

namespace
{
TEST (AccountSecretsMasks, EverySpellingOfTheKeyTheTokenThePasswordAndTheLoginIsHidden)
{
    AccountSecrets secrets;
    secrets.setKeys ("A1B2C3D4E5F6", "Tk9Zq7LmP2x");
    secrets.setAccount ("demo@kestrova.test");
    // "hunter2" and U+1F600, whose UTF-8 is f0 9f 98 80 and whose JSON escape is a pair.
    secrets.setPassword (juce::String::fromUTF8 ("hunter2\xf0\x9f\x98\x80"));

    // What a decoder that handles each half of a pair alone makes of "\ud83d\ude00".
    const auto halves = juce::String ("pw hunter2") + juce::String::charToString (0xd83d) +
                        juce::String::charToString (0xde00) + " end";
    const struct
    {
        const char* name;
        juce::String text;
        juce::String expected;
    } cases[] = {
        {"the key in lower case", "bad key a1b2c3d4e5f6", "bad key [hidden]"},
        {"the token in lower case", "token tk9zq7lmp2x unknown", "token [hidden] unknown"},
        {"the key in mixed case, percent-encoded", "key=a1B2c3%44%34e5f6", "key=[hidden]"},
        {"the password as a JSON surrogate pair", R"({"echo":"hunter2\ud83d\ude00"})",
         R"({"echo":"[hidden]"})"},
        {"the pair in capitals", R"(hunter2\uD83D\uDE00)", "[hidden]"},
        {"the pair left as two halves", halves, "pw [hidden] end"},
        {"the password percent-encoded", "password=hunter2%F0%9F%98%80&x", "password=[hidden]&x"},
        {"base64 of the key", "k=QTFCMkMzRDRFNUY2", "k=[hidden]"},
        {"base64 of the key after one byte, padded", "eEExQjJDM0Q0RTVGNiE=", "[hidden]"},
        {"base64 of the key after two bytes, URL-safe", "eHlBMUIyQzNENEU1RjZ-Pw;", "[hidden];"},
        {"base64 of the token, padded", "VGs5WnE3TG1QMng=", "[hidden]"},
        {"base64 of the token after one byte", "eFRrOVpxN0xtUDJ4IQ==", "[hidden]"},
        {"base64 of the password", "aHVudGVyMvCfmIA=", "[hidden]"},
        {"base64 of the password after two bytes", "eHlodW50ZXIy8J+YgCE=", "[hidden]"},
        {"base64 of the password after two bytes, URL-safe", "eHlodW50ZXIy8J-YgH4_", "[hidden]"},
        {"basic authorisation of e-mail and password",
         "Authorization: Basic ZGVtb0BrZXN0cm92YS50ZXN0Omh1bnRlcjLwn5iA",
         "Authorization: Basic [hidden]"},
        {"the same, URL-safe and unpadded after one byte",
         "eGRlbW9Aa2VzdHJvdmEudGVzdDpodW50ZXIy8J-YgH4_", "[hidden]"},
        {"the same, after two bytes", "eHlkZW1vQGtlc3Ryb3ZhLnRlc3Q6aHVudGVyMvCfmIAh", "[hidden]"},
        {"the e-mail in capitals", "no DEMO@KESTROVA.TEST", "no [hidden]"},
        {"no secret", "Customer not found.", "Customer not found."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (secrets.mask (c.text), c.expected);
    }
}
} // namespace
