// A library file that another program holds locked, or that is damaged, found before the
// library reads its schema: reported for what it is, in a bounded time, and never written.

#include "library/schema/LibraryOpeningWait.h"
#include "library/schema/SchemaUpdateJob.h"
#include "library/sqlite/SQLiteConnectionPool.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "tests/library/ExclusiveLock.h"
#include "tests/library/LibraryObjectFixture.h"
#include "tests/library/TempDatabase.h"
#include "tests/support/MessagePump.h"
#include "tests/support/StderrCapture.h"

#include <mutex>

namespace sonivo::test
{
namespace
{
juce::String addSoundbankError (SonivoLibraryDatabase& library, const juce::File& archive)
{
    std::atomic<double> progress { 0.0 };
    const auto result = library.addSoundbank (archive, progress);
    const auto* error = std::get_if<juce::String> (&result);
    return error != nullptr ? *error : juce::String();
}

class LibraryFile : public LibraryObjectFixture
{
protected:
    LibraryFile()
    {
        import (bankB(), "bankB.sonivo");
        spare = files.file ("spare.sonivo");
        EXPECT_TRUE (bankB ("Spare").writeTo (spare));
        // The file as the tests damage or lock it, with no handle of this process left on it.
        library.reset();
        SQLiteConnectionPool::closeIdle();
    }

    juce::File spare;
    StderrCapture quiet; // the library logs what it found
};
} // namespace

TEST_F (LibraryFile, ADamagedFileIsReportedAsDamagedAndNothingWritesOverIt)
{
    const auto file = libraryFile();
    const auto original = fileBytes (file);
    juce::Random random (89);
    juce::MemoryBlock garbage (65536);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());

    struct Case
    {
        const char* name;
        std::function<void()> damage;
        const char* reason;
    };
    const Case cases[] = {
        { "cut off", [&] { ASSERT_TRUE (file.replaceWithData (original.getData(), original.getSize() * 6 / 10)); },
          "it is shorter than its header says: it was cut off" },
        { "garbage", [&] { ASSERT_TRUE (file.replaceWithData (garbage.getData(), garbage.getSize())); },
          "it is not a SQLite database" },
        { "a few bytes", [&] { ASSERT_TRUE (file.replaceWithText ("SQLite for")); }, "it is too short to be a database" },
        { "another program's database",
          [&]
          {
              file.deleteFile();
              rawExec (file, "CREATE TABLE Invoice (id INTEGER PRIMARY KEY, total REAL); INSERT INTO Invoice VALUES (1, 9.5);");
          },
          "it holds another program's data, not a Sonivo library" },
        { "a folder in its place",
          [&]
          {
              file.deleteFile();
              ASSERT_TRUE (file.getChildFile ("inside").create());
          },
          "a folder is in its place" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file.deleteRecursively();
        c.damage();
        const auto before = file.isDirectory() ? juce::MemoryBlock() : fileBytes (file);

        {
            auto damaged = makeLibrary();
            const auto& problem = damaged->getOpenProblem();
            EXPECT_EQ (problem.state, LibraryFileCheck::State::damaged);
            EXPECT_EQ (problem.reason, c.reason);
            EXPECT_EQ (problem.getTitle(), "Library database damaged");
            const auto message = problem.describe (file);
            EXPECT_TRUE (message.startsWith ("The library database " + file.getFullPathName().quoted() + " is damaged and cannot be read ("
                                             + c.reason + "). It was left as it is. Move it out of its folder"))
                << message;

            // Nothing reaches the file: not the list, not an import, not a pool, not a
            // transaction of anyone else in the process.
            damaged->reloadSoundbankList();
            EXPECT_EQ (damaged->getNumSoundbanks(), 0);
            EXPECT_EQ (addSoundbankError (*damaged, spare), message);
            EXPECT_FALSE (damaged->createVivaroPool ("Mine", true));
            SQLiteTransaction other;
            EXPECT_TRUE (other.getConnection().getErrorText().startsWith ("Failed to open database at " + file.getFullPathName()
                                                                          + ": " + c.reason))
                << other.getConnection().getErrorText();
        }
        if (before.getSize() > 0)
        {
            EXPECT_TRUE (fileBytes (file) == before);
        }
        EXPECT_FALSE (file.getSiblingFile (file.getFileName() + "-journal").exists());
    }

    // Once the damaged file is moved away a new library opens and takes imports again.
    ASSERT_TRUE (file.deleteRecursively());
    library = makeLibrary();
    EXPECT_EQ (library->getOpenProblem().state, LibraryFileCheck::State::usable);
    EXPECT_GT (import (bankB(), "again.sonivo"), 0);
}

TEST_F (LibraryFile, ALockedFileIsReportedAfterTheCheckAndNothingElseWaitsForIt)
{
    const auto file = libraryFile();
    const LongBusyTimeout longTimeout;

    // The first library of the process finds the file locked: the file is closed to every
    // connection of the process until a library finds it free again.
    {
        const ExclusiveLock lock (file);
        auto locked = makeLibrary();
        const auto& problem = locked->getOpenProblem();
        EXPECT_EQ (problem.state, LibraryFileCheck::State::locked);
        EXPECT_EQ (problem.getTitle(), "Library in use");
        const auto message = problem.describe (file);
        EXPECT_TRUE (message.startsWith ("Another program is using the library database " + file.getFullPathName().quoted()
                                         + " and did not release it within a few seconds"))
            << message;
        locked->reloadSoundbankList();
        EXPECT_EQ (locked->getNumSoundbanks(), 0);
        EXPECT_EQ (addSoundbankError (*locked, spare), message);
    }
    library = makeLibrary();
    ASSERT_EQ (library->getOpenProblem().state, LibraryFileCheck::State::usable);
    library->reloadSoundbankList();
    EXPECT_EQ (library->getNumSoundbanks(), 1);

    // A second library made while the first has the file open finds the lock too, and leaves
    // the first one working once the lock is gone.
    {
        const ExclusiveLock lock (file);
        auto second = makeLibrary();
        EXPECT_EQ (second->getOpenProblem().state, LibraryFileCheck::State::locked);
    }
    library->reloadSoundbankList();
    EXPECT_EQ (library->getNumSoundbanks(), 1);
    EXPECT_GT (import (bankB ("After The Lock"), "after.sonivo"), 0);
}

namespace
{
/** Overwrites 200 bytes at the start of the 1-based page with bytes of a fixed seed, as a
    damaged disk or a stray write would. */
void damagePage (const juce::File& file, juce::int64 page)
{
    const auto pageSize = rawScalar (file, "PRAGMA page_size;");
    juce::MemoryBlock garbage (200);
    juce::Random (page).fillBitsRandomly (garbage.getData(), garbage.getSize());
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (out.setPosition ((page - 1) * pageSize));
    out.write (garbage.getData(), garbage.getSize());
}

/** What the library told through its problem handler, by title. */
struct ToldProblems
{
    void attach (SonivoLibraryDatabase& library)
    {
        library.setProblemHandler (
            [this] (const juce::String& title, const juce::String& text)
            {
                const std::lock_guard guard (lock);
                titles.add (title);
                texts.add (text);
            });
    }
    juce::StringArray getTitles() const
    {
        const std::lock_guard guard (lock);
        return titles;
    }
    mutable std::mutex lock;
    juce::StringArray titles, texts;
};
} // namespace

TEST_F (LibraryFile, DamageInsideTheFileIsFoundWhenItOpensAndNothingWritesOverIt)
{
    const auto file = libraryFile();
    const auto sound = fileBytes (file);
    const auto firstPageOf = [&file] (const char* name)
    { return rawScalar (file, "SELECT rootpage FROM sqlite_master WHERE name='" + juce::String (name) + "'"); };

    using Check = SonivoLibraryDatabase::DamageCheck;
    const struct
    {
        const char* name;
        juce::int64 page;
        Check when;
        bool foundAtOpening; // else found while the library is in use, and told then
    } cases[] = {
        { "the URL index, checked first", firstPageOf ("idx_Sample_url"), Check::checkFirst, true },
        { "the sample table, checked in the background", firstPageOf ("Sample"), Check::inBackground, false },
        { "the tag index, checked in the background", firstPageOf ("idx_SampleTag_sampleId_tag"), Check::inBackground, false },
        // The statistics are read with the schema: a schema that cannot be read is checked
        // before the library opens (it might have to be updated).
        { "the statistics", firstPageOf ("sqlite_stat1"), Check::inBackground, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SQLiteDatabase::acceptPath (file.getFullPathName());
        ASSERT_TRUE (file.replaceWithData (sound.getData(), sound.getSize()));
        damagePage (file, c.page);
        ASSERT_NE (rawColumn (file, "PRAGMA quick_check;"), juce::StringArray ("ok")) << "the damage shows";
        const auto damaged = fileBytes (file);

        ToldProblems told;
        {
            SonivoLibraryDatabase opened ([] (SchemaUpdateJob& job) { job.run (nullptr); }, LibraryFileCheck::runHere,
                                          c.when);
            told.attach (opened);
            const auto problem = opened.waitForFileCheck();
            EXPECT_EQ (problem.state, LibraryFileCheck::State::damaged);
            EXPECT_TRUE (problem.reason.startsWith ("damage was found inside it: ")) << problem.reason;
            EXPECT_FALSE (problem.reason.contains ("***")) << problem.reason;
            EXPECT_EQ (opened.getOpenProblem().reason, problem.reason);

            // Edits, an import and a removal after it find the file refused; damage found while
            // the library is in use is told, once.
            for (int i = 0; i < 21; ++i)
                opened.setSampleTags ({ 1 }, "tag" + juce::String (i));
            opened.setSampleRating ({ 1 }, 3);
            EXPECT_TRUE (opened.waitForEdits (10000));
            EXPECT_EQ (addSoundbankError (opened, spare), problem.describe (file));
            EXPECT_EQ (opened.deleteSoundbank ({ 1 }, false), problem.describe (file));
            const auto expected = c.foundAtOpening ? juce::StringArray() : juce::StringArray ("Library database damaged");
            EXPECT_EQ (told.getTitles(), expected);
        }
        EXPECT_TRUE (fileBytes (file) == damaged) << "left as it was";
        EXPECT_FALSE (file.getSiblingFile (file.getFileName() + "-journal").exists());
    }
}

TEST_F (LibraryFile, AnEditThatMeetsDamageTellsOfItOnce)
{
    const auto file = libraryFile();
    library = makeLibrary();
    ToldProblems told;
    told.attach (*library);
    ASSERT_EQ (library->waitForFileCheck().state, LibraryFileCheck::State::usable);
    library->reloadSoundbankList();
    ASSERT_TRUE (library->waitForEdits (10000));
    const auto sample = scalar ("SELECT min(id) FROM Sample");

    // The pages the tag writes go through are damaged after the library found the file sound.
    for (const auto& name : rawColumn (file, "SELECT rootpage FROM sqlite_master WHERE tbl_name='SampleTag' AND rootpage>0"))
        damagePage (file, name.getLargeIntValue());
    SQLiteConnectionPool::closeIdle();

    for (int i = 0; i < 21; ++i)
        library->setSampleTags ({ sample }, "tag" + juce::String (i));
    ASSERT_TRUE (library->waitForEdits (10000));
    EXPECT_EQ (told.getTitles(), juce::StringArray ("Library database damaged"));
    EXPECT_TRUE (told.texts[0].contains ("database disk image is malformed")) << told.texts[0];
    EXPECT_EQ (library->getOpenProblem().state, LibraryFileCheck::State::damaged);
    SQLiteDatabase::acceptPath (file.getFullPathName());
}

TEST (LibraryOpeningWait, TheMessageThreadKeepsDispatchingWhileTheCheckWaitsAndOnlyThen)
{
    // Work that ends at once: nothing is dispatched meanwhile.
    bool delivered = false;
    juce::MessageManager::callAsync ([&delivered] { delivered = true; });
    LibraryOpeningWait::runWhileDispatching ([] {});
    EXPECT_FALSE (delivered);
    EXPECT_TRUE (pumpMessagesUntil ([&delivered] { return delivered; }));

    // Work that can only end once the message thread has delivered a posted message.
    juce::WaitableEvent posted;
    juce::MessageManager::callAsync ([&posted] { posted.signal(); });
    bool ended = false;
    LibraryOpeningWait::runWhileDispatching ([&] { ended = posted.wait (10000); });
    EXPECT_TRUE (ended);
}
} // namespace sonivo::test
