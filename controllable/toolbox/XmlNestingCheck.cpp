#include "controllable/toolbox/XmlNestingCheck.h"

#include <cctype>
#include <cstring>

namespace tvnControllableToolbox
{
namespace
{
    // The scan follows the framework's parser token by token and gives up (false) wherever
    // the two could disagree about where an element opens or closes, so that the depth it
    // counts is never below the depth the parser will recurse to.
    class NestingScanner
    {
    public:
        NestingScanner (const char* text, int maxDepth) : p (text), maxDepth (maxDepth) {}

        bool run()
        {
            for (;;)
            {
                const char c = *p;
                if (c == 0)
                    return true; // ends early: the parser refuses it at the same place
                if (c == '&')
                {
                    if (! skipEntity())
                        return false;
                }
                else if (c == '<')
                {
                    const auto outcome = markup();
                    if (outcome != Outcome::carryOn)
                        return outcome == Outcome::accept;
                }
                else
                {
                    ++p;
                }
            }
        }

    private:
        enum class Outcome
        {
            carryOn,
            accept,
            refuse
        };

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

        Outcome markup()
        {
            if (startsWith ("<!--"))
                return skipPast (p + 4, "-->") ? Outcome::carryOn : Outcome::accept;
            if (startsWith ("<![CDATA[") && depth > 0)
                return skipPast (p + 9, "]]>") ? Outcome::carryOn : Outcome::accept;
            if (startsWith ("<?"))
            {
                // Inside an element the parser reads a processing instruction after text
                // over and over without moving on, so only the prologue may hold one.
                if (depth > 0)
                    return Outcome::refuse;
                return skipPast (p + 2, "?>") ? Outcome::carryOn : Outcome::accept;
            }
            if (p[1] == '!')
                return Outcome::refuse; // document type and other declarations
            if (p[1] == '/')
            {
                if (depth == 0 || ! skipPast (p, ">"))
                    return Outcome::accept; // the parser stops here without an element
                --depth;
                return depth == 0 ? Outcome::accept : Outcome::carryOn; // the parser reads no further
            }
            return startTag();
        }

        Outcome startTag()
        {
            ++p;
            while (isSpace (*p))
                ++p;
            if (! isNameChar (*p))
                return *p == 0 ? Outcome::accept : Outcome::refuse;
            while (isNameChar (*p))
                ++p;

            for (;;)
            {
                while (isSpace (*p))
                    ++p;
                if (*p == 0)
                    return Outcome::accept;
                if (p[0] == '/' && p[1] == '>')
                {
                    p += 2;
                    return depth == 0 ? Outcome::accept : Outcome::carryOn;
                }
                if (*p == '>')
                {
                    ++p;
                    return ++depth > maxDepth ? Outcome::refuse : Outcome::carryOn;
                }
                if (! isNameChar (*p))
                    return Outcome::refuse;
                while (isNameChar (*p))
                    ++p;
                while (isSpace (*p))
                    ++p;
                if (*p != '=')
                    return *p == 0 ? Outcome::accept : Outcome::refuse;
                ++p;
                while (isSpace (*p))
                    ++p;
                if (*p != '"' && *p != '\'')
                    return *p == 0 ? Outcome::accept : Outcome::refuse;
                const char quote = *p++;
                while (*p != quote)
                {
                    if (*p == 0)
                        return Outcome::accept;
                    if (*p == '&')
                    {
                        if (! skipEntity())
                            return Outcome::refuse;
                    }
                    else
                    {
                        ++p;
                    }
                }
                ++p;
            }
        }

        // The parser takes any other entity as reaching to the next ';', wherever that is,
        // and parses its name as markup; only the forms it reads in place are let through.
        bool skipEntity()
        {
            ++p;
            for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                const auto length = std::strlen (name);
                if (juce::CharacterFunctions::compareIgnoreCaseUpTo (juce::CharPointer_ASCII (p),
                                                                     juce::CharPointer_ASCII (name),
                                                                     (int) length)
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
    };
} // namespace

bool isXmlNestingWithin (const juce::String& text, int maxDepth)
{
    return NestingScanner (text.toRawUTF8(), maxDepth).run();
}
} // namespace tvnControllableToolbox
