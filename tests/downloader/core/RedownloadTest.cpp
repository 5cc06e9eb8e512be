// A soundbank downloaded again through the downloader's own download and import, while the
// player has the library open: what the user said of its samples stays, and the player's edits
// afterwards reach the new rows or say that they cannot.

#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/LibraryDatabaseFile.h"
#include "library/schema/SchemaUpdateJob.h"
#include "tests/downloader/core/DownloadRoad.h"
#include "tests/library/TestSoundbanks.h"

#include <mutex>

namespace kestrova::test
{
namespace
{
juce::MemoryBlock makeDrums (const juce::StringArray& members)
{
    juce::StringPairArray info;
    info.set ("title", "Drums");
    info.set ("serial", "90010042");
    sonivo::test::ArchiveTree tree;
    tree.add ("Info.plist", sonivo::test::makeInfoPlist (info));
    for (const auto& member : members)
        tree.add (member, sonivo::test::makeSineWav (65.41, 0.01));
    return tree.toWriter().toMemory();
}

juce::int64 scalar (const juce::String& sql)
{
    return sonivo::test::rawScalar (LibraryDatabaseFile::getLocation(), sql);
}

juce::StringArray column (const juce::String& sql)
{
    return sonivo::test::rawColumn (LibraryDatabaseFile::getLocation(), sql);
}

class Redownload : public DownloadRoad, private ImportController::Listener
{
protected:
    void SetUp() override
    {
        DownloadRoad::SetUp();
        app->importController->addListener (this);
    }

    void TearDown() override
    {
        app->importController->removeListener (this);
        DownloadRoad::TearDown();
    }

    /** Serves the version as package 61, downloads and imports it as the downloader does. */
    void install (const juce::StringArray& members, int times)
    {
        setPackage (61, makePackage ({ { "Bank/Drums61.sonivo", makeDrums (members) } }));
        controller().appendDownloads ({ 61 });
        ASSERT_TRUE (waitForFinished (61, times));
        ASSERT_EQ (recorder.finished.back().files.size(), 1u);
        ASSERT_EQ (recorder.finished.back().result.error, "");
        app->importController->importSoundbankIntoDatabase (recorder.finished.back().files.front());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return imported == times; }, 20000));
        ASSERT_EQ (lastImport.status, ImportResult::imported) << lastImport.result.getErrorMessage();
    }

    void soundbankImported (juce::File, ImportResult result) override
    {
        ++imported;
        lastImport = result;
    }

    int imported = 0;
    ImportResult lastImport;
};
} // namespace

TEST_F (Redownload, ASoundbankDownloadedAgainKeepsWhatTheUserSaidAndThePlayersLaterEditsReachItsNewRows)
{
    install ({ "Loops/Bass/01bse120_C_1.wav", "Loops/Keys/04pno090Dm.wav", "Loops/Keys/05pno090Dm.wav" }, 1);

    // The player, open on the same file, rates and tags samples and keeps the soundbank in its
    // pools.
    SonivoLibraryDatabase player ([] (SchemaUpdateJob& job) { job.run (nullptr); });
    std::mutex toldLock;
    juce::StringArray told;
    player.setProblemHandler (
        [&] (const juce::String& title, const juce::String& text)
        {
            const std::lock_guard guard (toldLock);
            told.add (title + ": " + text);
        });
    player.reloadSoundbankList();
    auto* drums = player.findSoundbankByTitle ("Drums");
    ASSERT_NE (drums, nullptr);
    const auto idOf = [] (const juce::String& url)
    { return scalar ("SELECT id FROM Sample WHERE url='" + url + "'"); };
    const juce::String bass = "sonivo:Drums/Loops/Bass/01bse120_C_1.wav", keys = "sonivo:Drums/Loops/Keys/04pno090Dm.wav",
                       gone = "sonivo:Drums/Loops/Keys/05pno090Dm.wav";
    const auto oldBass = idOf (bass), oldKeys = idOf (keys), oldGone = idOf (gone);
    player.setSampleRating ({ oldBass, oldGone }, 4, { bass, gone });
    player.setSampleTags ({ oldKeys }, "warm, soft", { keys });
    player.addToCurrentVivaroPool (drums);
    ASSERT_TRUE (player.createVivaroPool ("Live", false));
    ASSERT_TRUE (player.waitForEdits (10000));

    // The same file, downloaded again: one sample gone, one new.
    install ({ "Loops/Bass/01bse120_C_1.wav", "Loops/Keys/04pno090Dm.wav", "Loops/Keys/06pno090Dm.wav" }, 2);

    EXPECT_EQ (scalar ("SELECT count(*) FROM Soundbank"), 1);
    EXPECT_NE (idOf (bass), oldBass) << "new rows";
    EXPECT_EQ (scalar ("SELECT rating FROM Sample WHERE url='" + bass + "'"), 4);
    EXPECT_EQ (column ("SELECT t.tag FROM SampleTag t JOIN Sample s ON s.id=t.sampleId WHERE s.url='" + keys + "' ORDER BY t.tag"),
               juce::StringArray ({ "soft", "warm" }));
    EXPECT_EQ (scalar ("SELECT rating FROM Sample WHERE url='sonivo:Drums/Loops/Keys/06pno090Dm.wav'"), 0);
    EXPECT_EQ (scalar ("SELECT count(*) FROM Sample WHERE url='" + gone + "'"), 0);
    for (const auto* pool : { "WorkingPool", "Live" })
        EXPECT_EQ (column ("SELECT s.soundBankTitle FROM VivaroPoolSoundbank s JOIN VivaroPool p ON p.id=s.vivaroPoolId"
                           " WHERE p.name='" + juce::String (pool) + "'"),
                   juce::StringArray ("Drums"))
            << pool;

    // The player still shows the old rows: its edit of a sample still there reaches the new row,
    // and one of a sample no longer there says so instead of going nowhere.
    player.setSampleRating ({ oldBass }, 5, { bass });
    player.setSampleTags ({ oldKeys }, "dark", { keys });
    ASSERT_TRUE (player.waitForEdits (10000));
    EXPECT_EQ (scalar ("SELECT rating FROM Sample WHERE url='" + bass + "'"), 5);
    EXPECT_EQ (column ("SELECT t.tag FROM SampleTag t JOIN Sample s ON s.id=t.sampleId WHERE s.url='" + keys + "'"),
               juce::StringArray ("dark"));
    {
        const std::lock_guard guard (toldLock);
        EXPECT_TRUE (told.isEmpty()) << told.joinIntoString ("\n");
    }

    player.setSampleRating ({ oldGone }, 2, { gone });
    ASSERT_TRUE (player.waitForEdits (10000));
    const std::lock_guard guard (toldLock);
    EXPECT_EQ (told, juce::StringArray ("Library edit not saved: Your change of the rating of 1 sample could not be saved: "
                                        "1 sample is no longer in the library."));
}
} // namespace kestrova::test
