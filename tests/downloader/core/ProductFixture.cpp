#include "tests/downloader/core/ProductFixture.h"

#include "tests/downloader/core/PackageWriter.h"
#include "tests/support/MessagePump.h"

#include "library/schema/LibraryDatabaseFile.h"
#include <boost/asio/ssl.hpp>

#include <sqlite3.h>

using sonivo::test::pumpMessagesFor;
using sonivo::test::pumpMessagesUntil;

namespace kestrova::test
{
void ProductFixture::SetUp ()
{
    WebClientFixture::SetUp ();
    // Read before HOME is overwritten below, since TearDown writes this value back.
    previousHome = juce::String (std::getenv ("HOME"));
    home = folder.getChildFile ("home");
    ASSERT_TRUE (home.createDirectory ());
    setenv ("HOME", home.getFullPathName ().toRawUTF8 (), 1);

    standin::StandInService::Account account;
    account.email = "ann@example.com";
    account.password = "PASSWORD-pa55";
    service->setAccount (account);

    const auto drums = folder.getChildFile ("Drums.sonivo");
    const auto keys = folder.getChildFile ("Keys.sonivo");
    writeSoundbank (drums, "Drums");
    writeSoundbank (keys, "Keys");
    // The banks are read back from disk, so the blocks hold the very bytes that go into the
    // packages.
    drumsArchive = readBytes (drums);
    keysArchive = readBytes (keys);

    const std::pair<long long, juce::MemoryBlock*> packages[] = {{61, &drumsArchive},
                                                                 {62, &keysArchive}};
    for (auto [id, archive] : packages)
    {
        const auto file = folder.getChildFile ("package" + juce::String (id));
        // The two packages differ in layout: 61 holds its bank in a subfolder, 62 holds it at the
        // top level.
        ASSERT_TRUE (writePackage (file, PackageFormat::tarGz,
                                   {{id == 61 ? "Bank/Drums.sonivo" : "Keys.sonivo", *archive}}));
        const auto bytes = readBytes (file);
        // Registration 7 has to match the one makeProduct puts into its records. The content is
        // assigned with an explicit length because packed data may contain zero bytes.
        standin::StandInService::Package package;
        package.serialRegistrationId = 7;
        package.soundbankId = id;
        package.content.assign (static_cast<const char*> (bytes.getData ()), bytes.getSize ());
        service->addPackage (package);
    }

    // The route handler reads this without taking imagesLock, so it must be set before the route
    // exists and stay unchanged while requests may arrive.
    imagePng = makePng (4, 3);
    server->addRoute ("GET", "/images/",
                      [this] (const standin::RecordedRequest& request)
                      {
                          standin::ScriptedReply reply;
                          reply.contentType = "image/png";
                          reply.body = imagePng;
                          // Held until the return, so a scripted reply is copied whole even if the
                          // test thread replaces it meanwhile.
                          const std::lock_guard<std::mutex> guard (imagesLock);
                          // The match is on the full path. A path with no entry keeps the default
                          // reply, which is a valid picture.
                          if (auto found = images.find (request.getPath ()); found != images.end ())
                              reply = found->second;
                          return reply;
                      });
    startApp ();
}

// The path must be written as it is requested, for instance "/images/1.png". A second call for the
// same path replaces the first reply.
void ProductFixture::setImageReply (const std::string& path, const standin::ScriptedReply& reply)
{
    const std::lock_guard<std::mutex> guard (imagesLock);
    images[path] = reply;
}

void ProductFixture::TearDown ()
{
    // A failed ASSERT in SetUp returns before startApp, and TearDown still runs then, so app may
    // be null. The recorder is removed while the controller still exists.
    if (app != nullptr && app->productController != nullptr)
        app->productController->removeListener (&recorder);
    // The application goes before the logger, so lines logged during its shutdown still have a
    // logger to go to. The pumping afterwards lets posted messages run before HOME changes back.
    app.reset ();
    logger.reset ();
    pumpMessagesFor (20);
    setenv ("HOME", previousHome.toRawUTF8 (), 1);
    WebClientFixture::TearDown ();
}

// Needs a running server, caFile and home. Swaps in the recording window, then attaches the
// recorder, so events raised while App is being constructed are not in the recorder.
void ProductFixture::startApp ()
{
    auto setup = makeTestSetup ();
    setup.api.baseUrl = server->getBaseUrl () + "/rest";
    // The certificate path is captured by value, so the callbacks do not depend on the fixture's
    // member when they run.
    setup.configureApi = [ca = caFile] (Api& api)
    {
        // A copy, because auto drops the reference; the change takes effect through setHttpConfig
        // below.
        auto httpConfig = api.getConfiguration ()->getHttpConfig ();
        httpConfig.set_ssl_context_callback ([ca] (boost::asio::ssl::context& context)
                                             { context.load_verify_file (ca); });
        api.getConfiguration ()->setHttpConfig (httpConfig);
    };
    setup.makeProductLoader = [] (App& a) { return std::make_unique<ProductController> (a); };
    app = std::make_unique<App> (std::move (setup));
    auto ui = std::make_unique<AgreementWindow> ();
    // Taken before the move, which leaves ui empty. The application owns the window, so this
    // pointer is valid no longer than that object.
    window = ui.get ();
    app->userInterface = std::move (ui);

    soundbankFolder = home.getChildFile ("Soundbanks");
    ASSERT_TRUE (soundbankFolder.createDirectory ());
    app->soundbankFolderController->setSoundbankFolder (soundbankFolder);
    app->productController->addListener (&recorder);
    // Created last, so countLog does not see lines written while the application starts.
    logger = std::make_unique<CapturingLogger> ();
}

// Looks at events from index before onwards, so an earlier load cannot satisfy the wait. With
// before = 5, "progress 0.1" at 5 and "updated" at 6, it returns true at index 6. A failed load
// also counts as ended, so a caller that needs success must check the events itself; false means
// the time ran out.
bool ProductFixture::waitForLoadEnd (int before)
{
    return pumpMessagesUntil (
        [&]
        {
            for (int i = before; i < recorder.events.size (); ++i)
                if (recorder.events[i] == "updated" || recorder.events[i].startsWith ("failed"))
                    return true;
            return false;
        },
        20000);
}

void ProductFixture::loginAndLoad ()
{
    // Counted before the login, so an event raised during the call itself is not missed.
    const auto before = recorder.events.size ();
    const auto account = service->getAccount ();
    app->loginController->login (juce::String (account.email), juce::String (account.password),
                                 false);
    // A failed ASSERT leaves this helper but not the calling test, which goes on.
    ASSERT_TRUE (waitForLoadEnd (before));
    pumpMessagesFor (20);
}

void ProductFixture::reload ()
{
    const auto before = recorder.events.size ();
    controller ().loadProducts ();
    ASSERT_TRUE (waitForLoadEnd (before));
    pumpMessagesFor (20);
}

UserProduct ProductFixture::makeProduct (long long id, const juce::String& name,
                                         std::vector<juce::String> titles,
                                         std::vector<UserProduct::SoundBankPackage> packages,
                                         juce::int64 dateAdded)
{
    UserProduct product;
    product.productId = id;
    product.productName = name;
    product.serialRegistrationId = 7;
    product.soundBankTitles = std::move (titles);
    product.soundBankPackages = std::move (packages);
    product.dateAdded = dateAdded;
    return product;
}

// Draws one orange pixel at (1, 1) on a transparent image. With a side of 1 that pixel lies
// outside, and the image stays transparent.
std::string ProductFixture::makePng (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.setPixelAt (1, 1, juce::Colours::orange);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat ().writeImageToStream (image, out);
    return std::string (static_cast<const char*> (out.getData ()), out.getDataSize ());
}

// Counts repeated requests too, so a test compares the number before and after a step.
int ProductFixture::imageRequests () const
{
    int n = 0;
    for (const auto& request : server->getRequests ())
        n += juce::String (request.getPath ()).startsWith ("/images/") ? 1 : 0;
    return n;
}

int ProductFixture::countLog (const juce::String& line) const
{
    return logger->count (line);
}

// Returns -1 if the file cannot be opened or queried, which keeps a failure apart from 0 for a
// title without rows.
int ProductFixture::countSoundbankRows (const juce::String& title) const
{
    sqlite3* db = nullptr;
    int rows = -1;
    // Read-only mode makes a missing file an error; it is not created by the check.
    if (sqlite3_open_v2 (LibraryDatabaseFile::getLocation ().getFullPathName ().toRawUTF8 (), &db,
                         SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2 (db, "SELECT COUNT(*) FROM Soundbank WHERE title=?;", -1, &statement,
                                nullptr) == SQLITE_OK)
        {
            sqlite3_bind_text (statement, 1, title.toRawUTF8 (), -1, SQLITE_TRANSIENT);
            if (sqlite3_step (statement) == SQLITE_ROW)
                rows = sqlite3_column_int (statement, 0);
        }
        // Finalizing a null statement does nothing, so a failed prepare may pass here too. It must
        // come before the close, which refuses while a statement is open.
        sqlite3_finalize (statement);
    }
    // SQLite usually hands out a handle even when opening fails, so the close stands outside the
    // if.
    sqlite3_close (db);
    return rows;
}
} // namespace kestrova::test
