/*
 * Gives the downloader tests their surroundings: a temporary HOME, a logger that records messages,
 * an App setup without windows, and small soundbank archives. SetUp switches HOME before a test
 * body runs, and the path helpers build on that folder, so they agree with what an App started in
 * the test uses. The readers at the end open the log, settings and library from disk,
 * independently of a running App.
 */
#include "tests/downloader/core/CoreFixture.h"

#include "downloader/core/AppDataFolder.h"
#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/LibraryDatabaseFile.h"
#include "library/schema/SchemaUpdateJob.h"
#include "tests/library/TestSoundbanks.h"

#include <cstdlib>

namespace kestrova::test
{
// Takes over as the current JUCE logger and remembers the one before it, so nested captures must
// end in reverse order.
CapturingLogger::CapturingLogger() : previous (juce::Logger::getCurrentLogger())
{
    juce::Logger::setCurrentLogger (this);
}

CapturingLogger::~CapturingLogger()
{
    juce::Logger::setCurrentLogger (previous);
}

void CapturingLogger::logMessage (const juce::String& message)
{
    std::lock_guard guard (lock);
    lines.add (message);
}

// Returns a copy made under the lock, so callers can walk through it while other threads go on
// logging.
juce::StringArray CapturingLogger::getLines() const
{
    std::lock_guard guard (lock);
    return lines;
}

int CapturingLogger::count (const juce::String& line) const
{
    int n = 0;
    for (const auto& l : getLines())
        n += l == line ? 1 : 0;
    return n;
}

void FreshHome::SetUp()
{
    previousHome = juce::String (std::getenv ("HOME"));
    // The random name keeps parallel test processes apart.
    home = juce::File (previousHome).getChildFile ("home-" + juce::Uuid().toString());
    ASSERT_TRUE (home.createDirectory());
    // Comes after the folder check: if that fails, HOME is still the old one and the test body
    // does not run.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
}

void FreshHome::TearDown()
{
    // HOME is put back first, so it does not point to the deleted folder.
    setenv ("HOME", previousHome.toRawUTF8(), 1);
    home.deleteRecursively();
}

juce::File FreshHome::appDataFolder() const
{
    return home.getChildFile (".config/KestrovaDownloader");
}

juce::File FreshHome::logFile() const
{
    return appDataFolder().getChildFile ("logs/Kestrova Downloader.log");
}

juce::File FreshHome::databaseFile() const
{
    return home.getChildFile ("Documents/SonivoPlayer/SonivoV3Library.db");
}

juce::String FreshHome::readLog() const
{
    return logFile().loadFileAsString();
}

juce::StringArray FreshHome::logMessages() const
{
    juce::StringArray lines;
    // CR and LF each count as a separator, so a CR LF pair yields an empty token, which is removed
    // together with the blank lines of the start block.
    lines.addTokens (readLog(), "\r\n", {});
    lines.removeEmptyStrings();
    juce::StringArray messages;
    for (const auto& line : lines)
    {
        // "HH:MM:SS.mmm " is 13 characters; the start block's lines have no prefix.
        const bool prefixed = line.length() > 13 && line[2] == ':' && line[5] == ':' && line[8] == '.'
                              && line[12] == ' ';
        messages.add (prefixed ? line.substring (13) : line);
    }
    return messages;
}

App::Setup makeTestSetup()
{
    App::Setup setup;
    setup.api.baseUrl = "https://127.0.0.1:9/rest";
    // A clock that stands still makes time-dependent behaviour repeatable.
    setup.api.clock = [] { return (juce::int64) 1000000; };
    // One hour (3,600,000 ms), so the watchdog stays quiet during a test.
    setup.api.watchdogIntervalMs = 3600 * 1000;
    setup.schemaUpdateRunner = [] (SchemaUpdateJob& job) { job.run (nullptr); };
    return setup;
}

sonivo::test::ArchiveTree writeSoundbank (const juce::File& file, const juce::String& title)
{
    juce::StringPairArray info;
    info.set ("title", title);
    info.set ("serial", "90010042");

    sonivo::test::ArchiveTree tree;
    tree.add ("Info.plist", sonivo::test::makeInfoPlist (info));
    tree.add ("Loops/Bass/01bse120_C_1.wav", sonivo::test::makeSineWav (65.41, 0.1));
    tree.add ("Loops/Keys/04pno090Dm.wav", sonivo::test::makeSineWav (293.66, 0.1));
    // Not ASSERT_TRUE, which works only in functions that return void.
    EXPECT_TRUE (tree.writeTo (file));
    return tree;
}

juce::MemoryBlock makeNoiseSoundbank (const juce::String& title, size_t noiseBytes, int seed)
{
    juce::StringPairArray info;
    info.set ("title", title);
    info.set ("serial", "90010042");
    juce::MemoryBlock texture (noiseBytes);
    // Random bytes hardly compress, so noiseBytes largely sets the archive's size, and the same
    // seed gives the same content.
    juce::Random (seed).fillBitsRandomly (texture.getData(), texture.getSize());

    sonivo::test::ArchiveTree tree;
    tree.add ("Info.plist", sonivo::test::makeInfoPlist (info));
    tree.add ("Loops/Bass/01bse120_C_1.wav", sonivo::test::makeSineWav (65.41, 0.5));
    tree.add ("Loops/Texture/02tex120.wav", texture);
    tree.add ("Loops/Keys/04pno090Dm.wav", sonivo::test::makeSineWav (293.66, 0.5));
    return tree.toWriter().toMemory();
}

// The format is four marker bytes, then a zlib stream holding a count and that many key and value
// strings. wellFormed covers just the header.
juce::StringPairArray readSettingsFile (const juce::File& file, bool& wellFormed)
{
    juce::StringPairArray entries;
    juce::MemoryBlock bytes;
    wellFormed = file.loadFileAsData (bytes) && bytes.getSize() > 6 && memcmp (bytes.getData(), "CPRP", 4) == 0
                 // zlib header: deflate with a 32 KiB window (0x78), checked by the decoder below
                 && static_cast<const juce::uint8*> (bytes.getData())[4] == 0x78;
    if (! wellFormed)
        return entries;

    // The stream reads from bytes without copying, so the block must stay alive until the entries
    // are read.
    juce::MemoryInputStream raw (static_cast<const char*> (bytes.getData()) + 4, bytes.getSize() - 4, false);
    juce::GZIPDecompressorInputStream zlib (&raw, false, juce::GZIPDecompressorInputStream::zlibFormat);
    const int count = zlib.readInt();
    // Stops early when the data ends before the stated count.
    for (int i = 0; i < count && ! zlib.isExhausted(); ++i)
    {
        // Read in its own statement: inside one call the order of the two reads would be
        // unspecified.
        const auto key = zlib.readString();
        entries.set (key, zlib.readString());
    }
    return entries;
}

juce::StringArray listLibraryTitles()
{
    SonivoLibraryDatabase library ([] (SchemaUpdateJob& job) { job.run (nullptr); });
    // Fills the list from the database file before it is read below.
    library.reloadSoundbankList();
    juce::StringArray titles;
    for (auto* soundbank : library.getSoundbanks())
        titles.add (soundbank->getTitle() + " (" + soundbank->getFullPathName() + ")");
    return titles;
}
} // namespace kestrova::test
