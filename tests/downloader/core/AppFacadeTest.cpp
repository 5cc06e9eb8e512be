#include "downloader/core/App.h"
#include "downloader/webclient/ApiConfiguration.h"
#include "tests/downloader/WebClientFixture.h"
#include "tests/downloader/core/CoreFixture.h"
#include "tests/support/MessagePump.h"

#include <boost/asio/ssl.hpp>

namespace kestrova::test
{
/** The application over the web service stand-in, trusting the stand-in's CA, with a clock
    the test owns, in a fresh HOME. */
class ApplicationOverStandIn : public WebClientFixture
{
protected:
    void SetUp() override
    {
        WebClientFixture::SetUp();
        previousHome = juce::String (std::getenv ("HOME"));
        home = folder.getChildFile ("home");
        ASSERT_TRUE (home.createDirectory());
        // Must precede the construction of App, or the log would not be where readLog() looks for
        // it.
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

        auto setup = makeTestSetup();
        setup.api.baseUrl = server->getBaseUrl() + "/rest";
        setup.api.clock = [this] { return now.load(); };
        setup.configureApi = [ca = caFile] (Api& api)
        {
            auto httpConfig = api.getConfiguration()->getHttpConfig();
            httpConfig.set_ssl_context_callback ([ca] (boost::asio::ssl::context& context)
                                                 { context.load_verify_file (ca); });
            api.getConfiguration()->setHttpConfig (httpConfig);
        };
        app = std::make_unique<App> (std::move (setup));
    }

    void TearDown() override
    {
        // The app goes first, since its clock reads a member of this fixture. Messages still
        // queued are then delivered while HOME and the server are those of the test.
        app.reset();
        sonivo::test::pumpMessagesFor (20);
        setenv ("HOME", previousHome.toRawUTF8(), 1);
        WebClientFixture::TearDown();
    }

    // Gives an empty string when there is no log file.
    juce::String readLog() const
    {
        return home.getChildFile (".config/KestrovaDownloader/logs/Kestrova Downloader.log").loadFileAsString();
    }

    std::atomic<juce::int64> now { 1000000 };
    std::unique_ptr<App> app;
    juce::File home;
    juce::String previousHome;
};

TEST_F (ApplicationOverStandIn, TheFacadeLogsIntoTheApplicationLogAndStoredKeysStayOutOfIt)
{
    // Recognisable values, so that finding one in a file can only mean a leak.
    standin::StandInService::Account account;
    account.apiKey = "KEY-never-in-the-log";
    account.apiToken = "TOKEN-never-in-the-log";
    service->setAccount (account);

    bool answered = false;
    Api::ApiKeys received;
    app->api->login (juce::String (account.email), juce::String (account.password),
                     [&] (Api::LoginResult result, Api::ApiKeys keys, juce::String error)
                     {
                         answered = true;
                         EXPECT_EQ (result, Api::LoginResult::success) << error;
                         received = keys;
                     });
    // The answer arrives through the message loop, so the test has to pump it instead of blocking.
    ASSERT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return answered; }, 20000));
    EXPECT_EQ (received.apiKey, "KEY-never-in-the-log");

    // What "Stay logged in" keeps goes to the key file, never into the settings or the log.
    storeApiKeys (*app->settings, received);
    // Forces pending changes to disk, because the check below reads the file and not the settings
    // in memory.
    app->settings->userSettings->saveIfNeeded();
    EXPECT_EQ (readStoredApiKeys (*app->settings).apiToken, "TOKEN-never-in-the-log");

    // The expected login line also proves that the log was found; in an empty text the searches
    // for secrets would pass without showing anything.
    const auto log = readLog();
    // The log names the account by its first letter and domain only.
    EXPECT_TRUE (log.contains ("[Api] Logging in \"u***@example.com\"")) << log;
    EXPECT_FALSE (log.contains (juce::String (account.email))) << log;
    bool wellFormed = false;
    const auto settings = readSettingsFile (app->settings->getFile(), wellFormed);
    ASSERT_TRUE (wellFormed);
    // Joins names and values, so a secret is noticed in either place.
    const auto settingsText = settings.getAllKeys().joinIntoString ("|") + settings.getAllValues().joinIntoString ("|");
    for (const auto& secret : { account.apiKey, account.apiToken, account.password })
    {
        SCOPED_TRACE (secret);
        EXPECT_FALSE (log.contains (juce::String (secret)));
        EXPECT_FALSE (settingsText.contains (juce::String (secret)));
    }
}
} // namespace kestrova::test
