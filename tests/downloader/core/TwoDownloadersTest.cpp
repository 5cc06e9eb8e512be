// Two downloaders in one account (two processes on one HOME) download and install the same
// product at the same moment.

#include "downloader/core/InstallStaging.h"
#include "library/schema/LibraryDatabaseFile.h"
#include "tests/downloader/core/DownloadRoad.h"
#include "tests/library/TestSoundbanks.h"
#include "tests/support/ChildRun.h"

namespace kestrova::test
{
namespace
{
/** A soundbank archive of the title with that many short WAV members and one of noise, large
    enough for a slow transfer. */
juce::MemoryBlock makeBank (const juce::String& title, int samples, int seed)
{
    juce::StringPairArray info;
    info.set ("title", title);
    info.set ("serial", "90010042");
    sonivo::test::ArchiveTree tree;
    tree.add ("Info.plist", sonivo::test::makeInfoPlist (info));
    for (int i = 0; i < samples; ++i)
        tree.add ("Loops/" + juce::String (10 + i) + "bse120_C_" + juce::String (i) + ".wav", sonivo::test::makeSineWav (110.0, 0.005));
    juce::MemoryBlock noise (300000);
    juce::Random (seed).fillBitsRandomly (noise.getData(), noise.getSize());
    tree.add ("Loops/Texture/02tex120.wav", noise);
    return tree.toWriter().toMemory();
}

using TwoDownloaders = DownloadRoad;
} // namespace

TEST_F (TwoDownloaders, OnOneProductAtOnceBothInstallItWholeAndEachSoundbankHasOneRow)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "two processes on files: the suite build runs it";
#endif
    // A package that takes a second or so to arrive, so that the two transfers meet.
    setPackage (61, makePackage ({ { "Bank/Drums.sonivo", makeBank ("Drums", 12, 1) }, { "Bank/Keys.sonivo", makeBank ("Keys", 8, 2) } }),
                32768, std::chrono::milliseconds (40));
    const auto soundbanks = soundbankFolder;
    app.reset();

    const juce::StringArray arguments { KESTROVA_APP_PROBE, home.getFullPathName(), "install", server->getBaseUrl() + "/rest",
                                        caFile, "61" };
    sonivo::test::ChildRun first, second;
    ASSERT_TRUE (first.start (arguments, "ready\n")) << first.output;
    ASSERT_TRUE (second.start (arguments, "ready\n")) << second.output;
    for (auto* downloader : { &first, &second })
    {
        EXPECT_TRUE (downloader->readUntil ("done\n")) << downloader->output;
        EXPECT_FALSE (downloader->output.contains ("failed")) << downloader->output;
        EXPECT_TRUE (downloader->process.waitForProcessToFinish (20000));
    }

    const auto file = LibraryDatabaseFile::getLocation();
    for (const auto& [title, samples] : { std::pair { "Drums", 13 }, { "Keys", 9 } })
    {
        SCOPED_TRACE (title);
        EXPECT_EQ (sonivo::test::rawScalar (file, "SELECT count(*) FROM Soundbank WHERE title='" + juce::String (title) + "'"), 1);
        EXPECT_EQ (sonivo::test::rawScalar (file, "SELECT count(*) FROM Sample s JOIN Soundbank b ON b.id=s.soundbankId"
                                                  " WHERE b.title='" + juce::String (title) + "'"),
                   samples);
    }
    // Neither left a work file or a lock behind.
    juce::StringArray left;
    for (const auto& entry : juce::RangedDirectoryIterator (soundbanks.getChildFile ("temp"), false, "*", juce::File::findFiles))
        left.add (entry.getFile().getFileName());
    EXPECT_EQ (left, juce::StringArray());
}
} // namespace kestrova::test
