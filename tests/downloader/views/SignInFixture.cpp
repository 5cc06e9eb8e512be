/*
 * Runs the real application inside the test process, with a local server, a recorded desktop and a
 * counting product loader around it. Set-up prepares the folder, HOME and the account before the
 * application is built, and tear-down undoes this in reverse. Tests may stop and start the
 * application in between; HOME, the server and the desktop's records carry over. The helpers then
 * reach into the running window, read its log or send it mouse events.
 */
#include "tests/downloader/views/SignInFixture.h"

#include "downloader/views/MainInterface.h"
#include "downloader/views/MessageOverlay.h"
#include "downloader/webclient/ApiConfiguration.h"
#include "library/schema/SchemaUpdateJob.h"
#include "tests/support/MessagePump.h"

#include <boost/asio/ssl.hpp>

namespace kestrova::test
{
// The lambdas capture this, so the double must stay in place as long as the services are used. The
// fixture declares desktop after app, so it would be destroyed first; stopApp resets the
// application before that can matter.
DesktopServices DesktopDouble::makeServices ()
{
    DesktopServices services;
    // Returns at once without an answer. The test later calls the stored one, with an empty File
    // to act as a cancelled chooser.
    services.chooseFolder = [this] (const juce::String& title, const juce::File& start,
                                    std::function<void (juce::File)> answer) {
        folderRequests.push_back ({title, start, std::move (answer)});
    };
    services.openUrl = [this] (const juce::URL& url) { openedUrls.push_back (url); };
    services.quit = [this] { ++quits; };
    return services;
}

void SignInWindow::SetUp ()
{
    // The base goes first, because folder, service and server are used from here on.
    WebClientFixture::SetUp ();
    previousHome = juce::String (std::getenv ("HOME"));
    home = folder.getChildFile ("home");
    ASSERT_TRUE (home.createDirectory ());
    // Must happen before startApp, so that the application finds its data under the test's own
    // folder. The 1 lets setenv replace the existing value.
    setenv ("HOME", home.getFullPathName ().toRawUTF8 (), 1);

    account.email = "ann@example.com";
    account.password = "PASSWORD-pa55";
    account.apiKey = "KEY-0f3a";
    account.apiToken = "TOKEN-9c1e";
    service->setAccount (account);
    startApp ();
}

void SignInWindow::TearDown ()
{
    // The application stops while HOME and the server are still those it was started with.
    stopApp ();
    setenv ("HOME", previousHome.toRawUTF8 (), 1);
    WebClientFixture::TearDown ();
}

void SignInWindow::startApp ()
{
    App::Setup setup;
    setup.api.baseUrl = server->getBaseUrl () + "/rest";
    // One hour, far longer than a test, so the watchdog does not fire in the middle of one.
    setup.api.watchdogIntervalMs = 3600 * 1000;
    // Runs the job on the calling thread, so it has finished when the runner returns.
    setup.schemaUpdateRunner = [] (SchemaUpdateJob& job) { job.run (nullptr); };
    // Reads the HTTP configuration, adds to it and sets it back, which keeps its other settings.
    // Each lambda holds its own copy of the certificate path, since the callback can run after
    // startApp has returned.
    setup.configureApi = [ca = caFile] (Api& api)
    {
        auto httpConfig = api.getConfiguration ()->getHttpConfig ();
        httpConfig.set_ssl_context_callback ([ca] (boost::asio::ssl::context& context)
                                             { context.load_verify_file (ca); });
        api.getConfiguration ()->setHttpConfig (httpConfig);
    };
    setup.makeUserInterface = makeMainInterface (desktop.makeServices ());
    setup.makeProductLoader = [this] (App&)
    {
        auto loader = std::make_unique<ProductLoaderDouble> ();
        // Ownership goes to the application, so this pointer is good only until stopApp.
        products = loader.get ();
        return loader;
    };
    app = std::make_unique<App> (std::move (setup));
}

void SignInWindow::stopApp ()
{
    // TearDown calls this too, perhaps after a test has already stopped the application, hence the
    // null check. The messages pumped at the end let calls that were already posted run out before
    // the next start.
    if (app != nullptr)
        app->shutdown ();
    app.reset ();
    sonivo::test::pumpMessagesFor (20);
}

ViewController& SignInWindow::viewController ()
{
    // Throws std::bad_cast for another kind of user interface. The view controller must exist
    // already, as the pointer is not checked.
    auto* viewController = dynamic_cast<MainInterface&> (*app->userInterface).getViewController ();
    return *viewController;
}

MessageOverlay* SignInWindow::message ()
{
    auto* overlay = main ().getOverlay ();
    // An overlay can still be held after it was taken off the window; without a parent it counts
    // as not shown.
    if (overlay == nullptr || overlay->getParentComponent () == nullptr)
        return nullptr;
    return dynamic_cast<MessageOverlay*> (&overlay->getContent ());
}

juce::StringArray SignInWindow::logMessages () const
{
    juce::StringArray lines;
    lines.addTokens (
        appDataFolder ().getChildFile ("logs/Kestrova Downloader.log").loadFileAsString (), "\r\n",
        {});
    lines.removeEmptyStrings ();
    juce::StringArray messages;
    // Cuts off a 13-character time stamp, recognised by the point at index 8. With "12:34:56.789
    // [Api] Logged out." the text from index 13 is "[Api] Logged out."; a line of another shape
    // stays whole.
    for (const auto& line : lines)
        messages.add (line.length () > 13 && line[8] == '.' ? line.substring (13) : line);
    return messages;
}

// The point is worked out once, before the first event, as a handler may delete the component.
// Without a peer the assertion leaves only this function, and the calling test goes on.
void clickOn (MainWindow& window, juce::Component& component)
{
    auto* peer = window.getPeer ();
    ASSERT_NE (peer, nullptr);
    const auto at =
        window.getLocalPoint (&component, component.getLocalBounds ().getCentre ()).toFloat ();
    // The three events are 10 ms apart in their time stamps, which makes a short single click
    // without any waiting.
    const auto time = juce::Time::currentTimeMillis ();
    using Source = juce::MouseInputSource;
    // A move first: a press goes to the component under the last known position.
    peer->handleMouseEvent (Source::InputSourceType::mouse, at, juce::ModifierKeys (),
                            Source::defaultPressure, Source::defaultOrientation, time - 10);
    peer->handleMouseEvent (Source::InputSourceType::mouse, at,
                            juce::ModifierKeys::leftButtonModifier, Source::defaultPressure,
                            Source::defaultOrientation, time);
    peer->handleMouseEvent (Source::InputSourceType::mouse, at, juce::ModifierKeys (),
                            Source::defaultPressure, Source::defaultOrientation, time + 10);
}
} // namespace kestrova::test
