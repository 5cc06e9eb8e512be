/*
 * Checks which screen the App opens at start and whether it tries to log in with stored keys. Each
 * case prepares settings and keys in a new App, calls initialise, and compares the calls on an
 * interface double and the login events with the expected ones.
 */
#include "downloader/core/App.h"
#include "tests/downloader/core/CoreFixture.h"
#include "tests/support/MessagePump.h"

namespace kestrova::test
{
namespace
{
struct LoginRecorder : LoginController::Listener
{
    void loginStarted() override { events.add ("started"); }
    void loginSucceeded() override { events.add ("succeeded"); }
    void loggedOut() override { events.add ("loggedOut"); }
    juce::StringArray events;
};
} // namespace

using FirstScreen = FreshHome;

TEST_F (FirstScreen, InitialiseOpensTheWindowAndChoosesWhatItShows)
{
    struct Case
    {
        const char* name;
        bool folderChosenBefore;
        Api::ApiKeys stored;
        bool databaseWritable;
        juce::StringArray calls;
        juce::StringArray eventsAfterReturn;
    };
    // The rows show an order of precedence: an unwritable database comes before the welcome
    // screen, and that before the stored keys. With keys left over but no folder chosen, no login
    // starts.
    const Case cases[] = {
        { "first start", false, {}, true, { "open", "welcome" }, {} },
        { "first start with keys left over", false, { "k", "t" }, true, { "open", "welcome" }, {} },
        { "folder chosen, no keys", true, {}, true, { "open" }, { "loggedOut" } },
        { "folder chosen, keys kept", true, { "k", "t" }, true, { "open" }, { "started", "succeeded" } },
        { "database not writable on a first start", false, {}, false, { "open", "database not writable" }, {} },
        { "database not writable later", true, { "k", "t" }, false, { "open", "database not writable" }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Declared before the App, because the interface double writes to it until shutdown has
        // added "closed".
        juce::StringArray calls;
        auto setup = makeTestSetup();
        setup.makeUserInterface = [&calls] (App&) { return std::make_unique<InterfaceDouble> (calls); };
        App app (std::move (setup));
        // Settings and keys have to be in place before initialise, which chooses by them.
        app.settings->userSettings->setValue (SettingsKeys::wasInitialSoundbankFolderChosenByUser, c.folderChosenBefore);
        storeApiKeys (*app.settings, c.stored);
        // The real refusal needs a user without write access: the probe test covers it.
        app.databaseWritable = c.databaseWritable;

        LoginRecorder recorder;
        app.loginController->addListener (&recorder);
        app.initialise ({});
        EXPECT_EQ (calls, c.calls);
        // The stored-key attempt is posted: nothing has happened when initialise returns.
        EXPECT_TRUE (recorder.events.isEmpty());
        sonivo::test::pumpMessagesFor (30);
        EXPECT_EQ (recorder.events, c.eventsAfterReturn);

        app.shutdown();
        EXPECT_EQ (calls.strings.getLast(), "closed");
        // The recorder is declared after the App and is destroyed first, so it must be taken off
        // the controller here.
        app.loginController->removeListener (&recorder);
    }
}

} // namespace kestrova::test
