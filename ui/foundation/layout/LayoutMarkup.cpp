/*
 * Turns layout text into a flat token list in three stages: characters become tokens, a state
 * machine checks the grammar and decides whether a word is a name, key, value or expression, and
 * constants and expressions are then replaced by their results. The order matters, because
 * expansion looks only at the kinds that classification assigns. A constant's value runs through
 * the same stages recursively before its tokens are spliced in. Problems are printed and
 * processing goes on, so the returned list carries no sign that something was dropped.
 */
#include "ui/foundation/layout/LayoutMarkup.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <iostream>
#include <locale>
#include <sstream>

namespace tarvon::Layout
{
namespace
{
bool isBlank (char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// 0 is not a TokenKind bit, so it marks an ordinary character that the tokenizer adds to the
// current word.
int specialKind (char c)
{
    switch (c)
    {
    case ',':
        return TokenKind::Comma;
    case '=':
        return TokenKind::Equals;
    case '[':
        return TokenKind::OpenBracket;
    case ']':
        return TokenKind::CloseBracket;
    case '{':
        return TokenKind::OpenBrace;
    case '}':
        return TokenKind::CloseBrace;
    case '<':
        return TokenKind::OpenAngle;
    case '>':
        return TokenKind::CloseAngle;
    default:
        return 0;
    }
}

Token makeToken (int kind, std::string text, int line)
{
    Token token;
    token.kind = kind;
    token.text = std::move (text);
    token.line = line;
    return token;
}

juce::String toJuce (const std::string& text)
{
    return juce::String::fromUTF8 (text.data (), (int)text.size ());
}

/** How the standard stream prints a double by default, in the classic locale. */
std::string formatNumber (double value)
{
    // The classic locale keeps "." as the decimal point and adds no digit grouping. Default
    // formatting gives up to six significant digits without trailing zeros: 100.0 becomes 100, and
    // 1.0 / 3 becomes 0.333333.
    std::ostringstream out;
    out.imbue (std::locale::classic ());
    out << value;
    return out.str ();
}

/** A symbol that an expression could not resolve. */
struct UnresolvedSymbol
{
    std::string symbol;
};

// Walks the tokens once and copies, evaluates or expands each. The expanding stack holds the
// constants being expanded and is shared by the whole recursion to detect cycles. referenceLine is
// 0 at the top level; deeper calls get the line of the outermost reference, since lines inside a
// constant's value count from 1 again.
std::vector<Token> expandWithin (const std::vector<Token>& tokens, const MarkupConstants& constants,
                                 std::vector<std::string>& expanding, int referenceLine)
{
    // Resolves expression symbols from the constants; anything it cannot resolve ends the
    // evaluation with the symbol's name.
    class ConstantsScope : public juce::Expression::Scope
    {
    public:
        explicit ConstantsScope (const MarkupConstants& map) : constants (map) {}

        // The value is returned unevaluated, and JUCE resolves the symbols in it through this same
        // scope. With gap = 4 and wide = gap * 3, the expression wide + 1 looks up wide, then gap,
        // and gives 13.
        juce::Expression getSymbolValue (const juce::String& symbol) const override
        {
            const auto name = symbol.toStdString ();
            const auto found = constants.find (name);
            if (found == constants.end ())
                throw UnresolvedSymbol{name};

            juce::String parseError;
            juce::Expression value (toJuce (found->second), parseError);
            if (parseError.isNotEmpty ())
                throw UnresolvedSymbol{name};
            return value;
        }

    private:
        const MarkupConstants& constants;
    };

    std::vector<Token> result;
    for (const auto& token : tokens)
    {
        if (token.kind == TokenKind::Expression)
        {
            try
            {
                juce::String parseError;
                const juce::Expression expression (toJuce (token.text), parseError);
                if (parseError.isNotEmpty ())
                    throw UnresolvedSymbol{token.text};

                juce::String evaluationError; // the evaluator's own failures give 0 silently
                const double value =
                    expression.evaluate (ConstantsScope (constants), evaluationError);
                result.push_back (makeToken (TokenKind::Word, formatNumber (value), token.line));
            }
            catch (const UnresolvedSymbol& problem)
            {
                reportMarkupProblem ("unknown symbol '" + problem.symbol + "' in expression <" +
                                         token.text + ">!",
                                     token.line, true);
            }
            continue;
        }

        // Names, keys and punctuation pass through even if a constant has the same text; only
        // tokens still of kind Word are replaced.
        const auto constant =
            token.kind == TokenKind::Word ? constants.find (token.text) : constants.end ();
        if (constant == constants.end ())
        {
            result.push_back (token);
            continue;
        }

        const int line = referenceLine > 0 ? referenceLine : token.line;
        if (std::find (expanding.begin (), expanding.end (), token.text) != expanding.end ())
        {
            // A constant that names itself, directly or round a cycle, would expand without
            // end: the element is dropped.
            std::string chain;
            for (const auto& name : expanding)
                chain += name + " > ";
            reportMarkupProblem ("constant '" + token.text + "' refers to itself ('" + chain +
                                     token.text + "')",
                                 line, true);
            continue;
        }

        // The name stays on the stack only while its own value expands, so using one constant
        // twice side by side is no cycle. With a = b and b = a, the stack holds a and b when a
        // turns up again, and the message shows a > b > a.
        expanding.push_back (token.text);
        // Value mode makes the first word a value, as it replaces one. Later words may be keys, so
        // the constant text "10 height=20" yields a value, a key, an equals sign and a value.
        const auto inner = expandWithin (classifyTokens (tokenizeMarkup (constant->second), true),
                                         constants, expanding, line);
        expanding.pop_back ();

        for (auto innerToken : inner)
        {
            // Each level overwrites the line and prefixes its own name, so the token ends with the
            // line of the outermost reference. If a is b and b is 5, the token 5 is first marked
            // b, then a > b.
            innerToken.line = token.line;
            innerToken.constantName = innerToken.constantName.empty ()
                                          ? token.text
                                          : token.text + " > " + innerToken.constantName;
            result.push_back (std::move (innerToken));
        }
    }
    return result;
}
} // namespace

//==============================================================================
std::vector<Token> tokenizeMarkup (const std::string& text)
{
    std::vector<Token> tokens;
    // After a blank, pending still holds the word already emitted, and blankRun marks it as used
    // up. In "a , b" the blank emits a, the comma then emits only itself, and b clears pending
    // before starting a new word.
    std::string pending;
    int line = 1;
    bool blankRun = false;
    bool inExpression = false;

    for (const char c : text)
    {
        if (c == '\n')
            ++line; // so a word ending its line carries the next line's number

        if (isBlank (c))
        {
            if (inExpression)
            {
                pending += c;
                continue;
            }
            if (!blankRun && !pending.empty ())
                tokens.push_back (makeToken (TokenKind::Word, pending, line));
            blankRun = true;
            continue;
        }

        if (const int kind = specialKind (c); kind != 0)
        {
            if (!pending.empty () && !blankRun)
                tokens.push_back (makeToken (TokenKind::Word, pending, line));
            tokens.push_back (makeToken (kind, std::string (1, c), line));
            pending.clear ();
            if (c == '<')
                inExpression = true;
            else if (c == '>')
                inExpression = false;
            continue;
        }

        if (blankRun)
            pending.clear ();
        pending += c;
        blankRun = false;
    }

    if (!pending.empty () && !blankRun)
        tokens.push_back (makeToken (TokenKind::Word, pending, line));

    return tokens;
}

//==============================================================================
std::vector<Token> classifyTokens (const std::vector<Token>& tokens, bool valueMode)
{
    // The state records what came before and so what may follow. In "box width=10 { item }" box is
    // a name, width a key, 10 a value that returns to afterName, the opening brace leads to
    // expectName, item is a name, and the closing brace leads to afterBlock.
    enum State
    {
        expectName = 0,
        afterName = 1,
        afterKey = 2,
        afterEquals = 3,
        inValueAngle = 4,
        inBracket = 5,
        inBracketAngle = 6,
        afterBlock = 7
    };
    // Markers form a stack of nesting levels, with one on top for a section just named. For "a { b
    // }" the stack goes from 0 to 2 0, 2 1 and 2 2 0; the closing brace drops the marker of b,
    // then that of the block, leaving 2.
    enum Marker
    {
        namedWithoutBlock = 0,
        blockOpened = 1,
        holdsNamedSection = 2
    };

    int state = valueMode ? afterEquals : expectName;
    std::vector<int> levels{namedWithoutBlock};
    std::vector<char> brackets;
    std::vector<Token> result;

    // The bottom marker is never removed, so a stray "," or "}" cannot empty the stack.
    auto popUnnamedLevel = [&]
    {
        if (levels.back () == namedWithoutBlock && levels.size () > 1)
            levels.pop_back ();
    };
    // Reporting does not stop the state change that follows, so the token acts as if it had been
    // expected and later tokens are still checked.
    auto unexpected = [] (const Token& token)
    { reportMarkupProblem ("unexpected '" + token.text + "'", token.line, true); };
    auto popBracket = [&]
    {
        if (!brackets.empty ())
            brackets.pop_back ();
    };

    for (auto token : tokens)
    {
        switch (token.kind)
        {
        case TokenKind::Word:
            switch (state)
            {
            case expectName:
                token.kind = TokenKind::Name;
                levels.back () = holdsNamedSection;
                levels.push_back (namedWithoutBlock);
                state = afterName;
                break;
            case afterName:
            case afterKey:
                token.kind = TokenKind::Key;
                state = afterKey;
                break;
            case afterEquals:
                state = afterName;
                break;
            case inValueAngle:
            case inBracketAngle:
                token.kind = TokenKind::Expression;
                break;
            case inBracket:
                break;
            default: // after a block only "," or "}" may follow
                reportMarkupProblem ("unexpected word '" + token.text + "' after '}'", token.line,
                                     true);
                break;
            }
            result.push_back (token);
            break;

        case TokenKind::Comma:
            popUnnamedLevel ();
            if (state != afterName && state != afterBlock)
                unexpected (token);
            state = expectName;
            result.push_back (token);
            break;

        case TokenKind::Equals:
            if (state != afterKey)
                unexpected (token);
            state = afterEquals;
            result.push_back (token);
            break;

        case TokenKind::OpenBracket:
            if (state != afterEquals)
                unexpected (token);
            brackets.push_back ('[');
            state = inBracket;
            result.push_back (token);
            break;

        case TokenKind::CloseBracket:
            if (state != inBracket)
                unexpected (token);
            if (brackets.empty () || brackets.back () != '[')
                reportMarkupProblem ("no opening '[' for ']'", token.line, true);
            popBracket ();
            state = afterName;
            result.push_back (token);
            break;

        case TokenKind::OpenBrace:
            if (state != afterName)
                unexpected (token);
            brackets.push_back ('{');
            levels.back () = blockOpened;
            state = expectName;
            result.push_back (token);
            break;

        case TokenKind::CloseBrace:
            popUnnamedLevel ();
            // After a block, a closing brace fits only if the enclosing level holds a named
            // section: in "a { b { } }" the inner brace leaves the marker 2 of the outer block on
            // top.
            if (!(state == expectName || state == afterName ||
                  (state == afterBlock && levels.back () == holdsNamedSection)))
                unexpected (token);
            if (brackets.empty () || brackets.back () != '{')
                reportMarkupProblem ("no opening '{' for '}'", token.line, true);
            popBracket ();
            if (levels.size () > 1)
                levels.pop_back ();
            state = afterBlock;
            result.push_back (token);
            break;

        case TokenKind::OpenAngle:
            if (state != afterEquals && state != inBracket)
                unexpected (token);
            brackets.push_back ('<');
            // Angle tokens are not stored; the state alone turns the words between them into
            // expressions. It also remembers where the closing angle returns to: afterName for a
            // single value, inBracket within a list.
            state = state == afterEquals ? inValueAngle : inBracketAngle;
            break;

        case TokenKind::CloseAngle:
            if (state != inValueAngle && state != inBracketAngle)
                unexpected (token);
            popBracket ();
            state = state == inValueAngle ? afterName : inBracket;
            break;

        default:
            result.push_back (token);
            break;
        }
    }

    if (!brackets.empty ())
    {
        // An open bracket means there was at least one token, so back() has an element. The stack
        // is walked from the top, so "{ [" reports the missing "]" before the missing "}".
        const int lastLine = tokens.back ().line;
        for (auto open = brackets.rbegin (); open != brackets.rend (); ++open)
        {
            const char closing = *open == '{' ? '}' : (*open == '[' ? ']' : '>');
            reportMarkupProblem (std::string ("missing closing '") + closing + "'", lastLine,
                                 false);
        }
        reportMarkupProblem ("one or more closing parentheses were missing", lastLine, true);
    }

    return result;
}

//==============================================================================
std::vector<Token> expandConstants (const std::vector<Token>& tokens,
                                    const MarkupConstants& constants)
{
    std::vector<std::string> expanding;
    return expandWithin (tokens, constants, expanding, 0);
}

int findLineOfBlockBeyond (const std::string& text, int maxDepth)
{
    // The depth is raised inside the condition, so the test counts the block just opened: with
    // maxDepth 1, the second brace of "a { b {" reaches 2 and its line is returned.
    int depth = 0;
    int line = 1;
    for (const char c : text)
    {
        if (c == '\n')
            ++line;
        else if (c == '{' && ++depth > maxDepth)
            return line;
        else if (c == '}' && depth > 0)
            --depth;
    }
    return 0;
}

void reportMarkupProblem (const std::string& message, int line, bool isError)
{
    std::cerr << "Section markup (" << line << "): " << (isError ? "error" : "warning") << ": "
              << message << '\n';
    std::cerr.flush ();
}
} // namespace tarvon::Layout
