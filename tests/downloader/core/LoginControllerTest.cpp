/*
 * Drives the application's login controller against a local web service and checks three things:
 * the events its listeners hear, the keys and address kept on disk, and the keys held by the API
 * configuration. The fixture gives the App a HOME of its own and can close and reopen it over the
 * same folder, which is how a restart is played. Outcomes arrive through the message queue, so a
 * test acts, pumps messages until enough events are recorded, and then compares. The product
 * loader double lets a test make the step after a login fail.
 */
#include "downloader/core/App.h"
#include "downloader/core/ProductLoader.h"
#include "downloader/webclient/ApiConfiguration.h"
#include "tests/downloader/WebClientFixture.h"
#include "tests/downloader/core/CoreFixture.h"
#include "tests/support/MessagePump.h"

#include <boost/asio/ssl.hpp>

namespace kestrova::test
{
namespace
{
using sonivo::test::pumpMessagesFor;
using sonivo::test::pumpMessagesUntil;

// Turns the callbacks into one list of strings, so a single comparison checks the order, the
// number and the error text of the events.
struct LoginRecorder : LoginController::Listener
{
    void loginStarted() override { events.add ("started"); }
    void loginSucceeded() override { events.add ("succeeded"); }
    void loginFailed (juce::String error) override { events.add ("failed: " + error); }
    void loggedOut() override { events.add ("loggedOut"); }

    juce::StringArray events;
};

/** Stands in for the product list: counts the loads and, when told to, fails them as the
    product controller reports a failure (posted, to the login controller). */
struct ProductLoaderDouble : ProductLoader
{
    explicit ProductLoaderDouble (App& a) : app (a) {}

    void loadProducts() override
    {
        ++loads;
        // Posting lets the login controller finish announcing the success first, so listeners hear
        // "succeeded" before "loggedOut". The text is read when the message is delivered, so the
        // loader must still exist then. With an empty text nothing is reported back.
        if (failWith.isNotEmpty())
            juce::MessageManager::callAsync ([this] { app.loginController->productsLoadingFailed (failWith); });
    }

    App& app;
    int loads = 0;
    juce::String failWith;
};

// Has to agree with the "/rest" base address given in startApp: requests are counted and replies
// scripted by this exact path.
const char* const tokensPath = "/rest/quellon/v1/tokens";
} // namespace

/** The application over the web service stand-in, in a fresh HOME, with a product loader
    double and a recorder on the login controller. */
class SignIn : public WebClientFixture
{
protected:
    void SetUp() override
    {
        WebClientFixture::SetUp();
        previousHome = juce::String (std::getenv ("HOME"));
        home = folder.getChildFile ("home");
        ASSERT_TRUE (home.createDirectory());
        // Must come before startApp, since the App's data folder is looked for under HOME.
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

        account.email = "ann@example.com";
        account.password = "PASSWORD-pa55";
        account.apiKey = "KEY-0f3a";
        account.apiToken = "TOKEN-9c1e";
        service->setAccount (account);
        startApp();
    }

    void TearDown() override
    {
        // The App closes while HOME still names the test's folder and before the base fixture is
        // torn down.
        stopApp();
        setenv ("HOME", previousHome.toRawUTF8(), 1);
        WebClientFixture::TearDown();
    }

    void startApp()
    {
        auto setup = makeTestSetup();
        setup.api.baseUrl = server->getBaseUrl() + "/rest";
        setup.configureApi = [ca = caFile] (Api& api)
        {
            // This is a copy, so it has to be set back on the configuration below to take effect.
            // The callback makes TLS accept certificates signed by the test's CA, and holds the
            // file's path by value because it runs later, when a connection is made.
            auto httpConfig = api.getConfiguration()->getHttpConfig();
            httpConfig.set_ssl_context_callback ([ca] (boost::asio::ssl::context& context)
                                                 { context.load_verify_file (ca); });
            api.getConfiguration()->setHttpConfig (httpConfig);
        };
        setup.makeProductLoader = [this] (App& a)
        {
            auto loader = std::make_unique<ProductLoaderDouble> (a);
            // A borrowed pointer: ownership goes out with the return value, and each start
            // replaces it. Do not use it between stopApp and the next startApp.
            products = loader.get();
            return loader;
        };
        app = std::make_unique<App> (std::move (setup));
        // Events of the previous App are dropped here, so counts and comparisons after a restart
        // begin at zero.
        recorder = LoginRecorder();
        app->loginController->addListener (&recorder);
    }

    void stopApp()
    {
        // The App is null when SetUp failed before starting it, as TearDown still runs then.
        if (app != nullptr)
            app->loginController->removeListener (&recorder);
        app.reset();
        // Delivers what was posted up to the close, so that it does not run into the next App's
        // events.
        pumpMessagesFor (20);
    }

    /** Logs in and waits until the listeners heard the outcome. */
    void login (const juce::String& email, const juce::String& password, bool stay)
    {
        // A login gives at least two events, "started" and its outcome: with 3 recorded before,
        // the wait ends at 5. A rejected login adds "loggedOut" as a third, which the short pump
        // at the end leaves time for.
        const auto before = recorder.events.size();
        app->loginController->login (email, password, stay);
        ASSERT_TRUE (pumpMessagesUntil (
            [&] { return recorder.events.size() > before + 1; }, 20000));
        pumpMessagesFor (20);
    }

    void logout()
    {
        const auto before = recorder.events.size();
        app->loginController->logout();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return recorder.events.size() > before; }, 20000));
    }

    // Counts since the server started, which outlives restarts of the App; compare two readings to
    // get the requests of one step.
    int tokenRequests() const
    {
        int n = 0;
        for (const auto& request : server->getRequests())
            n += request.getPath() == tokensPath ? 1 : 0;
        return n;
    }

    // The key in use by the running API object, which can differ from the stored one: a login
    // without "Stay logged in" sets this and stores nothing.
    juce::String configuredKey (const char* header) const
    {
        return juce::String (app->api->getConfiguration()->getApiKey (header));
    }

    juce::String setting (const juce::Identifier& key) const
    {
        return app->settings->userSettings->getValue (key);
    }

    juce::File appDataFolder() const { return home.getChildFile (".config/KestrovaDownloader"); }

    standin::StandInService::Account account;
    std::unique_ptr<App> app;
    ProductLoaderDouble* products = nullptr;
    LoginRecorder recorder;
    juce::File home;
    juce::String previousHome;
};

TEST_F (SignIn, ListenersHearEachOutcomeInOrder)
{
    // An empty tokenReply leaves the answer to the server's own check of the account, and an empty
    // productFailure lets the product load pass. The two numbers are what the case alone adds.
    struct Case
    {
        const char* name;
        juce::String password;
        std::optional<standin::ScriptedReply> tokenReply;
        Api::ApiKeys stored; // for the stored-key start; login with the password otherwise
        bool storedStart;
        juce::String productFailure;
        juce::StringArray events;
        int tokenRequests;
        int productLoads;
    };
    const juce::String password (account.password);
    const Case cases[] = {
        { "accepted", password, {}, {}, false, {}, { "started", "succeeded" }, 1, 1 },
        { "rejected", "wrong", {}, {}, false, {},
          { "started", "failed: Email or password is incorrect!", "loggedOut" }, 1, 0 },
        { "other failure", password,
          standin::StandInService::makeErrorReply (500, "Server Error", "Maintenance until noon"), {}, false, {},
          { "started", "failed: Maintenance until noon", "loggedOut" }, 1, 0 },
        { "stored keys", {}, {}, { "KEY-s", "TOKEN-s" }, true, {}, { "started", "succeeded" }, 0, 1 },
        { "stored key, empty token", {}, {}, { "KEY-s", "" }, true, {}, { "started", "succeeded" }, 0, 1 },
        { "stored token, empty key", {}, {}, { "", "TOKEN-s" }, true, {}, { "started", "succeeded" }, 0, 1 },
        { "nothing stored", {}, {}, {}, true, {}, { "loggedOut" }, 0, 0 },
        { "product list failed after a login", password, {}, {}, false, "Customer not found.",
          { "started", "succeeded", "loggedOut" }, 1, 1 },
        { "product list failed after a stored-key start", {}, {}, { "KEY-s", "TOKEN-s" }, true,
          "Customer not found.", { "started", "succeeded", "loggedOut" }, 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Written in every case, even when empty, so that keys left by the case before are
        // overwritten. The restart then makes the new App start from what was stored.
        storeApiKeys (*app->settings, c.stored);
        stopApp();
        startApp();
        const int tokenRequestsBefore = tokenRequests();
        // Set after the restart, because startApp has just made a new loader.
        products->failWith = c.productFailure;
        if (c.tokenReply)
            server->scriptOnce ("POST", tokensPath, *c.tokenReply);

        if (c.storedStart)
            app->loginController->tryToLoginWithStoredCredentials();
        else
            app->loginController->login (juce::String (account.email), c.password, false);

        ASSERT_TRUE (pumpMessagesUntil ([&] { return recorder.events.size() >= c.events.size(); }, 20000));
        // The wait above ends as soon as the expected number is reached; this gives a surplus
        // event time to arrive and fail the comparison.
        pumpMessagesFor (50);
        EXPECT_EQ (recorder.events, c.events);
        EXPECT_EQ (tokenRequests() - tokenRequestsBefore, c.tokenRequests);
        EXPECT_EQ (products->loads, c.productLoads);
        // Leaves out "nothing stored", whose one event is "loggedOut". The case with the failed
        // product list stays in: its keys are expected in the configuration even after
        // "loggedOut".
        if (c.storedStart && c.events.size() > 1)
        {
            // The stored values reach the facade as they are, an empty one included.
            EXPECT_EQ (configuredKey ("M-Api-Key"), c.stored.apiKey);
            EXPECT_EQ (configuredKey ("M-Api-Token"), c.stored.apiToken);
        }
    }
}

TEST_F (SignIn, TheStoredKeyAttemptRunsOnlyAfterTheCallReturned)
{
    storeApiKeys (*app->settings, { "KEY-s", "TOKEN-s" });
    app->loginController->tryToLoginWithStoredCredentials();
    // No message has been pumped yet, so an event here would mean the attempt ran inside the call.
    EXPECT_TRUE (recorder.events.isEmpty());
    pumpMessagesFor (20);
    EXPECT_EQ (recorder.events, (juce::StringArray { "started", "succeeded" }));

    // The signed-in user is the last address that logged in.
    EXPECT_EQ (app->currentUser, app->lastLoginName);
}

TEST_F (SignIn, OnlyASuccessfulLoginChangesTheLastAddressAndStayLoggedInDecidesWhatIsKept)
{
    const juce::String email (account.email), password (account.password);

    login (email, password, true);
    EXPECT_EQ (app->currentUser, email);
    EXPECT_EQ (app->lastLoginName, email);
    EXPECT_EQ (setting (SettingsKeys::lastLoginName), email);
    EXPECT_EQ (readStoredApiKeys (*app->settings).apiKey, "KEY-0f3a");
    EXPECT_EQ (readStoredApiKeys (*app->settings).apiToken, "TOKEN-9c1e");
    // Sealed apart: the settings' own entries stay empty.
    EXPECT_EQ (setting (SettingsKeys::apiKey), "");
    EXPECT_EQ (setting (SettingsKeys::apiToken), "");

    // A rejected login with another address changes neither the address nor the keys.
    login ("bob@example.com", "wrong", true);
    EXPECT_EQ (app->lastLoginName, email);
    EXPECT_EQ (setting (SettingsKeys::lastLoginName), email);
    // A rejected login also ends in "loggedOut", yet unlike logout() it must leave the kept keys
    // alone.
    EXPECT_EQ (readStoredApiKeys (*app->settings).apiToken, "TOKEN-9c1e");

    // Without "Stay logged in" the keys of the earlier run go.
    login (email, password, false);
    EXPECT_EQ (readStoredApiKeys (*app->settings).apiKey, "");
    EXPECT_EQ (readStoredApiKeys (*app->settings).apiToken, "");
    EXPECT_EQ (configuredKey ("M-Api-Token"), "TOKEN-9c1e"); // signed in all the same

    // The address survives a restart; logout empties the keys.
    login (email, password, true);
    stopApp();
    startApp();
    EXPECT_EQ (app->lastLoginName, email);
    logout();
    // The new App never signed in, as nothing asked it to use the stored keys, so the logout is
    // its one event. It must still empty the keys kept by the earlier run.
    EXPECT_EQ (recorder.events, (juce::StringArray { "loggedOut" }));
    EXPECT_TRUE (app->currentUser.isEmpty());
    EXPECT_EQ (readStoredApiKeys (*app->settings).apiKey, "");
    EXPECT_EQ (readStoredApiKeys (*app->settings).apiToken, "");
    EXPECT_EQ (configuredKey ("M-Api-Key"), "");
}

TEST_F (SignIn, LogoutClearsTheQueueBeforeTheFacadeLogsOut)
{
    // Made after SetUp has started the App, so the login's line is the first one captured; the
    // check for index 0 below relies on that.
    CapturingLogger logger;
    login (juce::String (account.email), juce::String (account.password), false);
    logout();
    const auto lines = logger.getLines();
    const auto loggingOut = lines.indexOf ("[LoginController] Logging out");
    const auto cleared = lines.indexOf ("[DownloadController] clearing download queue");
    const auto loggedOut = lines.indexOf ("[Api] Logged out.");
    // A missing line has index -1. With this one known to be present, the two comparisons below
    // also prove the others present: each index must be greater than the last.
    ASSERT_GE (loggingOut, 0) << lines.joinIntoString ("\n");
    EXPECT_LT (loggingOut, cleared);
    EXPECT_LT (cleared, loggedOut);
    // The account is named by its first letter and domain only, nowhere in full.
    EXPECT_EQ (lines.indexOf ("[LoginController] Logging in \"a***@example.com\""), 0);
    for (const auto& line : lines)
        EXPECT_FALSE (line.contains (juce::String (account.email))) << line;
}

TEST_F (SignIn, ThePasswordAndTheTokenAreWrittenNowhereButTheSealedKeyFile)
{
    // Every file under the application-data folder, the settings decompressed, checked for
    // the secrets; only the sealed key file may hold the token, and only while kept.
    const auto check = [this] (const char* step, bool keyFileMayHoldToken)
    {
        SCOPED_TRACE (step);
        // Brings the file up to date with the values in memory before it is read.
        app->settings->userSettings->saveIfNeeded();
        bool wellFormed = false;
        // The file is compressed, so the byte search further down could not find a secret in it;
        // its values are searched one by one instead.
        const auto settings = readSettingsFile (app->settings->getFile(), wellFormed);
        ASSERT_TRUE (wellFormed);
        for (const auto& key : settings.getAllKeys())
        {
            EXPECT_FALSE (settings[key].contains (account.password)) << key;
            EXPECT_FALSE (settings[key].contains (account.apiToken)) << key;
        }

        const auto keyFile = app->settings->credentials.getFile();
        int files = 0;
        for (const auto& entry : juce::RangedDirectoryIterator (appDataFolder(), true, "*", juce::File::findFiles))
        {
            ++files;
            juce::MemoryBlock bytes;
            ASSERT_TRUE (entry.getFile().loadFileAsData (bytes));
            const auto text = bytes.toString();
            EXPECT_FALSE (text.contains (account.password)) << entry.getFile().getFullPathName();
            // The exemption covers the token alone: the password is looked for in the key file as
            // well.
            if (entry.getFile() != keyFile || ! keyFileMayHoldToken)
            {
                EXPECT_FALSE (text.contains (account.apiToken)) << entry.getFile().getFullPathName();
            }
        }
        EXPECT_GE (files, 2); // the settings and the log at least
        // Checks both ways: the key file must exist while the keys are kept and be gone after a
        // logout.
        EXPECT_EQ (keyFile.existsAsFile(), keyFileMayHoldToken);
    };

    login (juce::String (account.email), juce::String (account.password), true);
    check ("signed in with Stay logged in", true);

    stopApp();
    startApp();
    app->loginController->tryToLoginWithStoredCredentials();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return recorder.events.size() >= 2; }, 20000));
    // Shows that a new App can read back the token which another one sealed.
    EXPECT_EQ (configuredKey ("M-Api-Token"), juce::String (account.apiToken));
    check ("started with the stored keys", true);

    logout();
    // Closing and reopening before the last check makes it cover what the App writes on its way
    // out too.
    stopApp();
    startApp();
    check ("logged out", false);
}
} // namespace kestrova::test
