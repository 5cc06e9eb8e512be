/*
 * Checks the layout markup from its tokens up to laid-out sections, with the exact diagnostics
 * printed on the way. The lower tests call the tokenizer and the constant expansion directly; the
 * others apply a text to a root section and compare the child tree, the size limits and the
 * messages. Malformed input is expected to be reported and the usable rest kept, except for texts
 * nested too deeply, which are refused whole. Message order and line numbers are part of the
 * expected results.
 */
#include "tests/support/StderrCapture.h"
#include "tests/ui/LayoutTestSupport.h"
#include "ui/foundation/layout/LayoutMarkup.h"

#include <gtest/gtest.h>

#include <vector>

using sonivo::test::AppliedMarkup;
using sonivo::test::StderrCapture;
using namespace tarvon::Layout;

namespace
{
// Writes each token as kind:text@line with a trailing blank, for example "1:A@2 ". The kind
// appears as its enumerator's number, so renumbering the token kinds changes the expected strings
// in these tests.
std::string describe (const std::vector<Token>& tokens)
{
    std::string text;
    for (const auto& t : tokens)
        text += std::to_string (t.kind) + ":" + t.text + "@" + std::to_string (t.line) + " ";
    return text;
}

/** Names of the tree below a section, as "A{B,C},D". */
std::string treeOf (const Section& section)
{
    std::string text;
    for (auto* child : section.children)
    {
        if (!text.empty ())
            text += ",";
        text += child->name.toStdString ();
        if (!child->children.isEmpty ())
            text += "{" + treeOf (*child) + "}";
    }
    return text;
}

TEST (MarkupTokens, BlanksSeparateWordsAndSpecialsStandAlone)
{
    EXPECT_EQ (describe (tokenizeMarkup ("A,B")), describe (tokenizeMarkup ("A , B")));
    EXPECT_EQ (describe (tokenizeMarkup ("A { B }")), describe (tokenizeMarkup ("A\t{B\r }")));
    // Blanks around the brackets vanish, but those inside an expression stay in its single word
    // token.
    EXPECT_EQ (describe (tokenizeMarkup ("x = <a + b>")),
               "1:x@1 16:=@1 512:<@1 1:a + b@1 1024:>@1 ");
    // Round brackets are not special, so they stick to the words, and the comma splits the call
    // into "max(a" and "b)".
    EXPECT_EQ (describe (tokenizeMarkup ("max(a, b)")), "1:max(a@1 4:,@1 1:b)@1 ");
}

TEST (MarkupTokens, AWordEndingALineCarriesTheNextLinesNumber)
{
    EXPECT_EQ (describe (tokenizeMarkup ("A\nwidth = 5\n}")),
               "1:A@2 1:width@2 16:=@2 1:5@3 256:}@3 ");
    // A line break inside an expression still counts.
    EXPECT_EQ (describe (tokenizeMarkup ("<1 +\n2> x")), "512:<@1 1:1 +\n2@2 1024:>@2 1:x@2 ");
}

TEST (MarkupExpressions, ResultsPrintAsTheStandardStreamDoes)
{
    struct Case
    {
        const char* expression;
        const char* printed;
    };
    // Six significant digits are printed, so 2/3 is rounded and a million turns into 1e+06. 25 / 2
    // gives 12.5, which shows that the division is not an integer one.
    for (const auto& c : std::vector<Case>{{"2/3", "0.666667"},
                                           {"25 / 2", "12.5"},
                                           {"1000 * 1000", "1e+06"},
                                           {"-4", "-4"},
                                           {"unit * 3", "6"}})
    {
        SCOPED_TRACE (c.expression);
        Token expression;
        expression.kind = TokenKind::Expression;
        expression.text = c.expression;
        expression.line = 7;
        // The constant is evaluated as a unit: (1 + 1) * 3 = 6, where pasting its text into the
        // expression would give 1 + 1 * 3 = 4.
        const auto result = expandConstants ({expression}, {{"unit", "1 + 1"}});
        ASSERT_EQ (result.size (), 1u);
        EXPECT_EQ (result[0].kind, TokenKind::Word);
        EXPECT_EQ (result[0].text, c.printed);
        // The result takes over the line of the expression, so that later messages about the value
        // can still name it.
        EXPECT_EQ (result[0].line, 7);
    }
}

TEST (MarkupExpressions, ArithmeticBetweenAngleBracketsSetsTheValue)
{
    AppliedMarkup applied ("A width = < 2 * 3 > relativeWidth = <2/3>");
    EXPECT_EQ (applied.messages, ""); // "0.666667" reads back unchanged as a float
    // A plain width fixes both limits, so the minimum and the maximum are each 2 * 3 = 6.
    EXPECT_EQ (applied.first ().minWidth, 6);
    EXPECT_EQ (applied.first ().maxWidth, 6);
    EXPECT_EQ (applied.first ().maxRelativeWidth, 0.666667f);
}

TEST (MarkupExpressions, UnknownSymbolsDropTheElement)
{
    // The comma of a two-argument call splits the expression: " 2)" becomes a section name.
    AppliedMarkup applied ("A\nsize = [ 4 <missing + 1> ],\nB width = <max(1, 2)>");
    EXPECT_EQ (applied.messages,
               "Section markup (3): error: unexpected ','\n"
               "Section markup (3): error: unexpected '>'\n"
               "Section markup (2): error: unknown symbol 'missing' in expression <missing + 1>!\n"
               "Section markup (3): error: unknown symbol 'max(1' in expression <max(1>!\n"
               "Section markup (0): error: no value tokens for vector\n"
               "Section markup (3): error: invalid element count for 'width'\n");
    EXPECT_EQ (treeOf (applied.root), "A,B, 2)"); // the blank belongs to the still open expression
    EXPECT_EQ (applied.first ().minWidth, 4);     // the one element left gives both axes
    EXPECT_EQ (applied.first ().minHeight, 4);
}

TEST (MarkupStructure, SectionsNestAndSiblingsNeedAComma)
{
    struct Case
    {
        const char* markup;
        const char* tree;
        const char* messages;
    };
    // After a closing brace a further sibling needs a comma, otherwise its word is dropped with an
    // error. A comma before a closing brace is accepted and creates no empty section.
    const std::vector<Case> cases{
        {"Box { Cell }, Tail", "Box{Cell},Tail", ""},
        {"Box { Cell } Tail", "Box{Cell}",
         "Section markup (1): error: unexpected word 'Tail' after '}'\n"},
        {"A { }", "A", ""},
        {"A { B, }", "A{B}", ""},
        {"A { B { C } }, D", "A{B{C}},D", ""},
        {"A,B", "A,B", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.markup);
        AppliedMarkup applied (c.markup);
        EXPECT_EQ (treeOf (applied.root), c.tree);
        EXPECT_EQ (applied.messages, c.messages);
    }
}

TEST (MarkupStructure, OpenBracketsAreReportedAtTheLastTokensLine)
{
    AppliedMarkup vector ("A padding =\n[1\n2");
    EXPECT_EQ (vector.messages,
               "Section markup (3): warning: missing closing ']'\n"
               "Section markup (3): error: one or more closing parentheses were missing\n"
               "Section markup (1): error: expected square brackets\n"
               "Section markup (1): error: invalid element count for 'padding'\n");

    // Brackets left open are listed from the innermost outwards, followed by one closing error for
    // all of them.
    AppliedMarkup nested ("A { B width = <1");
    EXPECT_EQ (nested.messages,
               "Section markup (1): warning: missing closing '>'\n"
               "Section markup (1): warning: missing closing '}'\n"
               "Section markup (1): error: one or more closing parentheses were missing\n");
}

TEST (MarkupStructure, UnknownKeysWarnAndTheNextKeyStillApplies)
{
    AppliedMarkup applied ("A foo\n= 3 width = 5");
    EXPECT_EQ (applied.messages, "Section markup (2): warning: unknown attribute 'foo'\n");
    EXPECT_EQ (applied.first ().minWidth, 5);
    EXPECT_EQ (applied.first ().maxWidth, 5);
}

TEST (MarkupStructure, EmptyTextsCreateNothingAndLayNothingOut)
{
    // A null pointer counts as an empty text. The root keeps its bounds in all three cases,
    // whereas a text that creates sections resizes the root to its content.
    for (const char* markup : {"", " \n\t ", static_cast<const char*> (nullptr)})
    {
        Section root ("root");
        root.bounds = {1, 2, 3, 4};
        root.applyMarkup (markup, {});
        EXPECT_TRUE (root.children.isEmpty ());
        EXPECT_EQ (root.bounds, juce::Rectangle<int> (1, 2, 3, 4));
    }
}

TEST (MarkupStructure, ApplyingTwiceAddsASecondSetAndLaysTheResultOut)
{
    Section root ("root");
    root.bounds = {10, 20, 0, 0};
    root.applyMarkup ("A size = [30 10], B size = [20 5]", {});
    root.applyMarkup ("A size = [30 10], B size = [20 5]", {});
    EXPECT_EQ (treeOf (root), "A,B,A,B");
    // Resized to its content at its own position: children count as last laid out, so the
    // second set, not laid out yet, adds nothing; then all four are laid out.
    EXPECT_EQ (root.bounds, juce::Rectangle<int> (10, 20, 30, 15));
    // The four sections are stacked from y 20 with heights 10, 5, 10 and 5, so the last starts at
    // 20 + 10 + 5 + 10 = 45. It is 20 wide in a width of 30 and centred: x = 10 + (30 - 20) / 2 =
    // 15.
    EXPECT_EQ (root.children[3]->bounds, juce::Rectangle<int> (15, 45, 20, 5));
}

TEST (MarkupStructure, MalformedTextsAreReportedAndNeverCrash)
{
    struct Case
    {
        const char* markup;
        const char* tree;
        const char* messages;
    };
    // Parsing goes on after each error, so one text can yield several messages. In "A } } B" both
    // braces are reported, and B is still refused because it follows a brace without a comma. In
    // "{ A }" the nameless brace is reported and A lands directly below the root.
    const std::vector<Case> cases{
        {"}", "", "Section markup (1): error: no opening '{' for '}'\n"},
        {"A } } B", "A",
         "Section markup (1): error: no opening '{' for '}'\n"
         "Section markup (1): error: no opening '{' for '}'\n"
         "Section markup (1): error: unexpected word 'B' after '}'\n"},
        {"= width", "", "Section markup (1): error: unexpected '='\n"}, // width is read as a value
        {"] width = 5", "", // a key before any name is ignored
         "Section markup (1): error: unexpected ']'\n"
         "Section markup (1): error: no opening '[' for ']'\n"},
        {"{ A }", "A", "Section markup (1): error: unexpected '{'\n"},
        {"A width =", "A",
         "Section markup (0): error: no value tokens for vector\n"
         "Section markup (1): error: invalid element count for 'width'\n"},
        {"<", "",
         "Section markup (1): error: unexpected '<'\n"
         "Section markup (1): warning: missing closing '>'\n"
         "Section markup (1): error: one or more closing parentheses were missing\n"},
        {",", "", "Section markup (1): error: unexpected ','\n"},
        {"A ] [ >", "A",
         "Section markup (1): error: unexpected ']'\n"
         "Section markup (1): error: no opening '[' for ']'\n"
         "Section markup (1): error: unexpected '['\n"
         "Section markup (1): error: unexpected '>'\n"}, // ">" closes whatever is open
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.markup);
        AppliedMarkup applied (c.markup);
        EXPECT_EQ (treeOf (applied.root), c.tree);
        EXPECT_EQ (applied.messages, c.messages);
    }
}

TEST (MarkupStructure, TextsNestedPastTheBoundAreRefusedWhole)
{
    // "S0 { S1 { ... Sn } }" on one line per level, so that the message names the line.
    const auto nested = [] (int blocks)
    {
        // nested (2) gives "S0 width = 3 {", "S1 width = 3 {" and "Leaf width = 3}}" on three
        // lines. Block number n, counted from 1, thus opens on line n.
        std::string text, closing;
        for (int i = 0; i < blocks; ++i)
        {
            text += "S" + std::to_string (i) + " width = 3 {\n";
            closing += "}";
        }
        return text + "Leaf width = 3" + closing;
    };
    const auto depthOf = [] (const Section& root)
    {
        int depth = 0;
        // Following the first child is enough here, as each nested section has exactly one. The
        // root itself is not counted.
        for (const Section* s = &root; !s->children.isEmpty (); s = s->children.getFirst ())
            ++depth;
        return depth;
    };

    AppliedMarkup deepest (nested (maxMarkupNesting));
    EXPECT_EQ (deepest.messages, "");
    // The leaf lies inside the innermost block and adds one level to the number of blocks.
    EXPECT_EQ (depthOf (deepest.root), maxMarkupNesting + 1);

    // One block too many tests the bound itself. With 4000 blocks the message must still name the
    // first block past the bound, not the deepest one.
    for (int blocks : {maxMarkupNesting + 1, 4000})
    {
        SCOPED_TRACE (blocks);
        Section root ("root");
        root.bounds = {1, 2, 3, 4};
        // Messages go to the standard error stream, so the capture has to exist before the markup
        // is applied.
        StderrCapture capture;
        root.applyMarkup (nested (blocks).c_str (), {});
        EXPECT_EQ (capture.text (), "Section markup (" + std::to_string (maxMarkupNesting + 1) +
                                        "): error: sections nested more than 64 blocks deep: "
                                        "the text is ignored\n");
        EXPECT_TRUE (root.children.isEmpty ());
        EXPECT_EQ (root.bounds, juce::Rectangle<int> (1, 2, 3, 4)) << "nothing laid out";
    }

    // Blocks closed again do not add up; stray closing braces open nothing.
    std::string wide = "} } }";
    for (int i = 0; i < 2 * maxMarkupNesting; ++i)
        wide += ", W" + std::to_string (i) + " { Cell }";
    StderrCapture capture;
    Section root ("root");
    root.applyMarkup (wide.c_str (), {});
    EXPECT_EQ (root.children.size (), 2 * maxMarkupNesting);
    // The capture is not empty, since the stray braces are reported; just the nesting message must
    // be absent.
    EXPECT_EQ (capture.text ().find ("nested"), std::string::npos);
}

//==============================================================================
TEST (MarkupConstants, ConstantsExpandWithTheirChainInMessages)
{
    AppliedMarkup applied ("Box\nwidth = first height = pair",
                           {{"first", "second"}, {"second", "abc"}, {"pair", "[<6 * 2> 3]"}});
    // "first" leads to "second" and on to "abc", and the message shows that chain. "pair" expands
    // to the two elements 12 and 3, one too many for a height.
    EXPECT_EQ (applied.messages, "Section markup (2): error: value 'abc' (constant 'first > "
                                 "second') could not be parsed as i\n"
                                 "Section markup (2): error: invalid element count for 'height'\n");
    // A value that cannot be parsed sets both limits to 0, and a surplus element is reported while
    // the first one, 12, is still applied.
    EXPECT_EQ (applied.first ().minWidth, 0);
    EXPECT_EQ (applied.first ().maxWidth, 0);
    EXPECT_EQ (applied.first ().minHeight, 12);
}

TEST (MarkupConstants, ConstantsThatNameThemselvesAreReportedAndDropped)
{
    AppliedMarkup direct ("Box\nwidth = self", {{"self", "self"}});
    EXPECT_EQ (direct.messages,
               "Section markup (2): error: constant 'self' refers to itself ('self > self')\n"
               "Section markup (0): error: no value tokens for vector\n"
               "Section markup (2): error: invalid element count for 'width'\n");
    // Dropping the constant leaves no value at all, so the width keeps its unlimited default.
    EXPECT_EQ (direct.first ().maxWidth, unlimited);

    AppliedMarkup cycle ("Box\n\npadding = a", {{"a", "[4 b]"}, {"b", "c"}, {"c", "a"}});
    EXPECT_EQ (cycle.messages,
               "Section markup (3): error: constant 'a' refers to itself ('a > b > c > a')\n");
    EXPECT_EQ (cycle.first ().padding,
               juce::BorderSize<int> (4)); // [4]: the cycle's element is gone

    // Inside an expression the evaluator's own recursion limit ends the cycle with 0.
    AppliedMarkup evaluated ("Box width = <loop + 1>", {{"loop", "loop"}});
    EXPECT_EQ (evaluated.messages, "");
    // The added 1 is lost as well: the whole expression yields 0, without a message.
    EXPECT_EQ (evaluated.first ().minWidth, 0);
}
} // namespace
