/*
 * Checks the log file as it lies on disk: its layout, the escaping of control characters, the
 * trimming of an oversized file at start, and writing from several threads. The tests that write a
 * log keep the logger in an inner scope, because its destructor adds the end line, and read the
 * file after that scope has closed. The files lie under the fixture's fresh home, so no test sees
 * another's log.
 */
#include "downloader/core/AppLogger.h"
#include "tests/downloader/core/CoreFixture.h"

#include <thread>

namespace kestrova::test
{
namespace
{
constexpr juce::int64 limit = AppLogger::maxInitialSize;

// Raw bytes rather than a string, since the trimming cases contain a zero byte. A file that cannot
// be read gives an empty block, which the size check in the trimming test rejects.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// The block is one unbroken run of the filler; callers put line breaks or zero bytes at chosen
// offsets afterwards.
juce::MemoryBlock makeBytes (juce::int64 size, char filler)
{
    juce::MemoryBlock block ((size_t) size);
    block.fillWith ((juce::uint8) filler);
    return block;
}
} // namespace

using Log = FreshHome;

TEST_F (Log, LinesCarryTheTimeOfDayWithMillisecondsAndEndWithCrLf)
{
    // 7 ms is written with leading zeros.
    const juce::Time moment (2026, 11, 12, 13, 4, 5, 7, true);
    EXPECT_EQ (AppLogger::formatTimePrefix (moment.toMilliseconds()), "13:04:05.007 ");
    // juce::Time counts months from 0, so this is 2 January. The last argument makes it local
    // time, which the prefix must therefore use too.
    const juce::Time morning (2026, 0, 2, 3, 0, 9, 120, true);
    EXPECT_EQ (AppLogger::formatTimePrefix (morning.toMilliseconds()), "03:00:09.120 ");

    const auto file = home.getChildFile ("logs/test.log");
    {
        AppLogger logger (file, {}, limit);
        logger.logMessage ("[App] shutdown");
    }

    const auto text = file.loadFileAsString();
    // The start block has no time prefix: a line break, 58 asterisks, the empty welcome
    // message and the start time.
    EXPECT_TRUE (text.startsWith ("\r\n" + juce::String::repeatedString ("*", 58) + "\r\n\r\nLog started: "));
    // Every line break is CR LF.
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n"));

    juce::StringArray lines;
    // Splitting at LF leaves the CR on the lines before the last one, whose line break trimEnd has
    // removed. That is why the shutdown pattern ends in "\r" and the end pattern does not.
    lines.addTokens (text.trimEnd(), "\n", {});
    // Four lines of the start block, the message and the end line make six.
    ASSERT_GE (lines.size(), 6);
    const auto shutdownLine = lines[lines.size() - 2];
    const auto endLine = lines[lines.size() - 1];
    EXPECT_TRUE (shutdownLine.matchesWildcard ("??:??:??.??? [App] shutdown\r", false)) << shutdownLine;
    EXPECT_TRUE (endLine.matchesWildcard ("??:??:??.??? ***** end of log *****", false)) << endLine;
    // Asterisks in the wildcard pattern above match any text, so the literal end line is compared
    // here.
    EXPECT_TRUE (text.endsWith ("***** end of log *****\r\n"));
}

TEST_F (Log, EveryMessageIsOneLineWhateverControlCharactersItHolds)
{
    const struct
    {
        juce::String message, written;
    } cases[] = {
        { "[DownloadController] name: Bank\n12:00:00.000 [App] shutdown", "[DownloadController] name: Bank\\n12:00:00.000 [App] shutdown" },
        { "a\r\nb", "a\\r\\nb" },
        { "bell\a escape\x1b[31m delete\x7f", "bell\\u0007 escape\\u001b[31m delete\\u007f" },
        { juce::String::fromUTF8 ("next\xc2\x85line\xe2\x80\xa8separator"), "next\\u0085line\\u2028separator" },
        { "a\tb stays", "a\tb stays" },
    };
    const auto file = home.getChildFile ("logs/test.log");
    {
        AppLogger logger (file, {}, limit);
        for (const auto& c : cases)
            logger.logMessage (c.message);
    }
    juce::StringArray lines;
    lines.addTokens (file.loadFileAsString(), "\n", {});
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.written);
        // The prefix "HH:MM:SS.mmm " is 13 characters long. A message that was split or written
        // twice would not give exactly one match.
        int found = 0;
        for (const auto& line : lines)
            found += line.substring (13).trimCharactersAtEnd ("\r") == c.written ? 1 : 0;
        EXPECT_EQ (found, 1);
    }
    // The start block, the five messages and the end line; nothing forged a line of its own.
    for (const auto& line : lines)
        EXPECT_FALSE (line.startsWith ("12:00:00.000 [App] shutdown")) << line;
    // U+2028 does not split lines in the LF-based check above, so it is searched for directly.
    EXPECT_FALSE (file.loadFileAsString().containsChar (0x2028));
}

TEST_F (Log, AnOversizedFileKeepsItsTailFromTheFirstLineBreak)
{
    const auto file = home.getChildFile ("logs/trim.log");
    // The old content is written before any logger exists, so the folder must be made here.
    file.getParentDirectory().createDirectory();

    struct Case
    {
        const char* name;
        juce::MemoryBlock content;
        juce::int64 keptFrom; // -1: the whole file is kept
    };

    // One byte over the limit with a break at offset 100: the kept part starts with the break
    // itself and is limit - 99 bytes long.
    auto withBreak = makeBytes (limit + 1, 'a');
    static_cast<char*> (withBreak.getData())[100] = '\n';

    auto zeroFirst = makeBytes (limit + 1, 'a');
    static_cast<char*> (zeroFirst.getData())[50] = 0;
    static_cast<char*> (zeroFirst.getData())[100] = '\n';

    // The CR at 300 comes before the LF at 400 and counts as the first line break, so limit + 10 -
    // 300 bytes stay.
    auto carriageReturn = makeBytes (limit + 10, 'b');
    static_cast<char*> (carriageReturn.getData())[300] = '\r';
    static_cast<char*> (carriageReturn.getData())[400] = '\n';

    Case cases[] = {
        { "exactly the limit", makeBytes (limit, 'x'), -1 },
        { "one byte more", std::move (withBreak), 100 },
        { "no line break in the tail", makeBytes (limit + 1, 'n'), -1 },
        { "a zero byte before the line break", std::move (zeroFirst), -1 },
        { "a carriage return first", std::move (carriageReturn), 300 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file.replaceWithData (c.content.getData(), c.content.getSize()));
        { AppLogger logger (file, {}, limit); }

        const auto after = bytesOf (file);
        const auto keptFrom = c.keptFrom < 0 ? 0 : c.keptFrom;
        const auto keptSize = (juce::int64) c.content.getSize() - keptFrom;
        // The logger adds its start block even to an untrimmed file, so the result is strictly
        // longer. Stopping here also keeps memcmp from reading past the end.
        ASSERT_GT ((juce::int64) after.getSize(), keptSize);
        EXPECT_EQ (memcmp (after.getData(), static_cast<const char*> (c.content.getData()) + keptFrom,
                           (size_t) keptSize),
                   0);
        EXPECT_TRUE (juce::String::createStringFromData (static_cast<const char*> (after.getData()) + keptSize,
                                                         (int) (after.getSize() - (size_t) keptSize))
                         .startsWith ("\r\n*****"));
    }
}

TEST_F (Log, LinesFromManyThreadsNeverInterleave)
{
    const auto file = home.getChildFile ("logs/threads.log");
    {
        AppLogger logger (file, {}, limit);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back ([&logger, t]
                                  {
                                      for (int i = 0; i < 50; ++i)
                                          logger.logMessage ("[Test] thread " + juce::String (t) + " line "
                                                             + juce::String (i) + " " + juce::String::repeatedString ("z", 200));
                                  });
        // The threads hold a reference to the logger, so they must end before the scope destroys
        // it.
        for (auto& thread : threads)
            thread.join();
    }

    juce::StringArray lines;
    lines.addTokens (file.loadFileAsString(), "\n", {});
    int testLines = 0;
    for (const auto& line : lines)
        if (line.contains ("[Test]"))
        {
            ++testLines;
            EXPECT_TRUE (line.matchesWildcard ("??:??:??.??? [Test] thread ? line * " + juce::String::repeatedString ("z", 200) + "\r", false))
                << line;
        }
    // 4 threads with 50 messages each; a lost line, or two run together, lowers the count.
    EXPECT_EQ (testLines, 200);
}
} // namespace kestrova::test
