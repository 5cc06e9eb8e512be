/*
 * Checks the exact bytes a logger writes to stderr: category, tab, level word, tab, message,
 * newline. INFO and WARN carry a trailing space so that all the level words are five characters
 * wide.
 */
#include "controllable/toolbox/CategoryLogger.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

TEST (CategoryLogger, WritesCategoryLevelAndMessageSeparatedByTabsThenANewline)
{
    struct Case
    {
        int level;
        const char* message;
        const char* expected;
    };
    const Case cases[] = {
        { 1, "opening", "SQLiteConnection\tTRACE\topening\n" },
        { 2, "prepared", "SQLiteConnection\tDEBUG\tprepared\n" },
        { 3, "patched", "SQLiteConnection\tINFO \tpatched\n" },
        { 4, "slow", "SQLiteConnection\tWARN \tslow\n" },
        { 5, "no such table: Foo", "SQLiteConnection\tERROR\tno such table: Foo\n" },
        { 5, "", "SQLiteConnection\tERROR\t\n" },
    };

    const CategoryLogger logger ("SQLiteConnection");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        sonivo::test::StderrCapture capture;
        logger.log (c.level, c.message);
        EXPECT_EQ (capture.text(), c.expected);
    }
}

TEST (CategoryLogger, KeepsNonAsciiMessagesAsUtf8)
{
    const CategoryLogger logger ("SQLiteTable");
    sonivo::test::StderrCapture capture;
    logger.log (3, juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f\x65")));
    // The literal is split before the e because a hex escape takes in every hex digit after it:
    // joined up, the last one would become \x9fe, too large for a char.
    EXPECT_EQ (capture.text(), "SQLiteTable\tINFO \tGr\xc3\xbc\xc3\x9f" "e\n");
}
