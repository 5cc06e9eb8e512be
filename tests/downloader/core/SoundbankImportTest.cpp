/*
 * Runs SoundbankDatabase against a real library file in a throwaway home, to pin down which rows
 * an import replaces, what a failed import leaves behind and what other threads see meanwhile.
 * Tests write archives into the fixture's folder, may put rows in directly with installRows, then
 * call open() and import. Rows installed directly have to come before open(), which reloads the
 * list. A loader given to open() takes the place of the real one, to provoke failures or slow an
 * import down.
 */
#include "downloader/core/SoundbankDatabase.h"
#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/SchemaUpdateJob.h"
#include "tests/downloader/core/CoreFixture.h"
#include "tests/library/TestSoundbanks.h"
#include "tests/support/MessagePump.h"

#include <thread>

namespace kestrova::test
{
namespace
{
// The schema job runs inside the callback itself, so no other thread is needed to bring the
// library's schema up to date.
std::unique_ptr<SonivoLibraryDatabase> openLibrary()
{
    return std::make_unique<SonivoLibraryDatabase> ([] (SchemaUpdateJob& job) { job.run (nullptr); });
}

/** Installs an archive the way an older run would have: rows only, the list not reloaded. */
void installRows (const juce::File& file)
{
    std::atomic<double> progress { 0.0 };
    // Goes round SoundbankDatabase and so round its replacement by title: two archives of the same
    // title installed this way leave two soundbanks.
    ASSERT_TRUE (SonivoSoundbankProvider::loadFromArchive (file, progress).wasSuccessful());
}

// Takes ownership of the stream. A null stream gives an empty block, so a URL that cannot be
// opened shows up as a byte mismatch and not as a crash.
juce::MemoryBlock readAll (juce::InputStream* stream)
{
    std::unique_ptr<juce::InputStream> owned (stream);
    juce::MemoryBlock block;
    if (owned != nullptr)
        owned->readIntoMemoryBlock (block);
    return block;
}

class SoundbankImport : public FreshHome
{
protected:
    void SetUp() override
    {
        FreshHome::SetUp();
        folder = home.getChildFile ("soundbanks");
        folder.createDirectory();
        openLibrary(); // makes this HOME's library file the current one, with its schema
    }

    void TearDown() override
    {
        // The library is closed while its home still exists. Left to the member's own destruction,
        // this would happen only after FreshHome::TearDown().
        database.reset();
        FreshHome::TearDown();
    }

    void open (SoundbankDatabase::ArchiveLoader loader = {})
    {
        // On a second call the new database is built before the assignment destroys the old one,
        // so for a moment both have the same library file open.
        database = std::make_unique<SoundbankDatabase> (openLibrary(), std::move (loader));
        database->withLibrary ([] (SonivoLibraryDatabase& library) { library.reloadSoundbankList(); });
    }

    // The path is listed beside the title because several soundbanks can share a title, and the
    // tests need to see which archive the remaining rows point to.
    juce::StringArray titlesAndPaths() const
    {
        juce::StringArray list;
        const auto entries = database->getSoundbanks();
        for (const auto& entry : *entries)
            list.add (entry.title + " (" + entry.fullPathName + ")");
        return list;
    }

    juce::File folder;
    std::unique_ptr<SoundbankDatabase> database;
};
} // namespace

TEST_F (SoundbankImport, AnArchiveReplacesEverySoundbankOfItsTitleOnce)
{
    const auto first = folder.getChildFile ("first.sonivo");
    const auto second = folder.getChildFile ("second.sonivo");
    const auto other = folder.getChildFile ("other.sonivo");
    writeSoundbank (first, "Harbour Lights");
    writeSoundbank (second, "Harbour Lights");
    writeSoundbank (other, "harbour lights"); // another title: letter case counts
    installRows (first);
    installRows (second);
    installRows (other);
    open();

    const auto fresh = folder.getChildFile ("Harbour Lights.sonivo");
    // The tree is kept so that the bytes read through the player can be compared with what was put
    // into the archive.
    const auto tree = writeSoundbank (fresh, "Harbour Lights");

    CapturingLogger log;
    const auto result = database->importSoundbank (fresh);
    EXPECT_EQ (result.status, ImportResult::imported);
    EXPECT_TRUE (result.result.wasOk());
    EXPECT_EQ (result.soundbankTitle, "Harbour Lights");

    const auto quoted = fresh.getFullPathName().quoted();
    // The message names the archive being imported, not the one being removed. Hence the count of
    // 2 for one path: one removal each for first and second, none for other.
    EXPECT_EQ (log.count ("[SoundbankDatabase] Removing existing soundbank: " + quoted), 2);
    EXPECT_EQ (log.count ("[SoundbankDatabase] Importing soundbank " + quoted), 1);
    EXPECT_EQ (log.count ("[SoundbankDatabase] Imported soundbank " + quoted), 1);

    juce::StringArray expected { "Harbour Lights (" + fresh.getFullPathName() + ")",
                                 "harbour lights (" + other.getFullPathName() + ")" };
    auto listed = titlesAndPaths();
    // Both lists get the same case-sensitive sort, so the test does not depend on how the library
    // orders two titles that differ only in case.
    listed.sort (false);
    expected.sort (false);
    EXPECT_EQ (listed, expected);
    // The old archives stay on disk; only their rows went.
    EXPECT_TRUE (first.existsAsFile());
    EXPECT_TRUE (second.existsAsFile());

    // The player opening the same file sees the soundbank, and its sample URLs open the
    // members' own bytes.
    database.reset();
    auto player = openLibrary();
    player->reloadSoundbankList();
    ASSERT_NE (player->findSoundbankByTitle ("Harbour Lights"), nullptr);
    EXPECT_EQ (player->findSoundbankByTitle ("Harbour Lights")->getFullPathName(), fresh.getFullPathName());
    int opened = 0;
    for (int i = 0; i < tree.getPaths().size(); ++i)
    {
        if (! tree.getPaths()[i].endsWith (".wav"))
            continue;
        const auto url = "sonivo:Harbour Lights/" + tree.getPaths()[i];
        SCOPED_TRACE (url);
        EXPECT_EQ (readAll (player->createInputStreamForUrl (url)), tree.getData (i));
        ++opened;
    }
    // Guards against a loop that compared nothing: the archive has two .wav members, and both have
    // to have been opened.
    EXPECT_EQ (opened, 2);
}

TEST_F (SoundbankImport, ImportingTheSameArchiveAgainKeepsOneSoundbank)
{
    const auto file = folder.getChildFile ("bank.sonivo");
    writeSoundbank (file, "Night Keys");
    open();

    // The second round finds the soundbank installed by the first, with the same title and the
    // same path. The old archive is then also the new one, so deleting replaced archives from disk
    // would destroy the file just imported; the existence check below covers that.
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ (database->importSoundbank (file).status, ImportResult::imported);

    EXPECT_EQ (titlesAndPaths(), juce::StringArray { "Night Keys (" + file.getFullPathName() + ")" });
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (SoundbankImport, ADamagedArchiveIsReportedAndLosesNothing)
{
    const auto installed = folder.getChildFile ("installed.sonivo");
    writeSoundbank (installed, "Night Keys");
    installRows (installed);
    open();

    const auto damaged = folder.getChildFile ("damaged.sonivo");
    // The source is a complete archive written outside the soundbank folder. Only the magic number
    // is changed before it is written again, so the refusal has to come from that number and not
    // from the members.
    auto writer = writeSoundbank (home.getChildFile ("source.sonivo"), "Night Keys").toWriter();
    writer.magic = 0x58585858;
    ASSERT_TRUE (writer.writeTo (damaged));

    CapturingLogger log;
    const auto result = database->importSoundbank (damaged);
    EXPECT_EQ (result.status, ImportResult::archiveUnusable);
    EXPECT_TRUE (result.result.failed());
    EXPECT_EQ (result.result.getErrorMessage(), "The specified file is not a valid Sonivo soundbank.");
    // The members still carry the title "Night Keys", yet a failed import reports none.
    EXPECT_EQ (result.soundbankTitle, "");
    EXPECT_EQ (log.count ("[SoundbankDatabase] Error importing soundbank " + damaged.getFullPathName().quoted() + ": "
                          + result.result.getErrorMessage()),
               1);
    EXPECT_EQ (titlesAndPaths(), juce::StringArray { "Night Keys (" + installed.getFullPathName() + ")" });
}

TEST_F (SoundbankImport, AFailedLoadOverAnInstalledSoundbankKeepsIt)
{
    // The archive's title matches the installed soundbank; its load fails afterwards.
    const auto installed = folder.getChildFile ("installed.sonivo");
    writeSoundbank (installed, "Night Keys");
    installRows (installed);
    const auto broken = folder.getChildFile ("broken.sonivo");
    writeSoundbank (broken, "Night Keys");

    struct Case
    {
        const char* name;
        int errorCode;
        const char* text;
        bool throws;
        // The statuses are compared as plain numbers. Both known error codes map to a status of
        // their own, 1 and 2, while an unknown code such as 7 and a thrown exception both end up
        // as 3.
        int status;
        const char* message;
    } cases[] = {
        { "archive unusable", SoundbankImportResult::archiveUnusable, "bad members", false, 1, "bad members" },
        { "database refused", SoundbankImportResult::databaseFailed, "disk I/O error", false, 2, "disk I/O error" },
        { "unknown kind", 7, "odd", false, 3, "odd" },
        { "empty text", SoundbankImportResult::databaseFailed, "", false, 2, "Unknown Error" },
        { "exception", 0, "thrown out of the loader", true, 3, "thrown out of the loader" },
    };

    // The cases share one library, so the installed soundbank has to outlast all five failures in
    // turn, not just one.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        open ([&c] (const juce::File&, std::atomic<double>&, const SoundbankImportOptions&) -> SoundbankImportResult
              {
                  // The exception must not leave importSoundbank, or the test itself would end
                  // here. Its what() text becomes the error message.
                  if (c.throws)
                      throw std::runtime_error (c.text);
                  SoundbankImportResult failure;
                  failure.errorCode = c.errorCode;
                  // An empty text still has to give a readable message: juce::Result::fail
                  // replaces it with "Unknown Error".
                  failure.errorText = c.text;
                  return failure;
              });
        const auto result = database->importSoundbank (broken);
        EXPECT_EQ (result.status, c.status);
        EXPECT_EQ (result.result.getErrorMessage(), c.message);
        EXPECT_EQ (result.soundbankTitle, "");
        EXPECT_EQ (titlesAndPaths(), juce::StringArray { "Night Keys (" + installed.getFullPathName() + ")" });
    }
}

TEST_F (SoundbankImport, AnArchiveWithoutTitleReplacesNothing)
{
    const auto installed = folder.getChildFile ("untitled-old.sonivo");
    sonivo::test::ArchiveTree tree;
    juce::StringPairArray info;
    // The property list has a serial but no title. Both archives are written from this one tree,
    // so the equal serial does not cause a replacement either.
    info.set ("serial", "1");
    tree.add ("Info.plist", sonivo::test::makeInfoPlist (info));
    tree.add ("Loops/01bse120_C_1.wav", sonivo::test::makeSineWav (65.41, 0.05));
    ASSERT_TRUE (tree.writeTo (installed));
    installRows (installed);
    open();
    const auto before = titlesAndPaths();
    // Makes sure that the untitled soundbank really is listed; the final count of 2 is then this
    // one plus the new one.
    ASSERT_EQ (before.size(), 1);

    const auto fresh = folder.getChildFile ("untitled-new.sonivo");
    ASSERT_TRUE (tree.writeTo (fresh));
    CapturingLogger log;
    EXPECT_EQ (database->importSoundbank (fresh).status, ImportResult::imported);
    EXPECT_EQ (log.count ("[SoundbankDatabase] Removing existing soundbank: " + fresh.getFullPathName().quoted()), 0);
    EXPECT_EQ (titlesAndPaths().size(), 2);
}

TEST_F (SoundbankImport, TheMessageThreadReadsTheListWhileAWorkerImports)
{
    open ([] (const juce::File& archive, std::atomic<double>& progress,
            const SoundbankImportOptions& options)
          {
              // The pause stretches each import so that the other two threads get to run during
              // it; four archives give at least 80 ms.
              std::this_thread::sleep_for (std::chrono::milliseconds (20));
              return SonivoSoundbankProvider::loadFromArchive (archive, progress, options);
          });

    std::vector<juce::File> files;
    for (int i = 0; i < 4; ++i)
    {
        files.push_back (folder.getChildFile ("bank" + juce::String (i) + ".sonivo"));
        writeSoundbank (files.back(), "Bank " + juce::String (i));
    }

    std::atomic<bool> done { false };
    // From here until the joins a failed check must not leave the test: destroying a std::thread
    // that is still joinable ends the whole program. That is why only EXPECT is used in between.
    std::thread worker ([&]
                        {
                            for (const auto& file : files)
                                EXPECT_EQ (database->importSoundbank (file).status, ImportResult::imported);
                            // Set after the last import. Both other loops run until they see it,
                            // so a worker that never got here would keep them going.
                            done = true;
                        });

    // A second worker (as the move or uninstall job would) works on the library meanwhile;
    // the library lock keeps the two apart.
    std::thread secondWorker ([&]
                              {
                                  while (! done)
                                      database->withLibrary ([] (SonivoLibraryDatabase& library)
                                                             {
                                                                 // The soundbank pointers are used only inside the
                                                                 // callback, while the lock is held. The path is read
                                                                 // merely to touch each object, and its value is
                                                                 // dropped.
                                                                 for (auto* soundbank : library.getSoundbanks())
                                                                     soundbank->getFullPathName();
                                                                 library.reloadSoundbankList();
                                                             });
                              });

    // Reads never wait for the worker's lock and always see a whole list in title order.
    size_t lastSize = 0;
    while (! done)
    {
        const auto list = database->getSoundbanks();
        // Imports of new titles only add, so a shorter list than before would mean that a reader
        // had caught a reload or an import halfway.
        EXPECT_GE (list->size(), lastSize);
        lastSize = list->size();
        // The strict comparison also rules out duplicates. "Bank 0" to "Bank 3" differ in one
        // digit, so plain string order is their title order. With fewer than two entries the loop
        // does nothing.
        for (size_t i = 1; i < list->size(); ++i)
            EXPECT_LT ((*list)[i - 1].title, (*list)[i].title);
        // The result is ignored, since "Bank 0" may not be imported yet; the call is there to run
        // a lookup at the same time as the workers.
        database->findInstalledSoundbank ("Bank 0");
    }
    worker.join();
    secondWorker.join();
    EXPECT_EQ (database->getSoundbanks()->size(), 4u);
    // Stops the test before the optional is dereferenced below if the last archive is not found.
    ASSERT_TRUE (database->findInstalledSoundbank ("Bank 3").has_value());
    EXPECT_EQ (database->findInstalledSoundbank ("Bank 3")->fullPathName, files[3].getFullPathName());
}
} // namespace kestrova::test
