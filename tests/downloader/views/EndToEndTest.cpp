// The whole road in the real window over the stand-in: first start, folder, login, products
// with images, a download that breaks off and resumes, extraction and import, a quit in the
// middle of a download and a new start, and then the library as the player would open it.

#include "downloader/core/PackageDownload.h"
#include "downloader/views/LicenseAgreementOverlay.h"
#include "downloader/views/LoginView.h"
#include "downloader/views/MainInterface.h"
#include "downloader/views/MessageOverlay.h"
#include "downloader/views/SoundBankView.h"
#include "downloader/views/WelcomeView.h"
#include "downloader/webclient/ApiConfiguration.h"
#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/SchemaUpdateJob.h"
#include "tests/downloader/standin/DemoCatalogue.h"
#include "tests/downloader/views/SignInFixture.h"
#include "tests/support/MessagePump.h"

#include <boost/asio/ssl.hpp>

#include <sys/stat.h>

namespace kestrova::test
{
using sonivo::test::pumpMessagesFor;
using sonivo::test::pumpMessagesUntil;

namespace
{
// Gives each test a home folder of its own and an App that can be stopped and started again. The
// server, the service, the desktop double and the files on disk belong to the fixture and outlive
// each App, so stopApp followed by startApp acts as a quit and a new start of the program on the
// same machine.
class DownloaderEndToEnd : public WebClientFixture
{
protected:
    void SetUp () override
    {
        WebClientFixture::SetUp ();
        previousHome = juce::String (std::getenv ("HOME"));
        // HOME must point here before startApp: the log and the credentials file are later looked
        // for under this folder's ".config", and the last step of the test searches the whole
        // folder for secrets.
        home = folder.getChildFile ("home");
        ASSERT_TRUE (home.createDirectory ());
        setenv ("HOME", home.getFullPathName ().toRawUTF8 (), 1);
        // Packages of about 2 MB: the web client writes the body on in pieces of up to
        // 512 KiB, so a transfer broken off after 1.2 MB leaves a partial file to resume.
        catalogue = standin::DemoCatalogue::make (12.0);
        catalogue.install (*server, *service);
        account = standin::DemoCatalogue::demoAccount ();
        startApp ();
    }

    void TearDown () override
    {
        // The App goes first, while HOME still names the test's folder and the server of the base
        // fixture is still there. A test that has already stopped its App may come here too, since
        // stopApp accepts a null app.
        stopApp ();
        setenv ("HOME", previousHome.toRawUTF8 (), 1);
        WebClientFixture::TearDown ();
    }

    void startApp ()
    {
        App::Setup setup;
        setup.api.baseUrl = server->getBaseUrl () + "/rest";
        // One hour in milliseconds, far longer than the test's waits, so a watchdog at this
        // interval does not come due in between.
        setup.api.watchdogIntervalMs = 3600 * 1000;
        // Runs the schema job at once on the calling thread, so it has finished when the runner
        // returns.
        setup.schemaUpdateRunner = [] (SchemaUpdateJob& job) { job.run (nullptr); };
        // The CA path is copied into this lambda and again into the inner callback, so neither
        // depends on the fixture when it is called later. The callback adds the CA to the TLS
        // context, because a throw-away CA is not among the system's trusted ones.
        setup.configureApi = [ca = caFile] (Api& api)
        {
            auto httpConfig = api.getConfiguration ()->getHttpConfig ();
            httpConfig.set_ssl_context_callback ([ca] (boost::asio::ssl::context& context)
                                                 { context.load_verify_file (ca); });
            // The configuration was changed in a local copy, so it has to be set back to take
            // effect.
            api.getConfiguration ()->setHttpConfig (httpConfig);
        };
        setup.makeUserInterface = makeMainInterface (desktop.makeServices ());
        setup.makeProductLoader = [] (App& a) { return std::make_unique<ProductController> (a); };
        app = std::make_unique<App> (std::move (setup));
    }

    void stopApp ()
    {
        // Shutdown comes before destruction. Without an App both steps do nothing, so a second
        // call is harmless.
        if (app != nullptr)
            app->shutdown ();
        app.reset ();
        // Lets messages still queued from the old App be delivered before the caller goes on, for
        // example to start the next one.
        pumpMessagesFor (20);
    }

    MainWindow::MainComponent& main () { return app->mainWindow->getMainComponent (); }
    // Null while another view, such as the welcome or login view, is the content; the test waits
    // for a non-null result as the sign that the login has succeeded.
    SoundBankView* layout () { return dynamic_cast<SoundBankView*> (main ().getContent ()); }
    // Needs the product layout to be showing, as layout() is dereferenced unchecked. An unknown id
    // throws, which GoogleTest reports as a failure of the test.
    ProductTableComponents::Row::StatusDisplay& display (long long productId)
    {
        for (auto& row : layout ()->productTable.table.rows)
            if (row->product.productId == productId)
                return row->statusDisplay;
        throw std::runtime_error ("no row");
    }
    bool waitForStatus (long long productId, int status, int timeoutMs = 30000)
    {
        // The layout is tested first because display() would dereference null while another view
        // is shown. The condition is looked at again until it holds or the time is up, so a status
        // that passes quickly could be missed; the test waits for Paused and Installed, where a
        // row comes to rest.
        return pumpMessagesUntil ([&] { return layout () != nullptr && display (productId).status == status; },
                                  timeoutMs);
    }
    // Null unless a message is really on screen: an overlay that has lost its parent component
    // counts as closed, and one with other content, such as the licence agreement, fails the cast.
    MessageOverlay* message ()
    {
        auto* overlay = main ().getOverlay ();
        if (overlay == nullptr || overlay->getParentComponent () == nullptr)
            return nullptr;
        return dynamic_cast<MessageOverlay*> (&overlay->getContent ());
    }
    const standin::DemoCatalogue::Product& product (long long id)
    {
        for (auto& p : catalogue.products)
            if (p.productId == id)
                return p;
        throw std::runtime_error ("no product");
    }
    // Asks the downloader's own getDownloadWorkFiles for the path, so the test does not repeat the
    // naming rule. It is valid only after `chosen` has been set.
    juce::File partFile (long long productId)
    {
        const auto& p = product (productId);
        const UserProduct::SoundBankPackage package { p.packages.front ().soundbankId,
                                                      juce::String (p.titles.front ()), 1 };
        return getDownloadWorkFiles (package, chosen).first;
    }
    // Requests for the product's first package, in the order the server recorded them. The server
    // outlives a restart of the App, so requests from before a quit are still in the list.
    std::vector<standin::RecordedRequest> downloadsOf (long long productId)
    {
        const auto& package = product (productId).packages.front ();
        const auto path = "/rest/downloader/1.0/download/" + std::to_string (package.serialRegistrationId) + "/"
                          + std::to_string (package.soundbankId);
        std::vector<standin::RecordedRequest> found;
        for (auto& request : server->getRequests ())
            if (request.getPath () == path)
                found.push_back (request);
        return found;
    }
    juce::StringArray logLines () const
    {
        juce::StringArray lines;
        // Both characters are separators, so a line ending of "\r\n" leaves an empty entry between
        // two lines; these are removed below.
        lines.addTokens (home.getChildFile (".config/KestrovaDownloader/logs/Kestrova Downloader.log")
                             .loadFileAsString (),
                         "\r\n", {});
        lines.removeEmptyStrings ();
        return lines;
    }
    /** The index of the first log line from `from` on that contains the text, or -1. */
    static int findLine (const juce::StringArray& lines, const juce::String& text, int from = 0)
    {
        // A `from` of -1, left by an earlier miss, is harmless: JUCE returns an empty string for
        // an index out of range, which contains none of the texts searched for.
        for (int i = from; i < lines.size (); ++i)
            if (lines[i].contains (text))
                return i;
        return -1;
    }

    standin::DemoCatalogue catalogue;
    standin::StandInService::Account account;
    std::unique_ptr<App> app;
    DesktopDouble desktop;
    // `chosen` stays empty until the test picks the soundbank folder; partFile builds on it.
    juce::File home, chosen;
    juce::String previousHome;
};

// Takes ownership of the stream and deletes it. A null stream gives an empty block, so a file that
// cannot be opened fails the comparison with its expected bytes instead of crashing the test.
juce::MemoryBlock readAll (juce::InputStream* stream)
{
    std::unique_ptr<juce::InputStream> owned (stream);
    juce::MemoryBlock block;
    if (owned != nullptr)
        owned->readIntoMemoryBlock (block);
    return block;
}
} // namespace

TEST_F (DownloaderEndToEnd, FromFirstStartToSoundbanksThePlayerCanOpen)
{
    constexpr long long keys = 102, drums = 103;

    // First start: choose the folder, then sign in and stay signed in.
    app->initialise ({});
    auto* welcome = dynamic_cast<WelcomeView*> (main ().getContent ());
    ASSERT_NE (welcome, nullptr);
    chosen = home.getChildFile ("My Soundbanks");
    ASSERT_TRUE (chosen.createDirectory ());
    clickOn (*app->mainWindow, *welcome->folderButton);
    ASSERT_EQ (desktop.folderRequests.size (), 1u);
    // The desktop double only records the request; answering it stands for the user's choice. The
    // login view must follow at once, as no messages are pumped before the next check.
    desktop.folderRequests[0].answer (chosen);

    auto* form = dynamic_cast<LoginView*> (main ().getContent ());
    ASSERT_NE (form, nullptr);
    form->emailEditor.setText (juce::String (account.email));
    form->passwordEditor.setText (juce::String (account.password));
    // Needed for the second half of the test, where the new start must sign in without the form.
    form->stayLoggedInBox->setToggleState (true, juce::dontSendNotification);
    clickOn (*app->mainWindow, *form->loginButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return layout () != nullptr; }, 30000));
    ASSERT_EQ (layout ()->productTable.table.rows.size (), catalogue.products.size ());
    for (auto& row : layout ()->productTable.table.rows)
        EXPECT_TRUE (row->product.image.isValid ()) << row->product.productName;
    EXPECT_TRUE (layout ()->folderLabel.getText ().startsWith ("Soundbank Folder: " + chosen.getFullPathName ()));

    // The transfer breaks off in the middle of the body.
    const auto& keysPackage = product (keys).packages.front ();
    standin::StandInService::Fault drop;
    // Well above the 1200000 bytes after which the transfer is dropped, so the break surely falls
    // inside the body.
    ASSERT_GT (keysPackage.content.size (), 1500000u);
    drop.dropAfterBodyBytes = 1200000;
    service->addFault (keysPackage.serialRegistrationId, keysPackage.soundbankId, drop);

    clickOn (*app->mainWindow, *display (keys).downloadButton);
    // The home folder is new, so the agreement has not been accepted yet and the first download
    // has to ask for it.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return main ().getOverlay () != nullptr
                                                 && dynamic_cast<LicenseAgreementOverlay*> (&main ().getOverlay ()->getContent ()) != nullptr; }));
    clickOn (*app->mainWindow, dynamic_cast<LicenseAgreementOverlay&> (main ().getOverlay ()->getContent ()).yesButton);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return message () != nullptr; }, 30000));
    EXPECT_EQ (message ()->titleLabel.getText (), "Download soundbank: Lo-Fi Keys");
    ASSERT_TRUE (waitForStatus (keys, Paused));
    // Read before resuming, because the file grows again afterwards and is gone once the product
    // is installed. The resumed request must start at exactly this size.
    const auto partial = partFile (keys).getSize ();
    EXPECT_GT (partial, 0);
    EXPECT_LT (partial, (juce::int64)keysPackage.content.size ());
    const auto barText = display (keys).progressBar->getButtonText ();
    EXPECT_TRUE (barText.endsWith ("%")) << barText;
    EXPECT_GT (barText.getFloatValue (), 0.0f) << barText;
    EXPECT_TRUE (display (keys).resumeButton->isVisible ());

    // Resume asks for the rest only; then extraction, import, installed.
    main ().setOverlay (nullptr);
    clickOn (*app->mainWindow, *display (keys).resumeButton);
    ASSERT_TRUE (waitForStatus (keys, Installed, 60000));
    const auto requests = downloadsOf (keys);
    // Exactly two requests: the first asks for the whole package, the second for the rest. If two
    // pieces of 512 KiB were kept, for example, its header would read "bytes=1048576-".
    ASSERT_EQ (requests.size (), 2u);
    EXPECT_FALSE (requests[0].findHeader ("Range").has_value ());
    EXPECT_EQ (requests[1].findHeader ("Range").value_or (""), "bytes=" + std::to_string (partial) + "-");

    // Quit while the second product downloads.
    const auto& drumsPackage = product (drums).packages.front ();
    standin::StandInService::Fault slow;
    // At 32 KiB for each 100 ms, a package of about 2 MB takes some 6 seconds, which leaves ample
    // time to quit in the middle.
    slow.chunkSize = 32 * 1024;
    slow.chunkDelay = std::chrono::milliseconds (100);
    service->addFault (drumsPackage.serialRegistrationId, drumsPackage.soundbankId, slow);
    clickOn (*app->mainWindow, *display (drums).downloadButton);
    // Some bytes must be on disk before the quit, or there would be nothing to resume after it.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return partFile (drums).getSize () > 0; }, 30000));
    EXPECT_EQ (display (drums).status, Downloading);
    stopApp ();

    // A new start signs in with the stored keys; the broken-off product waits to be resumed.
    startApp ();
    app->initialise ({});
    ASSERT_TRUE (pumpMessagesUntil ([&] { return layout () != nullptr; }, 30000));
    EXPECT_EQ (dynamic_cast<LoginView*> (main ().getContent ()), nullptr);
    EXPECT_EQ (display (keys).status, Installed);
    EXPECT_EQ (display (drums).status, Paused);
    // Gives an unwanted automatic restart time to show itself before the status is checked again.
    pumpMessagesFor (300);
    EXPECT_EQ (display (drums).status, Paused) << "nothing restarts by itself";
    // Measured now and not before the quit, when the running download could still have added to
    // the file.
    const auto drumsPartial = partFile (drums).getSize ();
    clickOn (*app->mainWindow, *display (drums).resumeButton);
    ASSERT_TRUE (waitForStatus (drums, Installed, 60000));
    // The last request is the resumed one; the list also holds the one cut short by the quit.
    EXPECT_EQ (downloadsOf (drums).back ().findHeader ("Range").value_or (""),
               "bytes=" + std::to_string (drumsPartial) + "-");
    stopApp ();

    // The player's view of the same library file.
    SonivoLibraryDatabase library ([] (SchemaUpdateJob& job) { job.run (nullptr); });
    library.reloadSoundbankList ();
    for (const auto id : {keys, drums})
    {
        const auto& p = product (id);
        const juce::String title (p.titles.front ());
        SCOPED_TRACE (title);
        auto* soundbank = library.findSoundbankByTitle (title);
        ASSERT_NE (soundbank, nullptr);
        EXPECT_TRUE (juce::File (soundbank->getFullPathName ()).isAChildOf (chosen));
        // An empty member list would let the loop below pass without opening a file.
        ASSERT_FALSE (p.members.front ().empty ());
        for (const auto& [path, bytes] : p.members.front ())
        {
            const auto opened = readAll (library.createInputStreamForUrl ("sonivo:" + title + "/" + juce::String (path)));
            EXPECT_EQ (opened, juce::MemoryBlock (bytes.data (), bytes.size ())) << path;
        }
    }
    // Both products are installed, so none of their work files may be left, at any depth.
    EXPECT_TRUE (chosen.getChildFile ("temp").findChildFiles (juce::File::findFiles, true).isEmpty ());

    // The log tells the road in order.
    const auto lines = logLines ();
    const auto keysId = juce::String (keysPackage.soundbankId);
    // Each search starts at the line the previous one found, so the hits follow the order of
    // events. The second "starting download" is looked for only after the failure, which keeps it
    // from matching the first. A missing line gives -1 and fails one of the comparisons below.
    const int started = findLine (lines, "[DownloadController] starting download (id: " + keysId);
    const int failed = findLine (lines, "[DownloadController] error downloading soundbank: ", started);
    const int restarted = findLine (lines, "[DownloadController] starting download (id: " + keysId, failed);
    const int extracting = findLine (lines, "[DownloadController] extracting soundbank package", restarted);
    const int extracted = findLine (lines, "[DownloadController] extracted ", extracting);
    const int done = findLine (lines, "[DownloadController] successfully downloaded (id: " + keysId, extracted);
    EXPECT_GE (started, 0);
    EXPECT_GT (failed, started);
    EXPECT_GT (restarted, failed);
    EXPECT_GT (extracting, restarted);
    EXPECT_GT (extracted, extracting);
    EXPECT_GT (done, extracted);

    // The password is written nowhere. The token, which "Stay logged in" must keep for the
    // next start, is only in the owner-only credentials file: not in the settings, the log,
    // the library or the soundbank folder.
    const auto credentials = home.getChildFile (".config/KestrovaDownloader/Kestrova Downloader.credentials");
    // Runs after the last App has stopped, so what it wrote on its way out is searched too. The
    // soundbank folder lies inside `home` and is covered as well.
    for (const auto& file : home.findChildFiles (juce::File::findFiles, true))
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        // Built with an explicit size, so that binary files are searched beyond their first zero
        // byte.
        const std::string content (static_cast<const char*> (bytes.getData ()), bytes.getSize ());
        EXPECT_EQ (content.find (account.password), std::string::npos) << file.getFullPathName ();
        // Only the token is allowed in the credentials file; the password check above applies to
        // that file too.
        if (file != credentials)
        {
            EXPECT_EQ (content.find (account.apiToken), std::string::npos) << file.getFullPathName ();
        }
    }
    struct stat info {};
    ASSERT_EQ (stat (credentials.getFullPathName ().toRawUTF8 (), &info), 0);
    // The mask removes the file type bits. What remains must be exactly read and write for the
    // owner, with nothing for group or others.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}
} // namespace kestrova::test
