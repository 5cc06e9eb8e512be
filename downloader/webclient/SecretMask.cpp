#include "downloader/webclient/SecretMask.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace
{
int hexValue (char c)
{
    return juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char)c);
}

bool sameByte (unsigned char a, unsigned char b, bool caseless)
{
    return a == b || (caseless && std::tolower (a) == std::tolower (b));
}

/** The number of text bytes from `at` that spell the secret, each of its bytes as itself,
    as "%" and two hex digits, or a blank as "+"; 0 when they do not. */
size_t matchAt (const std::string& text, size_t at, const std::string& secret, bool caseless)
{
    auto position = at;
    for (const auto wanted : secret)
    {
        if (position >= text.size ())
            return 0;
        const auto got = (unsigned char)text[position];
        if (sameByte (got, (unsigned char)wanted, caseless) || (wanted == ' ' && got == '+'))
        {
            ++position;
            continue;
        }
        if (got == '%' && position + 2 < text.size () && hexValue (text[position + 1]) >= 0 &&
            hexValue (text[position + 2]) >= 0)
        {
            const auto decoded =
                (unsigned char)(hexValue (text[position + 1]) * 16 + hexValue (text[position + 2]));
            if (sameByte (decoded, (unsigned char)wanted, caseless))
            {
                position += 3;
                continue;
            }
        }
        return 0;
    }
    return position - at;
}
} // namespace

juce::String SecretMask::apply (const juce::String& text, const std::vector<Secret>& secrets)
{
    // Longer secrets first, so one that holds another is hidden whole.
    std::vector<std::pair<std::string, bool>> wanted;
    for (const auto& secret : secrets)
        if (secret.text.isNotEmpty ())
            wanted.emplace_back (secret.text.toStdString (), secret.caseless);
    if (wanted.empty ())
        return text;
    std::sort (wanted.begin (), wanted.end (),
               [] (auto& a, auto& b) { return a.first.size () > b.first.size (); });

    const auto bytes = text.toStdString ();
    std::string masked;
    masked.reserve (bytes.size ());
    for (size_t at = 0; at < bytes.size ();)
    {
        size_t length = 0;
        for (const auto& [secret, caseless] : wanted)
            if ((length = matchAt (bytes, at, secret, caseless)) > 0)
                break;
        if (length > 0)
        {
            masked += replacement;
            at += length;
        }
        else
        {
            masked += bytes[at++];
        }
    }
    return juce::String::fromUTF8 (masked.data (), (int)masked.size ());
}
