#include "downloader/webclient/SecretMask.h"

#include <algorithm>
#include <string>

namespace
{
using Text = std::u32string;

Text toCodePoints (const juce::String& text)
{
    Text codePoints;
    for (const auto c : text)
        codePoints.push_back ((char32_t)c);
    return codePoints;
}

int hexValue (char32_t c)
{
    return c < 0x80 ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar)c) : -1;
}

bool isHighSurrogate (char32_t c)
{
    return c >= 0xd800 && c <= 0xdbff;
}

bool isLowSurrogate (char32_t c)
{
    return c >= 0xdc00 && c <= 0xdfff;
}

char32_t joinSurrogates (char32_t high, char32_t low)
{
    return 0x10000 + ((high - 0xd800) << 10) + (low - 0xdc00);
}

bool sameCharacter (char32_t a, char32_t b, bool caseless)
{
    return a == b || (caseless && juce::CharacterFunctions::toLowerCase ((juce::juce_wchar)a) ==
                                      juce::CharacterFunctions::toLowerCase ((juce::juce_wchar)b));
}

/** One spelled character: what it stands for and how many text characters spell it. */
struct Spelled
{
    char32_t character = 0;
    size_t length = 0;
};

/** The byte of a "%" and two hex digits at the position, or -1. */
int percentByteAt (const Text& text, size_t at)
{
    if (at + 2 >= text.size () || text[at] != '%')
        return -1;
    const auto high = hexValue (text[at + 1]), low = hexValue (text[at + 2]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

/** A character written as the "%" triples of its UTF-8 bytes. */
Spelled readPercentEncoded (const Text& text, size_t at)
{
    const auto first = percentByteAt (text, at);
    if (first < 0)
        return {};
    const int extra = first < 0x80    ? 0
                      : first >= 0xf0 ? 3
                      : first >= 0xe0 ? 2
                      : first >= 0xc0 ? 1
                                      : -1;
    if (extra < 0)
        return {};
    char32_t character = extra == 0 ? (char32_t)first : (char32_t)(first & (0x3f >> extra));
    for (int i = 1; i <= extra; ++i)
    {
        const auto next = percentByteAt (text, at + 3 * (size_t)i);
        if (next < 0x80 || next > 0xbf)
            return {};
        character = (character << 6) | (char32_t)(next & 0x3f);
    }
    return {character, 3 * (size_t)(extra + 1)};
}

/** The four hex digits of a "\u" escape at the position, or -1. */
long unicodeEscapeAt (const Text& text, size_t at)
{
    if (at + 5 >= text.size () || text[at] != '\\' || text[at + 1] != 'u')
        return -1;
    long value = 0;
    for (size_t i = at + 2; i < at + 6; ++i)
    {
        const auto digit = hexValue (text[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

/** A character written as a JSON escape: "\u" (a surrogate pair joined) or a short one. */
Spelled readJsonEscape (const Text& text, size_t at)
{
    if (at + 1 >= text.size () || text[at] != '\\')
        return {};
    if (const auto unit = unicodeEscapeAt (text, at); unit >= 0)
    {
        const auto low = unicodeEscapeAt (text, at + 6);
        if (isHighSurrogate ((char32_t)unit) && low >= 0 && isLowSurrogate ((char32_t)low))
            return {joinSurrogates ((char32_t)unit, (char32_t)low), 12};
        return {(char32_t)unit, 6};
    }
    static const std::u32string escaped = U"\"\\/bfnrt", meant = U"\"\\/\b\f\n\r\t";
    const auto found = escaped.find (text[at + 1]);
    return found == Text::npos ? Spelled{} : Spelled{meant[found], 2};
}

/** The lengths of the ways in which the text spells a character at a position. */
struct Ways
{
    size_t lengths[4] = {};
    int count = 0;

    void add (size_t length) { lengths[count++] = length; }
};

Ways spellingsAt (const Text& text, size_t at, char32_t wanted, bool caseless)
{
    Ways ways;
    if (at >= text.size ())
        return ways;
    const auto got = text[at];
    if (sameCharacter (got, wanted, caseless) || (wanted == ' ' && got == '+'))
        ways.add (1);
    if (isHighSurrogate (got) && at + 1 < text.size () && isLowSurrogate (text[at + 1]) &&
        sameCharacter (joinSurrogates (got, text[at + 1]), wanted, caseless))
        ways.add (2);
    if (got == '%' || got == '\\')
        for (const auto& spelled : {readPercentEncoded (text, at), readJsonEscape (text, at)})
            if (spelled.length > 0 && sameCharacter (spelled.character, wanted, caseless))
                ways.add (spelled.length);
    return ways;
}

/** The number of text characters from `at` that spell the secret, the longest way when there
    are several ("\\" is one backslash, or a backslash and the start of an escape); 0 when
    they do not. The places where each character can end are carried along together, so no
    way is tried twice. */
size_t matchAt (const Text& text, size_t at, const Text& secret, bool caseless)
{
    if (secret.empty () || spellingsAt (text, at, secret[0], caseless).count == 0)
        return 0;
    std::vector<size_t> ends{at}, next;
    for (const auto wanted : secret)
    {
        next.clear ();
        for (const auto position : ends)
        {
            const auto ways = spellingsAt (text, position, wanted, caseless);
            for (int i = 0; i < ways.count; ++i)
                if (std::find (next.begin (), next.end (), position + ways.lengths[i]) ==
                    next.end ())
                    next.push_back (position + ways.lengths[i]);
        }
        if (next.empty ())
            return 0;
        std::swap (ends, next);
    }
    return *std::max_element (ends.begin (), ends.end ()) - at;
}

bool isBase64Character (char32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '-' || c == '_';
}

/** The base64 characters that a secret's bytes alone determine wherever it stands in a longer
    base64 text: for each of the three byte alignments, the characters of the encoding of the
    secret behind that many other bytes, without those that mix in bits of the bytes around
    it; in the standard and the URL-safe alphabet. */
std::vector<Text> findBase64Cores (const juce::String& secret)
{
    std::vector<Text> cores;
    for (size_t shift = 0; shift < 3; ++shift)
    {
        juce::MemoryBlock bytes (shift, true);
        bytes.append (secret.toRawUTF8 (), secret.getNumBytesAsUTF8 ());
        const auto encoded =
            toCodePoints (juce::Base64::toBase64 (bytes.getData (), bytes.getSize ()));
        // Character i holds bits 6i to 6i+5; the secret's bits start at 8 * shift.
        const size_t first = shift == 0 ? 0 : shift == 1 ? 2 : 3;
        const size_t end = bytes.getSize () * 8 / 6;
        if (end < first + (size_t)SecretMask::minBase64Core)
            continue;
        auto standard = encoded.substr (first, end - first);
        auto urlSafe = standard;
        std::replace (urlSafe.begin (), urlSafe.end (), U'+', U'-');
        std::replace (urlSafe.begin (), urlSafe.end (), U'/', U'_');
        cores.push_back (standard);
        if (urlSafe != standard)
            cores.push_back (urlSafe);
    }
    return cores;
}

struct Spelling
{
    Text text;
    bool caseless = false;
    bool base64 = false;
};
} // namespace

juce::String SecretMask::apply (const juce::String& text, const std::vector<Secret>& secrets)
{
    std::vector<Spelling> wanted;
    for (const auto& secret : secrets)
    {
        if (secret.text.isEmpty ())
            continue;
        wanted.push_back ({toCodePoints (secret.text), secret.caseless, false});
        for (auto& core : findBase64Cores (secret.text))
            wanted.push_back ({std::move (core), false, true});
    }
    if (wanted.empty ())
        return text;
    // Longer ones first, so a secret that holds another is hidden whole.
    std::stable_sort (wanted.begin (), wanted.end (),
                      [] (const auto& a, const auto& b)
                      { return a.text.size () > b.text.size (); });

    const auto input = toCodePoints (text);
    const auto hidden = toCodePoints (replacement);
    Text masked;
    masked.reserve (input.size ());
    for (size_t at = 0; at < input.size ();)
    {
        const Spelling* found = nullptr;
        size_t length = 0;
        for (const auto& spelling : wanted)
            if ((length = matchAt (input, at, spelling.text, spelling.caseless)) > 0)
            {
                found = &spelling;
                break;
            }
        if (found == nullptr)
        {
            masked += input[at++];
            continue;
        }
        at += length;
        if (found->base64)
        {
            // The run's other characters carry bits of the secret or of the text it is in.
            while (!masked.empty () && isBase64Character (masked.back ()))
                masked.pop_back ();
            while (at < input.size () && isBase64Character (input[at]))
                ++at;
            while (at < input.size () && input[at] == '=')
                ++at;
        }
        masked += hidden;
    }
    return juce::String (
        juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (masked.data ())),
        juce::CharPointer_UTF32 (
            reinterpret_cast<const juce::juce_wchar*> (masked.data () + masked.size ())));
}
