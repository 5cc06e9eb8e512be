/*
 * Builds the whole application against the local test server for each test and takes it down
 * again. SetUp redirects HOME to a temporary folder, hands the App its test settings and
 * initialises it; TearDown undoes this in reverse. The helpers in between make products, bring up
 * the signed-in layout, and find rows, messages, popup entries and log text in the running window.
 * They look things up afresh on each call, because the layout and its rows can be replaced.
 */
#include "tests/downloader/views/ProductWindowFixture.h"

#include "downloader/views/MainInterface.h"
#include "downloader/views/MessageOverlay.h"
#include "downloader/webclient/ApiConfiguration.h"
#include "library/schema/SchemaUpdateJob.h"
#include "tests/support/MessagePump.h"

#include <boost/asio/ssl.hpp>

namespace kestrova::test
{
void ProductWindow::SetUp ()
{
    // Must come first: the folder, the server and the certificate file used below belong to the
    // base fixture.
    WebClientFixture::SetUp ();
    previousHome = juce::String (std::getenv ("HOME"));
    home = folder.getChildFile ("home");
    ASSERT_TRUE (home.createDirectory ());
    // Changed before the App is built, so that the files it keeps under the home directory land in
    // the test's folder.
    setenv ("HOME", home.getFullPathName ().toRawUTF8 (), 1);

    App::Setup setup;
    setup.api.baseUrl = server->getBaseUrl () + "/rest";
    // One hour, so the watchdog does not come due during a test.
    setup.api.watchdogIntervalMs = 3600 * 1000;
    // Runs the job on the calling thread, so it is finished when the runner returns.
    setup.schemaUpdateRunner = [] (SchemaUpdateJob& job) { job.run (nullptr); };
    setup.configureApi = [ca = caFile] (Api& api)
    {
        auto httpConfig = api.getConfiguration ()->getHttpConfig ();
        // Lets the client accept the test server's certificate. The path is captured by value, so
        // the callback does not depend on the fixture.
        httpConfig.set_ssl_context_callback ([ca] (boost::asio::ssl::context& context)
                                             { context.load_verify_file (ca); });
        api.getConfiguration ()->setHttpConfig (httpConfig);
    };
    setup.makeUserInterface = makeMainInterface (desktop.makeServices ());
    setup.makeProductLoader = [] (App& a) { return std::make_unique<ProductController> (a); };
    app = std::make_unique<App> (std::move (setup));
    soundbankFolder = home.getChildFile ("Soundbanks");
    ASSERT_TRUE (soundbankFolder.createDirectory ());
    app->soundbankFolderController->setSoundbankFolder (soundbankFolder);
    app->initialise ({});
    ASSERT_NE (app->productController, nullptr);
}

void ProductWindow::TearDown ()
{
    // The App is missing when an ASSERT in SetUp failed before it was built.
    if (app != nullptr)
        app->shutdown ();
    app.reset ();
    // Delivers messages still queued after the App has gone, while HOME still points to the test
    // folder.
    sonivo::test::pumpMessagesFor (20);
    setenv ("HOME", previousHome.toRawUTF8 (), 1);
    WebClientFixture::TearDown ();
}

UserProduct ProductWindow::makeProduct (long long productId, const juce::String& name,
                                        std::vector<int> packageSizes, juce::int64 dateAdded)
{
    UserProduct product;
    product.productId = productId;
    product.productName = name;
    product.serialRegistrationId = 100 + productId;
    product.dateAdded = dateAdded;
    product.shopLink = juce::URL ("https://shop.example.com/product/" + juce::String (productId));
    // Numbering starts at 1, so product 1 with two packages gets 11 and 12. Beyond ten packages
    // the ids run into the next product's: 1 * 10 + 11 = 21.
    int index = 1;
    for (const int size : packageSizes)
    {
        const auto title = name + " " + juce::String (index);
        product.soundBankPackages.push_back ({productId * 10 + index, title, size});
        product.soundBankTitles.push_back (title);
        ++index;
    }
    return product;
}

SoundBankView& ProductWindow::showLayout (std::vector<UserProduct> list)
{
    app->publishProducts (std::move (list));
    viewController ().productsUpdated ();
    sonivo::test::pumpMessagesUntil ([this] { return layout () != nullptr; });
    return *layout ();
}

SoundBankView* ProductWindow::layout ()
{
    return dynamic_cast<SoundBankView*> (main ().getContent ());
}

ProductTableComponents::Row* ProductWindow::rowOf (long long productId)
{
    for (auto& r : table ().table.rows)
        if (r->product.productId == productId)
            return r.get ();
    return nullptr;
}

ViewController& ProductWindow::viewController ()
{
    return *dynamic_cast<MainInterface&> (*app->userInterface).getViewController ();
}

MessageOverlay* ProductWindow::message ()
{
    auto* overlay = main ().getOverlay ();
    // An overlay without a parent is not on screen, so it counts as no message.
    if (overlay == nullptr || overlay->getParentComponent () == nullptr)
        return nullptr;
    return dynamic_cast<MessageOverlay*> (&overlay->getContent ());
}

std::vector<juce::TextButton*> ProductWindow::popupEntries ()
{
    std::vector<juce::TextButton*> entries;
    if (auto* popup = main ().getPopup ())
        for (auto* child : popup->getChildren ())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                entries.push_back (button);
    return entries;
}
} // namespace kestrova::test

namespace kestrova::test
{
juce::String ProductWindow::logText () const
{
    // A file that does not exist yet reads as an empty string.
    return home.getChildFile (".config/KestrovaDownloader/logs/Kestrova Downloader.log")
        .loadFileAsString ();
}
} // namespace kestrova::test
