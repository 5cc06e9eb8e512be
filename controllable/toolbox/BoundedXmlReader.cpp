#include "controllable/toolbox/BoundedXmlReader.h"

#include <cctype>
#include <cstring>

namespace tvnControllableToolbox
{
namespace
{
    // The scan follows the framework's parser token by token and gives up wherever the two
    // could disagree about where an element opens or closes, so that the depth it counts is
    // never below the depth the parser will recurse to.
    class XmlNestingScanner
    {
    public:
        using Verdict = BoundedXmlReader::Verdict;

        XmlNestingScanner (const char* text, int depthBound) : p (text), maxDepth (depthBound) {}

        Verdict run()
        {
            if (! prologue())
                return verdict;
            for (;;)
            {
                const char c = *p;
                if (c == 0)
                    return verdict; // ends early: the parser refuses it at the same place
                if (c == '&')
                {
                    if (! skipEntity())
                        return refuse();
                }
                else if (c == '<')
                {
                    if (! markup())
                        return verdict;
                }
                else
                {
                    ++p;
                }
            }
        }

    private:
        static bool isSpace (char c) { return c == ' ' || (c >= 9 && c <= 13); }

        // Letters, digits, '_', '-', ':' and '.'; bytes of multi-byte characters count as
        // name characters, which can only make the scan count an element the parser refuses.
        static bool isNameChar (char c)
        {
            const auto u = (unsigned char) c;
            return u >= 0x80 || std::isalnum (u) != 0 || c == '_' || c == '-' || c == ':' || c == '.';
        }

        bool startsWith (const char* text) const { return std::strncmp (p, text, std::strlen (text)) == 0; }

        // Moves past the next occurrence of the terminator at or after from; false at the end.
        bool skipPast (const char* from, const char* terminator)
        {
            const char* found = std::strstr (from, terminator);
            if (found == nullptr)
                return false;
            p = found + std::strlen (terminator);
            return true;
        }

        Verdict refuse (Verdict why = Verdict::unsafeMarkup)
        {
            verdict = why;
            return verdict;
        }

        // What the parser reads before the root element: blanks, comments and processing
        // instructions, then at most one document type declaration, which it skips by counting
        // angle brackets (quotes are not looked at). False when the scan is over.
        bool prologue()
        {
            for (;;)
            {
                while (isSpace (*p))
                    ++p;
                if (startsWith ("<!--"))
                {
                    if (! skipPast (p + 4, "-->"))
                        return false;
                }
                else if (startsWith ("<?"))
                {
                    if (! skipPast (p + 2, "?>"))
                        return false;
                }
                else
                {
                    break;
                }
            }
            if (! startsWith ("<!DOCTYPE"))
                return true;
            p += 9;
            for (int open = 1; open > 0; ++p)
            {
                if (*p == 0)
                    return false;
                if (*p == '<')
                    ++open;
                else if (*p == '>')
                    --open;
            }
            return true;
        }

        // False when the scan is over (verdict set).
        bool markup()
        {
            if (startsWith ("<!--"))
                return skipPast (p + 4, "-->");
            if (startsWith ("<![CDATA[") && depth > 0)
                return skipPast (p + 9, "]]>");
            if (startsWith ("<?"))
            {
                // Inside an element the parser reads a processing instruction after text
                // over and over without moving on, so only the prologue may hold one.
                if (depth > 0)
                {
                    refuse();
                    return false;
                }
                return skipPast (p + 2, "?>");
            }
            if (p[1] == '!')
            {
                refuse(); // a declaration after the prologue
                return false;
            }
            if (p[1] == '/')
            {
                if (depth == 0 || ! skipPast (p, ">"))
                    return false; // the parser stops here without an element
                --depth;
                return depth > 0; // the parser reads nothing after the root
            }
            return startTag();
        }

        bool startTag()
        {
            ++p;
            while (isSpace (*p))
                ++p;
            if (! isNameChar (*p))
            {
                if (*p != 0)
                    refuse();
                return false;
            }
            while (isNameChar (*p))
                ++p;

            for (;;)
            {
                while (isSpace (*p))
                    ++p;
                if (*p == 0)
                    return false;
                if (p[0] == '/' && p[1] == '>')
                {
                    p += 2;
                    return depth > 0;
                }
                if (*p == '>')
                {
                    ++p;
                    if (++depth <= maxDepth)
                        return true;
                    refuse (Verdict::tooDeep);
                    return false;
                }
                if (! attribute())
                    return false;
            }
        }

        // One name="value" pair; false when the scan is over.
        bool attribute()
        {
            if (! isNameChar (*p))
            {
                refuse();
                return false;
            }
            while (isNameChar (*p))
                ++p;
            while (isSpace (*p))
                ++p;
            if (*p != '=')
            {
                if (*p != 0)
                    refuse();
                return false;
            }
            ++p;
            while (isSpace (*p))
                ++p;
            if (*p != '"' && *p != '\'')
            {
                if (*p != 0)
                    refuse();
                return false;
            }
            const char quote = *p++;
            while (*p != quote)
            {
                if (*p == 0)
                    return false;
                if (*p == '&')
                {
                    if (! skipEntity())
                    {
                        refuse();
                        return false;
                    }
                }
                else
                {
                    ++p;
                }
            }
            ++p;
            return true;
        }

        // The parser takes any other entity as reaching to the next ';', wherever that is,
        // looks it up in the document type declaration (whose entities may refer to
        // themselves) and parses its text as markup; only the forms it reads in place are let
        // through.
        bool skipEntity()
        {
            ++p;
            for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                const auto length = std::strlen (name);
                if (juce::CharacterFunctions::compareIgnoreCaseUpTo (juce::CharPointer_ASCII (p),
                                                                     juce::CharPointer_ASCII (name), (int) length)
                    == 0)
                {
                    p += length;
                    return true;
                }
            }
            if (*p != '#')
                return false;
            ++p;
            const bool hex = *p == 'x' || *p == 'X';
            if (hex)
                ++p;
            int digits = 0;
            while (hex ? std::isxdigit ((unsigned char) *p) != 0 : std::isdigit ((unsigned char) *p) != 0)
            {
                ++p;
                ++digits;
            }
            if (digits == 0 || digits > (hex ? 8 : 12) || *p != ';')
                return false;
            ++p;
            return true;
        }

        const char* p;
        const int maxDepth;
        int depth = 0;
        Verdict verdict = Verdict::readable;
    };
} // namespace

BoundedXmlReader::Verdict BoundedXmlReader::scan (const juce::String& text, int depthBound)
{
    return XmlNestingScanner (text.toRawUTF8(), depthBound).run();
}

juce::String BoundedXmlReader::describeRefusal (Verdict verdict, const juce::String& sourceName)
{
    switch (verdict)
    {
        case Verdict::tooDeep:
            return sourceName + " nests its elements more than " + juce::String (maxDepth) + " levels deep";
        case Verdict::unsafeMarkup:
            return sourceName + " holds XML that cannot be read safely (an entity, a declaration or a malformed tag)";
        case Verdict::readable:
            break;
    }
    return {};
}

BoundedXmlReader::Result BoundedXmlReader::parse (const juce::String& text, const juce::String& sourceName)
{
    Result result;
    if (const auto verdict = scan (text); verdict != Verdict::readable)
    {
        result.error = describeRefusal (verdict, sourceName);
        return result;
    }

    juce::XmlDocument document (text);
    auto element = document.getDocumentElement();
    const auto& parseError = document.getLastParseError();
    if (element == nullptr || parseError.isNotEmpty())
    {
        result.error = parseError.isNotEmpty() ? sourceName + " is not well-formed XML: " + parseError
                                               : sourceName + " holds no XML element";
        return result;
    }
    result.element = std::move (element);
    return result;
}

BoundedXmlReader::Result BoundedXmlReader::parseFile (const juce::File& file)
{
    const auto name = file.getFullPathName().quoted();
    juce::FileInputStream in (file);
    if (in.failedToOpen() || file.isDirectory())
    {
        Result result;
        result.error = name + " could not be read";
        return result;
    }
    return parse (in.readEntireStreamAsString(), name);
}
} // namespace tvnControllableToolbox
