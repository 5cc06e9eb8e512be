#pragma once

#include <map>
#include <string>
#include <vector>

namespace tarvon::Layout
{
/** Kinds of markup tokens. Single bits, because the value collector tests them as a mask. */
struct TokenKind
{
    enum : int
    {
        Word = 1,
        Name = 2,
        Comma = 4,
        Key = 8,
        Equals = 16,
        OpenBracket = 32,
        CloseBracket = 64,
        OpenBrace = 128,
        CloseBrace = 256,
        OpenAngle = 512,
        CloseAngle = 1024,
        Expression = 2048
    };
};

/** One token of layout markup. */
struct Token
{
    int kind = TokenKind::Word;
    /** The bytes exactly as written. */
    std::string text;
    /** The 1-based line counter when the token was emitted. */
    int line = 0;
    /** Empty, or the chain of constant names that produced the token, outermost first,
        joined by " > ". */
    std::string constantName;
};

/** The most blocks a layout text may hold open at once. The views' own texts open fewer than
    ten; laying a section tree out walks the levels below every section on each level, so time
    grows with the cube of the depth (seconds at a thousand levels), and building, laying out
    and deleting the tree recurse once per level. A deeper text is refused whole. */
constexpr int maxMarkupNesting = 64;

/** Named constants of a layout text: name to value markup. */
using MarkupConstants = std::map<std::string, std::string>;

// The stages of applying markup. None of them throws or stops: every problem is printed by
// reportMarkupProblem and processing goes on with the next token.

/** Characters to tokens. */
std::vector<Token> tokenizeMarkup (const std::string& text);

/** Checks the grammar and gives words their final kind; the angle tokens are dropped. In
    value mode the text is read as if it followed "=" (the value of a constant). */
std::vector<Token> classifyTokens (const std::vector<Token>& tokens, bool valueMode);

/** Replaces constant names by their values and expressions by their results. */
std::vector<Token> expandConstants (const std::vector<Token>& tokens,
                                    const MarkupConstants& constants);

/** The line of the first "{" that opens a block more than maxDepth blocks deep, or 0 when
    the text stays within maxDepth. Every "{" and "}" of a text is a token of its own, so this
    reads the characters directly; a "}" without its "{" opens nothing and closes nothing. */
int findLineOfBlockBeyond (const std::string& text, int maxDepth);

/** Writes "Section markup (line): error|warning: message" and a line feed to the standard
    error stream and flushes it. */
void reportMarkupProblem (const std::string& message, int line, bool isError);
} // namespace tarvon::Layout
