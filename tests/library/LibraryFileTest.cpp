// A library file that another program holds locked, or that is damaged, found before the
// library reads its schema: reported for what it is, in a bounded time, and never written.

#include "library/schema/LibraryOpeningWait.h"
#include "library/sqlite/SQLiteConnectionPool.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "tests/library/ExclusiveLock.h"
#include "tests/library/LibraryObjectFixture.h"
#include "tests/library/TempDatabase.h"
#include "tests/support/MessagePump.h"
#include "tests/support/StderrCapture.h"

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
