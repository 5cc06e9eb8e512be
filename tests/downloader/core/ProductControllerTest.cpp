/*
 * Exercises the product list from login to uninstall against a scripted local server: sorting,
 * loading, images, licence prompts, statuses, download order, progress and removal. Most cases
 * publish products directly or load them through a login, then drive the controller and compare
 * its recorded events, log lines and files with exact expectations. Work that ends on another
 * thread or through a later message is awaited by pumping messages until a condition holds; checks
 * made without pumping also prove that the result came before the call returned. The last group
 * runs the image cache on its own.
 */
#include "downloader/core/AppDataFolder.h"
#include "downloader/core/PackageDownload.h"
#include "downloader/core/ProductImageCache.h"
#include "tests/downloader/core/ProductFixture.h"
#include "tests/support/MessagePump.h"

#include <algorithm>
#include <cmath>

using sonivo::test::pumpMessagesFor;
using sonivo::test::pumpMessagesUntil;

namespace kestrova::test
{
namespace
{
// Keeps the list's order, so a single comparison checks both which products are present and how
// they are sorted.
std::vector<long long> idsOf (const std::vector<UserProduct>& products)
{
    std::vector<long long> ids;
    for (const auto& p : products)
        ids.push_back (p.productId);
    return ids;
}
} // namespace

TEST (ProductSort, NewestFirstInModeOneAndByCodePointCaseSensitiveOtherwise)
{
    const std::vector<UserProduct> products = {
        ProductFixture::makeProduct (1, "Zeta", {}, {}, 100),
        ProductFixture::makeProduct (2, "beta", {}, {}, 300),
        ProductFixture::makeProduct (3, "Alpha", {}, {}, 200),
        ProductFixture::makeProduct (4, juce::String::fromUTF8 ("\xc3\x89tude"), {}, {}, 50),
    };
    // Newest first puts the dates in the order 300, 200, 100, 50, hence 2, 3, 1, 4. The row with
    // mode 7 pins the fallback: a value with no order of its own sorts by name.
    const struct
    {
        int mode;
        std::vector<long long> expected;
    } cases[] = {
        {byDateAdded, {2, 3, 1, 4}},
        // "A" < "Z" < "b" < "É" by code point; a case-blind order would put beta before Zeta.
        {byName, {3, 1, 2, 4}},
        {7, {3, 1, 2, 4}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        auto sorted = products;
        // std::sort requires a strict ordering, so compareProducts has to return false when both
        // products rank equally.
        std::sort (sorted.begin (), sorted.end (),
                   [&] (const UserProduct& a, const UserProduct& b)
                   { return compareProducts (a, b, c.mode); });
        EXPECT_EQ (idsOf (sorted), c.expected);
    }
}

TEST_F (ProductFixture, ALoginLoadsSortsAndPublishesTheListWithImagesFetchedOnce)
{
    const auto base = server->getBaseUrl ();
    // Each product covers one variation: the dates differ from the id order, product 2 has no
    // titles, and its image address contains a space.
    service->setProductsJson (
        R"({"meta":{"count":3},"data":[
        {"product_id": 1, "product_name": "Zeta", "registration_date": 100, "serial_registration_id": 7,
         "product_image_url": ")" +
        base + R"(/images/zeta.png",
         "soundbanks": [{"id": 61, "name": "Drums", "size_mb": 1}], "soundbank_properties": ["Drums"]},
        {"product_id": 2, "product_name": "beta", "registration_date": 300, "serial_registration_id": 7,
         "product_image_url": ")" +
        base + R"(/images/beta one.png", "soundbanks": [], "soundbank_properties": []},
        {"product_id": 3, "product_name": "Alpha", "registration_date": 200, "serial_registration_id": 7,
         "product_image_url": ")" +
        base + R"(/images/alpha.png",
         "soundbanks": [{"id": 62, "name": "Keys", "size_mb": 1}], "soundbank_properties": ["Keys"]}]})");

    loginAndLoad ();

    ASSERT_GE (recorder.progress.size (), 5u);
    EXPECT_EQ (recorder.progress.front (), 0.0f);
    EXPECT_FLOAT_EQ (recorder.progress[1], 0.1f);
    // Compares neighbours from the second report up to the last pair, so progress may stand still
    // but not fall. The step from 0 to 0.1 is covered by the two checks above.
    for (size_t i = 1; i + 1 < recorder.progress.size (); ++i)
        EXPECT_LE (recorder.progress[i], recorder.progress[i + 1]);
    EXPECT_EQ (recorder.progress.back (), 1.0f);
    // The update has to be the very last event, directly after the final progress, so a listener
    // that reacts to it finds the load finished.
    EXPECT_EQ (recorder.events[recorder.events.size () - 1], "updated");
    EXPECT_EQ (recorder.events[recorder.events.size () - 2], "progress 1");

    // No sort mode has been set in this test so far, and the list comes out by registration date:
    // 300, 200, 100.
    EXPECT_EQ (idsOf (app->products), (std::vector<long long>{2, 3, 1}));
    for (const auto& product : app->products)
    {
        SCOPED_TRACE (product.productId);
        // Size and pixel colour show that the served picture was really decoded; a mere validity
        // check would pass for any image.
        EXPECT_EQ (product.image.getWidth (), 4);
        EXPECT_EQ (product.image.getPixelAt (1, 1), juce::Colours::orange);
    }
    const auto warning = "[ProductController] WARNING: Product has no sound bank titles configured "
                         "(id: 2, name: beta)";
    // Products 1 and 3 have titles, so the warning for product 2 is the only one to expect from
    // this load.
    EXPECT_EQ (countLog (warning), 1);

    EXPECT_EQ (imageRequests (), 3);
    for (long long id : {1, 2, 3})
        EXPECT_TRUE (
            getAppDataFolder ().getChildFile ("images/product" + juce::String (id)).existsAsFile ())
            << id;
    for (const auto& request : server->getRequests ())
    {
        if (!juce::String (request.getPath ()).startsWith ("/images/"))
            continue;
        // The images come from the same server as the API here, so credentials attached by habit
        // would show up in these requests.
        EXPECT_FALSE (request.findHeader ("M-Api-Key").has_value ());
        EXPECT_FALSE (request.findHeader ("M-Api-Token").has_value ());
        EXPECT_NE (request.getPath (), "/images/beta one.png");
    }
    // The list is held in a local because begin and end must belong to the same container. The
    // search looks at the raw target, where the space has to appear escaped as %20.
    const auto requests = server->getRequests ();
    EXPECT_TRUE (std::any_of (requests.begin (), requests.end (),
                              [] (auto& r) { return r.target == "/images/beta%20one.png"; }));

    reload ();
    EXPECT_EQ (imageRequests (), 3) << "cached images are never fetched again";
    EXPECT_EQ (countLog (warning), 2) << "warned once per load";
    EXPECT_TRUE (app->products.front ().image.isValid ());

    // Changing the mode is followed by an explicit sort of the list already loaded. Capitals
    // precede small letters, so the result is Alpha, Zeta, beta.
    app->productSortMode = byName;
    controller ().sortProducts ();
    EXPECT_EQ (idsOf (app->products), (std::vector<long long>{3, 1, 2}));
}

TEST_F (ProductFixture, AFailedLoadKeepsTheListAndItsImagesAndLogsTheUserOut)
{
    const auto goodList = R"({"meta":{"count":1},"data":[
        {"product_id": 1, "product_name": "Zeta", "serial_registration_id": 7,
         "product_image_url": ")" + server->getBaseUrl () + R"(/images/zeta.png",
         "soundbanks": [], "soundbank_properties": ["Drums"]}]})";

    standin::ScriptedReply unreadable;
    // The id is 2^64 + 11, which fits no 64-bit integer. A reader that wrapped it round would see
    // 11 and accept the answer, so this case tells a refusal from a silent overflow.
    unreadable.body = R"({"data":[{"product_id": 1, "soundbanks": [{"id": 18446744073709551627}]}]})";
    const struct
    {
        const char* name;
        standin::ScriptedReply reply;
        juce::String failure;
    } cases[] = {
        { "a server error", standin::StandInService::makeErrorReply (500, "Internal Server Error", "boom"),
          "failed boom" },
        { "an answer that its model refuses", unreadable,
          "failed The server's answer could not be read (P02)" },
    };

    // Each round logs in again, because the failure in the round before it ended in a logout.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        service->setProductsJson (goodList);
        loginAndLoad ();
        ASSERT_EQ (app->products.size (), 1u);
        ASSERT_EQ (app->products.front ().productName, "Zeta");
        // Set to true first, since otherwise the check for false at the end would also pass
        // without any reset.
        app->settings->userSettings->setValue (SettingsKeys::wasSoundbankLicenseAgreementAccepted,
                                               true);

        // Scripted only after the good list has loaded, so that the login succeeds and the reload
        // is what meets the failure.
        server->scriptOnce ("GET", "/rest/downloader/1.0/products", c.reply);
        const auto before = recorder.events.size ();
        reload ();

        // Exactly three events: progress jumps from 0 to 1 and the failure follows. An extra
        // entry, such as an update, would break the count.
        ASSERT_EQ (recorder.events.size (), before + 3);
        EXPECT_EQ (recorder.events[before], "progress 0");
        EXPECT_EQ (recorder.events[before + 1], "progress 1");
        EXPECT_EQ (recorder.events[before + 2], c.failure) << "the facade's text, as it came";
        ASSERT_EQ (app->products.size (), 1u);
        EXPECT_EQ (app->products.front ().productName, "Zeta");
        // The refused answer names a soundbank for product 1 and the good list names none, so a
        // count of zero shows that nothing of the bad answer was merged in.
        EXPECT_EQ (app->products.front ().soundBankPackages.size (), 0u);
        EXPECT_TRUE (app->products.front ().image.isValid ());
        EXPECT_FALSE (app->settings->userSettings->getBoolValue (
            SettingsKeys::wasSoundbankLicenseAgreementAccepted))
            << "the failure reaches the login controller, whose logout resets the agreement";
    }
}

TEST_F (ProductFixture, TheLicenceIsAskedUntilAcceptedAndAgainAfterEveryLogout)
{
    app->publishProducts ({makeProduct (1, "Drums", {"Drums"}, {{61, "Drums", 1}})});
    // Reads the stored setting anew on each call, so it follows both the acceptance and the later
    // reset by the logout.
    auto accepted = [&]
    {
        return app->settings->userSettings->getBoolValue (
            SettingsKeys::wasSoundbankLicenseAgreementAccepted);
    };
    auto& downloads = *app->downloadController;

    // The agreement has not been accepted yet, so the request only opens the window and the
    // download hangs on the decision made through it.
    controller ().downloadSoundBanksForProduct (1);
    ASSERT_EQ (window->shown, 1);
    window->decide (false);
    EXPECT_FALSE (accepted ());
    EXPECT_EQ (downloads.getDownloadState (61), DownloadController::None)
        << "declined: nothing queued";

    // The callback stores the answer it is given, so ran turns true only when the callback is
    // called with an acceptance.
    bool ran = false;
    app->licenseAgreementController->obtainSoundbankLicenseAgreementAcceptance ([&] (bool a)
                                                                                { ran = a; });
    ASSERT_EQ (window->shown, 2) << "asked again after a refusal";
    window->decide (true);
    EXPECT_TRUE (ran);
    EXPECT_TRUE (accepted ());
    EXPECT_EQ (countLog ("[LicenseAgreementController] Soundbank license agreement was accepted."),
               1);

    // Cleared so that the earlier answer cannot satisfy the next check. No decision is made this
    // time: the stored acceptance has to answer by itself, and the window count stays at 2.
    ran = false;
    app->licenseAgreementController->obtainSoundbankLicenseAgreementAcceptance ([&] (bool a)
                                                                                { ran = a; });
    EXPECT_TRUE (ran) << "an acceptance answers before the call returns";
    EXPECT_EQ (window->shown, 2);

    app->loginController->logout ();
    // The reset may arrive through a later message, so it is awaited. Asking for a download sooner
    // could still find the old acceptance and skip the window.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !accepted (); }, 20000));
    controller ().downloadSoundBanksForAllProducts ();
    EXPECT_EQ (window->shown, 3);
    window->decide (false);
    EXPECT_EQ (downloads.getDownloadState (61), DownloadController::None);
    // Product 1 was requested twice, alone and with all products, and declined both times. A count
    // of zero shows that neither request got past the agreement.
    EXPECT_EQ (
        countLog ("[ProductController] Downloading soundbanks for product (id: 1, name: Drums)..."),
        0);
}

TEST_F (ProductFixture, StatusesFollowQueuePartialFilesDownloadsAndTheLibrary)
{
    app->publishProducts ({makeProduct (1, "Drums", {" Drums "}, {{61, "Drums", 1}}),
                           makeProduct (2, "Keys", {"Keys"}, {{62, "Keys", 1}}),
                           makeProduct (3, "No titles", {}, {{63, "Other", 1}})});
    auto& downloads = *app->downloadController;
    // A product without titles and an id that is not in the list both read as Missing rather than
    // raising an error.
    EXPECT_EQ (controller ().getProductStatus (1), Missing);
    EXPECT_EQ (controller ().getProductStatus (3), Missing);
    EXPECT_EQ (controller ().getProductStatus (99), Missing);

    // A partial file makes product 2 paused.
    const auto [part, size] = getDownloadWorkFiles ({62, "Keys", 1}, soundbankFolder);
    ASSERT_TRUE (part.getParentDirectory ().createDirectory ());
    ASSERT_TRUE (part.replaceWithText ("half"));
    ASSERT_TRUE (size.replaceWithText ("100"));
    // This is the first time the status of product 2 is asked for, so no cached value stands in
    // the way and no notification is needed.
    EXPECT_EQ (controller ().getProductStatus (2), Paused);

    // The drums archive arrives (title matched after trimming); the status stays cached until told.
    ASSERT_TRUE (soundbankFolder.getChildFile ("Drums.sonivo")
                     .replaceWithData (drumsArchive.getData (), drumsArchive.getSize ()));
    downloads.soundbankFolderChanged ();
    EXPECT_EQ (controller ().getProductStatus (1), Missing);
    // The notification is what drops the cached Missing; the folder change before it refreshed
    // only the download side.
    controller ().notifyProductStatusChanged (1);
    EXPECT_EQ (controller ().getProductStatus (1), NotImported);

    // While the import runs the status is 4, then 7.
    const auto file = downloads.getDownloadedSoundbanks ().at ("Drums");
    app->importController->importSoundbankIntoDatabase (file);
    // Importing is checked before any messages are pumped. Each later change of state again needs
    // its own notification before the status is read.
    controller ().notifyProductStatusChanged (1);
    EXPECT_EQ (controller ().getProductStatus (1), Importing);
    ASSERT_TRUE (
        pumpMessagesUntil ([&] { return !app->importController->isImporting (file); }, 20000));
    controller ().notifyProductStatusChanged (1);
    EXPECT_EQ (controller ().getProductStatus (1), Installed);

    // Queued and downloading: the thread works on 62 (slowly) while 61's product waits.
    part.deleteFile ();
    size.deleteFile ();
    controller ().notifyProductStatusChanged (2);
    server->scriptOnce ("GET", "/rest/downloader/1.0/download/7/62",
                        [&]
                        {
                            standin::ScriptedReply r;
                            r.contentType = "application/octet-stream";
                            // 200000 bytes in chunks of 1000 make 200 chunks; with 20 ms between
                            // them the transfer takes about four seconds, long enough to observe
                            // Downloading and Queued side by side.
                            r.body = std::string (200000, 'x');
                            r.chunkSize = 1000;
                            r.chunkDelay = std::chrono::milliseconds (20);
                            return r;
                        }());
    downloads.queueDownloads ({62});
    ASSERT_TRUE (pumpMessagesUntil (
        [&] { return downloads.getDownloadState (62) == DownloadController::Downloading; }, 20000));
    // Published again because product 4 and its package 64 are not part of the first list.
    app->publishProducts ({makeProduct (2, "Keys", {"Keys"}, {{62, "Keys", 1}}),
                           makeProduct (4, "Later", {"Later"}, {{64, "Later", 1}})});
    downloads.appendDownloads ({64});
    controller ().notifyProductStatusChanged (2);
    controller ().notifyProductStatusChanged (4);
    EXPECT_EQ (controller ().getProductStatus (2), Downloading);
    EXPECT_EQ (controller ().getProductStatus (4), Queued);
    // Empties the queue so that the waiting package 64 is not fetched while the test ends.
    downloads.clearQueue ();
}

TEST_F (ProductFixture, ADownloadQueuesOnlyWhatIsMissingAndAPackageOfAProductWithoutTitlesFails)
{
    // Product 5 has no titles and comes first, so the shared package 63 belongs to it.
    app->publishProducts ({makeProduct (5, "Bare", {}, {{63, "Shared", 1}}),
                           makeProduct (6, "User", {"Shared"}, {{63, "Shared", 1}})});
    std::vector<std::pair<long long, DownloadResult>> finished;
    struct Finished : DownloadController::Listener
    {
        std::vector<std::pair<long long, DownloadResult>>* out;
        void downloadFinished (long long id, std::vector<juce::File>, DownloadResult r) override
        {
            out->push_back ({id, r});
        }
    } listener;
    // The listener writes into the vector through this pointer, so it has to be set before the
    // listener is registered.
    listener.out = &finished;
    app->downloadController->addListener (&listener);
    // Accepted in advance, so the requests below go straight to the download without a window.
    app->settings->userSettings->setValue (SettingsKeys::wasSoundbankLicenseAgreementAccepted,
                                           true);

    controller ().downloadSoundBanksForProduct (5);
    EXPECT_TRUE (finished.empty ()) << "a product without titles counts as downloaded";

    // Product 6 lacks its title Shared, so package 63 is requested. Looking up the package's
    // product finds product 5 first, and that one has no titles to name the result by.
    controller ().downloadSoundBanksForProduct (6);
    // No messages are pumped in between, so the failure has to be reported before the request
    // returns, and just once.
    ASSERT_EQ (finished.size (), 1u);
    EXPECT_EQ (finished[0].first, 63);
    EXPECT_EQ (finished[0].second.kind, DownloadResult::internalError);
    EXPECT_EQ (finished[0].second.error, "Product has no sound bank titles configured");
    EXPECT_EQ (countLog ("[DownloadController] ERROR: Cannot download sound bank package for "
                         "product that has no "
                         "sound bank titles configured (id: 5, name: Bare)"),
               1);
    // The failed package leaves no trace in the queue, so it can be requested again.
    EXPECT_EQ (app->downloadController->getDownloadState (63), DownloadController::None);
    // The listener lives on this function's stack and must be removed before it goes out of scope.
    app->downloadController->removeListener (&listener);
}

TEST_F (ProductFixture, ADownloadJoinsTheTailWhileTheThreadRuns)
{
    app->publishProducts (
        {makeProduct (1, "Drums", {"Drums"}, {{61, "Drums", 1}}),
         makeProduct (2, "Keys", {"Keys"}, {{62, "Keys", 1}}),
         makeProduct (3, "Later", {"Later"}, {{63, "Later", 1}, {64, "More", 1}})});
    app->settings->userSettings->setValue (SettingsKeys::wasSoundbankLicenseAgreementAccepted,
                                           true);
    auto& downloads = *app->downloadController;
    // Sent in 200 chunks with 20 ms between them, about four seconds in all, so package 62 is
    // still running while the other two requests are made.
    standin::ScriptedReply slow;
    slow.contentType = "application/octet-stream";
    slow.body = std::string (200000, 'x');
    slow.chunkSize = 1000;
    slow.chunkDelay = std::chrono::milliseconds (20);
    server->scriptOnce ("GET", "/rest/downloader/1.0/download/7/62", slow);

    controller ().downloadSoundBanksForProduct (2);
    // The later requests must meet a running download; made any earlier, they could find package
    // 62 still waiting in the queue.
    ASSERT_TRUE (pumpMessagesUntil (
        [&] { return downloads.getDownloadState (62) == DownloadController::Downloading; }, 20000));
    controller ().downloadSoundBanksForProduct (3);
    controller ().downloadSoundBanksForProduct (1);
    {
        // The download thread uses the queue and the current id as well, so both are read under
        // its lock. The braces release the lock before clearQueue is called.
        const juce::ScopedLock guard (downloads.queueLock);
        EXPECT_EQ (downloads.thread.currentPackageId, 62) << "the running download goes on";
        // The requests came for product 3, then product 1. The packages of one product stay
        // together in their own order, and 61 goes behind them although its id is lower.
        EXPECT_EQ (
            std::vector<long long> (downloads.thread.queue.begin (), downloads.thread.queue.end ()),
            (std::vector<long long>{63, 64, 61}));
    }
    downloads.clearQueue ();
}

TEST_F (ProductFixture, CombinedProgressWeighsPackagesBySizeAndEquallyWhenTheSizesSayNothing)
{
    app->publishProducts ({makeProduct (1, "Sized", {"A"}, {{71, "A", 3}, {72, "B", 1}}),
                           makeProduct (2, "Unsized", {"C"}, {{73, "C", 0}, {74, "D", 0}}),
                           makeProduct (3, "Empty", {"E"}, {})});
    // Sizes 3 and 1 give package 71 a weight of 3/4, so half of it is 0.375, and package 72 a
    // weight of 1/4. With both sizes 0 each package weighs 1/2, so half of one is 0.25.
    const struct
    {
        long long package, product;
        float progress, expected;
    } cases[] = {
        {71, 1, 0.5f, 0.375f},
        {72, 1, 1.0f, 0.25f},
        {73, 2, 0.5f, 0.25f},
        {74, 2, 1.0f, 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.package);
        // Each report stands alone: a finished 72 yields 0.25, without the 0.375 reported for 71
        // just before. Package 71 is no longer running by then in this table, yet it adds nothing.
        controller ().downloadProgress (c.package, c.progress, 2.0f, false);
        ASSERT_FALSE (recorder.productProgress[c.product].empty ());
        const auto reported = recorder.productProgress[c.product].back ();
        // A total size of 0 used as a divisor would give NaN, which is what the two unsized rows
        // guard against.
        EXPECT_FALSE (std::isnan (reported));
        EXPECT_FLOAT_EQ (reported, c.expected);
    }
}

TEST_F (ProductFixture, ADownloadedProductImportsItselfAndUninstallsToMissing)
{
    service->setProductsJson (R"({"meta":{"count":1},"data":[
        {"product_id": 1, "product_name": "Drums", "serial_registration_id": 7,
         "soundbanks": [{"id": 61, "name": "Drums", "size_mb": 1}], "soundbank_properties": ["Drums"]}]})");
    loginAndLoad ();
    app->settings->userSettings->setValue (SettingsKeys::wasSoundbankLicenseAgreementAccepted,
                                           true);

    // Collects the status seen at each notification. Importing is short-lived, so looking only
    // from the waiting loop could miss it.
    std::vector<int> statuses;
    recorder.onStatusChanged = [&] (long long id)
    { statuses.push_back (controller ().getProductStatus (id)); };
    // This one request has to lead through download and import to Installed; the test itself never
    // starts the import.
    controller ().downloadSoundBanksForProduct (1);
    ASSERT_TRUE (pumpMessagesUntil (
        [&] { return !statuses.empty () && statuses.back () == Installed; }, 30000));
    EXPECT_NE (std::find (statuses.begin (), statuses.end (), Importing), statuses.end ())
        << "passes 4 on the way";
    EXPECT_EQ (
        countLog ("[ProductController] Importing soundbanks for product (id: 1, name: Drums)..."),
        1);
    const auto titles = listLibraryTitles ();
    ASSERT_EQ (titles.size (), 1);
    EXPECT_TRUE (titles[0].startsWith ("Drums ("));

    // Everything downloaded: a second request does nothing.
    controller ().downloadSoundBanksForProduct (1);
    EXPECT_EQ (
        countLog ("[ProductController] Downloading soundbanks for product (id: 1, name: Drums)..."),
        1);

    // Looked up before the uninstall, because the entry is needed to know which file should
    // disappear.
    const auto archive = app->downloadController->getDownloadedSoundbanks ().at ("Drums");
    const auto before = recorder.events.size ();
    controller ().uninstallSoundBanksForProduct (1);
    // indexOf compares whole strings, so this matches only when nothing follows the space, that
    // is, when the uninstall ended without an error text. The search starts at the remembered
    // index to ignore older events.
    ASSERT_TRUE (pumpMessagesUntil (
        [&] { return recorder.events.indexOf ("uninstallFinished 1 ", false, before) >= 0; },
        20000));
    EXPECT_EQ (recorder.events[before], "uninstallStarted 1");
    EXPECT_FALSE (archive.exists ());
    EXPECT_EQ (countSoundbankRows ("Drums"), 0);
    EXPECT_EQ (controller ().getProductStatus (1), Missing);
    EXPECT_EQ (app->downloadController->getDownloadState (61), DownloadController::None);
}

TEST_F (ProductFixture, FilesThatCannotBeDeletedAreListedOneLineEachWhileTheRowsGo)
{
    app->publishProducts (
        {makeProduct (1, "Both", {"Drums", "Keys"}, {{61, "Drums", 1}, {62, "Keys", 1}})});
    const auto drums = soundbankFolder.getChildFile ("Drums.sonivo");
    const auto keys = soundbankFolder.getChildFile ("Keys.sonivo");
    ASSERT_TRUE (drums.replaceWithData (drumsArchive.getData (), drumsArchive.getSize ()));
    ASSERT_TRUE (keys.replaceWithData (keysArchive.getData (), keysArchive.getSize ()));
    app->downloadController->soundbankFolderChanged ();
    app->importController->importSoundbankIntoDatabase (drums);
    app->importController->importSoundbankIntoDatabase (keys);
    // Waits for the library rows of both archives and for the end of the import started last, so
    // no import is still using the files when they are replaced below.
    ASSERT_TRUE (pumpMessagesUntil (
        [&]
        {
            return countSoundbankRows ("Drums") == 1 && countSoundbankRows ("Keys") == 1 &&
                   !app->importController->isImporting (keys);
        },
        20000));

    // Each archive turns into a folder with content, which a file deletion cannot remove.
    for (const auto& file : {drums, keys})
    {
        ASSERT_TRUE (file.deleteFile ());
        // create also makes missing parent folders, so the archive's name comes back as a folder
        // with one file in it.
        ASSERT_TRUE (file.getChildFile ("inside").create ().wasOk ());
    }
    const auto before = recorder.events.size ();
    controller ().uninstallSoundBanksForProduct (1);
    // Index before holds the start and before + 1 the end, so the size has to exceed before + 1
    // before the end can be read.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return recorder.events.size () > before + 1; }, 20000));
    // One line for each file, in the order of the product's titles, joined by a line break with
    // none after the last.
    EXPECT_EQ (recorder.events[before + 1],
               "uninstallFinished 1 " + drums.getFullPathName () + ": Could not delete file.\n" +
                   keys.getFullPathName () + ": Could not delete file.");
    // A file that stays behind does not hold back the library: both rows are removed all the same.
    EXPECT_EQ (countSoundbankRows ("Drums"), 0);
    EXPECT_EQ (countSoundbankRows ("Keys"), 0);
}

TEST_F (ProductFixture, UninstallingAnUnknownProductEndsTheWaitWithAnError)
{
    controller ().uninstallSoundBanksForProduct (42);
    // Nothing is pumped here, so the start and the end are reported within the call even though
    // there is no such product.
    ASSERT_EQ (recorder.events.size (), 3);
    EXPECT_EQ (recorder.events[0], "uninstallStarted 42");
    EXPECT_TRUE (recorder.events[1].startsWith ("uninstallFinished 42 "));
    // The length check demands some text after the id, since an empty one would read as a
    // successful uninstall.
    EXPECT_GT (recorder.events[1].length (), juce::String ("uninstallFinished 42 ").length ());
    EXPECT_EQ (countLog ("[ProductController] Error uninstalling soundbanks of product (id: 42): "
                         "could not find product in model"),
               1);
}

//==============================================================================
class ImageCache : public ProductFixture
{
protected:
    // Hands out products without images. The tests call it again before a further run, because
    // updateProductImages puts the images into the products it is given.
    std::vector<UserProduct> threeProducts ()
    {
        const auto base = juce::String (server->getBaseUrl ());
        auto a = makeProduct (1, "One", {}, {});
        auto b = makeProduct (2, "Two", {}, {});
        auto c = makeProduct (3, "Three", {}, {});
        a.imageUrl = juce::URL (base + "/images/one.png");
        b.imageUrl = juce::URL (base + "/images/two.png");
        c.imageUrl = juce::URL (base + "/images/three.png");
        return {a, b, c};
    }
    juce::File cacheFolder () const { return home.getChildFile ("cache"); }
};

TEST_F (ImageCache, AFailedFetchStopsTheStepForTheRemainingProducts)
{
    ProductImageCache cache (cacheFolder (), *app->api);
    ASSERT_TRUE (cacheFolder ().createDirectory ());
    // Product 3 gets a ready cache file, so its missing image later proves that the step stopped,
    // not merely that a fetch failed.
    ASSERT_TRUE (cache.getCacheFile (3).replaceWithData (imagePng.data (), imagePng.size ()));
    setImageReply ("/images/two.png",
                   standin::StandInService::makeErrorReply (404, "Not Found", "no"));

    auto products = threeProducts ();
    std::vector<float> progress;
    cache.updateProductImages (
        products, [] { return false; }, [&] (float p) { progress.push_back (p); });

    EXPECT_TRUE (products[0].image.isValid ());
    EXPECT_TRUE (products[1].image.isNull ());
    EXPECT_TRUE (products[2].image.isNull ()) << "no image after the stop, even from a cache file";
    // Product 1 succeeds and product 2 fails, and the single report of 0 is all the progress that
    // a stop at the second of three products leaves.
    EXPECT_EQ (progress, std::vector<float>{0.0f});
    // One request for product 1 and one for the 404 of product 2; its error body must not end up
    // as a cache file.
    EXPECT_EQ (imageRequests (), 2);
    EXPECT_FALSE (cache.getCacheFile (2).exists ());
    EXPECT_EQ (
        countLog ("[ProductImageCache] Could not download product image (status code: 404)."), 1);
    EXPECT_EQ (countLog ("[ProductImageCache] Won't downloading images for other products."), 1);
}

TEST_F (ImageCache, NothingIsReadOrFetchedWhenAskedToExitFirst)
{
    ProductImageCache cache (cacheFolder (), *app->api);
    auto products = threeProducts ();
    int progressCalls = 0;
    // The exit question already answers yes at the first product, so it has to be asked before the
    // cache, the network and the progress callback are touched.
    cache.updateProductImages (
        products, [] { return true; }, [&] (float) { ++progressCalls; });
    EXPECT_EQ (imageRequests (), 0);
    EXPECT_EQ (progressCalls, 0);
    EXPECT_TRUE (products[0].image.isNull ());
}

TEST_F (ImageCache, ABrokenOrOversizedTransferLeavesNoFileAndNoOtherAddressIsFetched)
{
    ProductImageCache cache (cacheFolder (), *app->api);
    standin::ScriptedReply broken;
    broken.contentType = "image/png";
    // The reply announces the picture plus 5000 bytes, but the connection closes after 1000, so
    // the transfer ends short.
    broken.body = imagePng + std::string (5000, 'x');
    broken.chunkSize = 500;
    broken.closeAfterBodyBytes = 1000;
    setImageReply ("/images/one.png", broken);

    auto products = threeProducts ();
    // A broken transfer surfaces as an exception, unlike the 404 above, which is only logged. The
    // empty progress function shows that the callback is optional.
    EXPECT_ANY_THROW (cache.updateProductImages (products, [] { return false; }, {}));
    EXPECT_FALSE (cache.getCacheFile (1).exists ()) << "the next load fetches again";

    standin::ScriptedReply huge;
    huge.contentType = "image/png";
    // One byte over the limit, the smallest size that has to be refused. This ends the step
    // without an exception, and product 2 stays without an image.
    huge.body = std::string (ProductImageCache::maxImageBytes + 1, 'x');
    setImageReply ("/images/one.png", huge);
    products = threeProducts ();
    cache.updateProductImages (products, [] { return false; }, {});
    EXPECT_FALSE (cache.getCacheFile (1).exists ());
    EXPECT_TRUE (products[1].image.isNull ());

    // Products 2 and 3 still have ordinary addresses and no cache files. An unchanged request
    // count therefore shows that the file address was refused and also ended the step for them.
    const auto requests = imageRequests ();
    products = threeProducts ();
    products[0].imageUrl = juce::URL ("file:///etc/passwd");
    cache.updateProductImages (products, [] { return false; }, {});
    EXPECT_EQ (imageRequests (), requests);
    EXPECT_FALSE (cache.getCacheFile (1).exists ());
}
} // namespace kestrova::test
