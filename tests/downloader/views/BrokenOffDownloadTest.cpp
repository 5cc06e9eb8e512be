// A download that breaks off, in the real window over the stand-in of the shop: the row must
// leave "Downloading" as soon as the failure is told, and its own buttons must carry the product
// on from the bytes it kept, without starting any other product.

#include "downloader/core/AppSettings.h"
#include "downloader/core/PackageDownload.h"
#include "downloader/views/MessageOverlay.h"
#include "tests/downloader/standin/DemoCatalogue.h"
#include "tests/downloader/views/ProductWindowFixture.h"
#include "tests/support/MessagePump.h"

namespace kestrova::test
{
namespace
{
using sonivo::test::pumpMessagesFor;
using sonivo::test::pumpMessagesUntil;
using Status = ProductStatus;

/** The product window over the demo shop's packages, signed in with the demo account's keys
    and with the licence agreement accepted, so that a row's button downloads at once. The
    third product was broken off in an earlier run: its first 100000 bytes are in "temp". */
class BrokenOffDownload : public ProductWindow
{
protected:
    void SetUp () override
    {
        ProductWindow::SetUp ();
        // Packages of about 2 MB, sent in pieces, so that a transfer can break off midway.
        catalogue = standin::DemoCatalogue::make (12.0);
        catalogue.install (*server, *service);
        const auto account = service->getAccount ();
        app->api->setApiKeys ({juce::String (account.apiKey), juce::String (account.apiToken)});
        app->settings->userSettings->setValue (SettingsKeys::wasSoundbankLicenseAgreementAccepted,
                                               true);

        std::vector<UserProduct> list;
        for (const auto& p : catalogue.products)
        {
            UserProduct product;
            product.productId = p.productId;
            product.productName = juce::String (p.name);
            product.serialRegistrationId = p.serialRegistrationId;
            product.dateAdded = p.dateAdded;
            for (size_t i = 0; i < p.packages.size (); ++i)
            {
                product.soundBankPackages.push_back (
                    {p.packages[i].soundbankId, juce::String (p.titles[i]), 2});
                product.soundBankTitles.push_back (juce::String (p.titles[i]));
            }
            list.push_back (product);
        }

        const auto& other = catalogue.products.at (2);
        const auto [part, size] = getDownloadWorkFiles (
            {other.packages.front ().soundbankId, juce::String (other.titles.front ()), 2},
            soundbankFolder);
        ASSERT_TRUE (part.getParentDirectory ().createDirectory ());
        ASSERT_TRUE (part.replaceWithData (other.packages.front ().content.data (), 100000));
        ASSERT_TRUE (size.replaceWithText (
            juce::String ((juce::int64)other.packages.front ().content.size ())));
        showLayout (list);
    }

    const standin::DemoCatalogue::Product& product (size_t index)
    {
        return catalogue.products.at (index);
    }
    ProductTableComponents::Row::StatusDisplay& display (long long productId)
    {
        return rowOf (productId)->statusDisplay;
    }
    juce::File partFile (const standin::DemoCatalogue::Product& p)
    {
        const UserProduct::SoundBankPackage package{p.packages.front ().soundbankId,
                                                    juce::String (p.titles.front ()), 2};
        return getDownloadWorkFiles (package, soundbankFolder).first;
    }
    /** The requests for the product's first package, in order. */
    std::vector<standin::RecordedRequest> downloadsOf (const standin::DemoCatalogue::Product& p)
    {
        const auto& package = p.packages.front ();
        const auto path = "/rest/downloader/1.0/download/" +
                          std::to_string (package.serialRegistrationId) + "/" +
                          std::to_string (package.soundbankId);
        std::vector<standin::RecordedRequest> found;
        for (auto& request : server->getRequests ())
            if (request.getPath () == path)
                found.push_back (request);
        return found;
    }
    bool isIdle ()
    {
        const juce::ScopedLock guard (app->downloadController->queueLock);
        return !app->downloadController->thread.isWorking ();
    }
    /** The row shows the paused product: bar with its share, resume button, nothing else. */
    void expectPausedRow (long long productId)
    {
        auto& shown = display (productId);
        EXPECT_EQ (shown.status, Status::Paused);
        EXPECT_EQ (shown.statusLabel.getText (), "Paused");
        EXPECT_TRUE (shown.resumeButton->isVisible ());
        EXPECT_FALSE (shown.pauseButton->isVisible ());
        EXPECT_FALSE (shown.downloadNowButton->isVisible ());
        EXPECT_FALSE (shown.speedLabel.isVisible ());
        const auto barText = shown.progressBar->getButtonText ();
        EXPECT_TRUE (barText.endsWith ("%")) << barText;
        EXPECT_GT (barText.getFloatValue (), 0.0f) << barText;
        EXPECT_LT (barText.getFloatValue (), 100.0f) << barText;
    }

    standin::DemoCatalogue catalogue;
};

TEST_F (BrokenOffDownload, TheRowOfABrokenOffProductIsPausedAndItsOwnButtonsCarryItOn)
{
    const auto& keys = product (1);
    const auto& other = product (2);
    const auto& keysPackage = keys.packages.front ();
    ASSERT_GT (keysPackage.content.size (), 1500000u);

    // The product broken off earlier must stay paused throughout.
    const auto otherPart = partFile (other);
    ASSERT_EQ (display (other.productId).status, Status::Paused);

    // The service breaks the transfer off in the middle of the body.
    standin::StandInService::Fault drop;
    drop.dropAfterBodyBytes = 1200000;
    service->addFault (keysPackage.serialRegistrationId, keysPackage.soundbankId, drop);
    clickOn (*app->mainWindow, *display (keys.productId).downloadButton);

    // The failure is told, and by then the row has left "Downloading" for good.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return message () != nullptr; }, 30000));
    EXPECT_EQ (message ()->messageLabel.getText (),
               "The connection to the server broke off during the download (D11)");
    expectPausedRow (keys.productId);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return isIdle (); }, 10000));
    pumpMessagesFor (100);
    expectPausedRow (keys.productId);
    const auto kept = partFile (keys).getSize ();
    EXPECT_GT (kept, 0);
    EXPECT_LT (kept, (juce::int64)keysPackage.content.size ());

    // Its menu offers no uninstall of a product that is not there.
    clickOn (*app->mainWindow, message ()->okButton);
    ASSERT_EQ (message (), nullptr);
    clickOn (*app->mainWindow, *rowOf (keys.productId)->actionsButton);
    auto entries = popupEntries ();
    ASSERT_EQ (entries.size (), 2u);
    EXPECT_EQ (entries[1]->getButtonText (), "Uninstall");
    EXPECT_FALSE (entries[1]->isEnabled ());
    main ().dismissPopup ();

    // Resume, slowly this time, and pause it with the row's pause button.
    standin::StandInService::Fault slow;
    slow.chunkSize = 16 * 1024;
    slow.chunkDelay = std::chrono::milliseconds (50);
    service->addFault (keysPackage.serialRegistrationId, keysPackage.soundbankId, slow);
    clickOn (*app->mainWindow, *display (keys.productId).resumeButton);
    ASSERT_TRUE (pumpMessagesUntil (
        [&] { return display (keys.productId).status == Status::Downloading; }, 10000));
    EXPECT_TRUE (display (keys.productId).pauseButton->isVisible ());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return partFile (keys).getSize () > kept; }, 10000));
    clickOn (*app->mainWindow, *display (keys.productId).pauseButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return isIdle (); }, 10000));
    pumpMessagesFor (100);
    expectPausedRow (keys.productId);
    EXPECT_EQ (message (), nullptr) << "a pause is no failure";

    // The resume button carries on from the kept bytes to the installed product.
    const auto keptAfterPause = partFile (keys).getSize ();
    EXPECT_GT (keptAfterPause, kept);
    clickOn (*app->mainWindow, *display (keys.productId).resumeButton);
    ASSERT_TRUE (pumpMessagesUntil (
        [&] { return display (keys.productId).status == Status::Installed; }, 60000));

    const auto requests = downloadsOf (keys);
    ASSERT_EQ (requests.size (), 3u);
    EXPECT_FALSE (requests[0].findHeader ("Range").has_value ());
    EXPECT_EQ (requests[1].findHeader ("Range").value_or (""),
               "bytes=" + std::to_string (kept) + "-");
    EXPECT_EQ (requests[2].findHeader ("Range").value_or (""),
               "bytes=" + std::to_string (keptAfterPause) + "-");

    // Nothing else was started: the other product is still paused and was never asked for.
    EXPECT_TRUE (downloadsOf (other).empty ());
    EXPECT_EQ (display (other.productId).status, Status::Paused);
    EXPECT_EQ (otherPart.getSize (), 100000);
}
} // namespace
} // namespace kestrova::test
