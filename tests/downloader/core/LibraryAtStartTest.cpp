// The downloader's start with a library file that another program holds locked (a real second
// process) or that is damaged: reported in a bounded time, with the message thread running
// meanwhile, and the file left as it is.

#include "downloader/core/App.h"
#include "downloader/core/ImportController.h"
#include "downloader/core/InstallJournal.h"
#include "library/sqlite/SQLiteConnectionPool.h"
#include "tests/downloader/core/CoreFixture.h"
#include "tests/library/ExclusiveLock.h"
#include "tests/library/TempDatabase.h"
#include "tests/support/MessagePump.h"
#include "tests/support/StderrCapture.h"

namespace kestrova::test::library_at_start
{
namespace
{
/** The library lock holder program, holding the file's exclusive lock from construction until
    destruction (it is killed: a crashed writer leaves the lock the same way). */
class OtherProgram
{
public:
    explicit OtherProgram (const juce::File& database)
    {
        const auto marker = database.getSiblingFile ("lock-held");
        marker.deleteFile();
        EXPECT_TRUE (process.start (juce::StringArray { KESTROVA_LOCK_HOLDER, database.getFullPathName(),
                                                        marker.getFullPathName() },
                                    0));
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        while (! marker.exists() && process.isRunning() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (5);
        EXPECT_TRUE (marker.exists()) << "the other program holds no lock";
        marker.deleteFile();
    }

    ~OtherProgram() { process.kill(); }

private:
    juce::ChildProcess process;
};
} // namespace

class LibraryAtStart : public FreshHome
{
protected:
    /** A library file with one soundbank, as an earlier run left it, and no handle on it. */
    void installOneSoundbank()
    {
        archive = home.getChildFile ("Drums.sonivo");
        writeSoundbank (archive, "Drums");
        {
            App app (makeTestSetup());
            ASSERT_EQ (app.database->importSoundbank (archive).status, ImportResult::imported);
        }
        SQLiteConnectionPool::closeIdle();
    }

    App::Setup setupRecording()
    {
        auto setup = makeTestSetup();
        setup.makeUserInterface = [this] (App&) { return std::make_unique<InterfaceDouble> (calls); };
        return setup;
    }

    juce::File archive;
    juce::StringArray calls;
};

TEST_F (LibraryAtStart, ALockedLibraryIsReportedAfterAFewSecondsWhileTheMessageThreadRuns)
{
    installOneSoundbank();
    const auto file = databaseFile();
    const auto before = sonivo::test::fileBytes (file);
    const sonivo::test::LongBusyTimeout longTimeout;
    // An install cut short before this start: its import is due once the rows can be read.
    InstallJournal (InstallJournal::getDefaultFile()).record ({ archive });
    {
        const OtherProgram holder (file);
        bool deliveredDuringTheWait = false;
        juce::MessageManager::callAsync ([&deliveredDuringTheWait] { deliveredDuringTheWait = true; });
        sonivo::test::StderrCapture quiet;
        App app (setupRecording());
        EXPECT_TRUE (deliveredDuringTheWait);

        EXPECT_EQ (app.libraryProblem.state, LibraryFileCheck::State::locked);
        const auto message = app.libraryProblem.describe (file);
        EXPECT_TRUE (message.startsWith ("Another program is using the library database " + file.getFullPathName().quoted()))
            << message;
        EXPECT_TRUE (app.database->getSoundbanks()->empty());
        app.initialise ({});
        EXPECT_EQ (calls, juce::StringArray (juce::String ("open"), juce::String ("Library in use"), message));
        EXPECT_TRUE (logMessages().contains ("[App] " + message)) << logMessages().joinIntoString ("\n");
        app.shutdown();
    }
    EXPECT_TRUE (sonivo::test::fileBytes (file) == before);
    // A library that could not be read told nothing about the journal's files: they stay due.
    EXPECT_TRUE (InstallJournal (InstallJournal::getDefaultFile()).contains (archive));

    // Once the other program is gone the library opens as before, and the due import runs.
    calls.clear();
    App app (setupRecording());
    EXPECT_EQ (app.libraryProblem.state, LibraryFileCheck::State::usable);
    EXPECT_TRUE (sonivo::test::pumpMessagesUntil (
        [&] { return app.importController->getInstallJournal().getFiles().empty(); }, 10000));
    ASSERT_EQ (app.database->getSoundbanks()->size(), 1u);
    EXPECT_EQ (app.database->getSoundbanks()->front().title, "Drums");
}

TEST_F (LibraryAtStart, ADamagedLibraryIsReportedAsDamagedAndKeptAsItIs)
{
    installOneSoundbank();
    const auto file = databaseFile();
    const auto original = sonivo::test::fileBytes (file);
    juce::MemoryBlock garbage (32768);
    juce::Random (7).fillBitsRandomly (garbage.getData(), garbage.getSize());

    struct Case
    {
        const char* name;
        std::function<void()> damage;
        const char* reason;
    };
    const Case cases[] = {
        { "cut off", [&] { file.replaceWithData (original.getData(), original.getSize() / 2); },
          "it is shorter than its header says: it was cut off" },
        { "garbage", [&] { file.replaceWithData (garbage.getData(), garbage.getSize()); }, "it is not a SQLite database" },
        { "another program's database",
          [&]
          {
              file.deleteFile();
              sonivo::test::rawExec (file, "CREATE TABLE Settings (name TEXT, value TEXT);");
          },
          "it holds another program's data, not a Sonivo library" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.damage();
        const auto before = sonivo::test::fileBytes (file);
        calls.clear();
        {
            sonivo::test::StderrCapture quiet;
            App app (setupRecording());
            EXPECT_EQ (app.libraryProblem.state, LibraryFileCheck::State::damaged);
            EXPECT_EQ (app.libraryProblem.reason, c.reason);
            app.initialise ({});
            ASSERT_EQ (calls.size(), 3);
            EXPECT_EQ (calls[1], "Library database damaged");
            EXPECT_TRUE (calls[2].contains (file.getFullPathName().quoted() + " is damaged and cannot be read (" + c.reason + ")"))
                << calls[2];
            EXPECT_TRUE (calls[2].contains ("Move it out of its folder")) << calls[2];

            // An import cannot write into it either, and says why.
            const auto result = app.database->importSoundbank (archive);
            EXPECT_EQ (result.status, ImportResult::databaseRefused);
            EXPECT_TRUE (result.result.getErrorMessage().contains (file.getFullPathName().quoted() + " is damaged and cannot be read ("
                                                                   + c.reason + ")"))
                << result.result.getErrorMessage();
            app.shutdown();
        }
        EXPECT_TRUE (sonivo::test::fileBytes (file) == before);
    }
}
} // namespace kestrova::test::library_at_start
