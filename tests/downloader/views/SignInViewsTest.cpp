/*
 * Drives the sign-in side of the application as a user would: first start, login form, failed
 * login, header, menus and the database messages. Most tests initialise the real window, act
 * through clicks, keys or the controllers, then pump messages until the server's answer has
 * changed the state. They check the view now shown as well as what was stored, sent, logged or
 * opened. Views are replaced as the login moves on, so pointers to them have to be fetched again
 * after each change.
 */
#include "downloader/views/AboutOverlay.h"
#include "downloader/views/Header.h"
#include "downloader/views/LicenseAgreementOverlay.h"
#include "downloader/views/LoginView.h"
#include "downloader/views/MessageOverlay.h"
#include "downloader/views/ShopPages.h"
#include "downloader/views/WelcomeView.h"
#include "tests/downloader/core/CoreFixture.h"
#include "tests/downloader/views/SignInFixture.h"
#include "tests/support/MessagePump.h"

namespace kestrova::test
{
namespace
{
using sonivo::test::pumpMessagesFor;
using sonivo::test::pumpMessagesUntil;

// Gives null both for an empty window and for a view of another type, so one check covers the two.
template <typename View> View* as (juce::Component* component)
{
    return dynamic_cast<View*> (component);
}

// Counts each component's own visible flag; a hidden parent makes no difference here.
int countVisible (const std::vector<juce::Component*>& components)
{
    int n = 0;
    for (auto* c : components)
        n += c->isVisible () ? 1 : 0;
    return n;
}

// Counts the notifications, so that a test can also prove that none came.
struct FolderListener : SoundbankFolderController::Listener
{
    void soundbankFolderChanged () override { ++changes; }
    int changes = 0;
};
} // namespace

// Covers two runs of the application over one HOME: choosing a folder and signing in during the
// first, then finding both remembered in the second.
TEST_F (SignInWindow, TheFirstStartAsksForAFolderAndTheNextStartTriesTheStoredKeys)
{
    app->initialise ({});
    auto* welcome = as<WelcomeView> (content ());
    ASSERT_NE (welcome, nullptr);
    EXPECT_EQ (welcome->title.getText (), "Select soundbank folder");
    EXPECT_EQ (welcome->folderButton->getButtonText (), "Set Folder");

    // Kept as the reference for the cancelled request, which must start in this folder and leave
    // it in place.
    const auto defaultFolder = app->soundbankFolder;
    const auto chosen = home.getChildFile ("My Banks");
    ASSERT_TRUE (chosen.createDirectory ());
    // A soundbank already in the chosen folder counts as downloaded at once.
    writeSoundbank (chosen.getChildFile ("Drums.sonivo"), "Drums");

    FolderListener folderListener;
    app->soundbankFolderController->addListener (&folderListener);

    // Cancelled: nothing changes.
    clickOn (*app->mainWindow, *welcome->folderButton);
    ASSERT_EQ (desktop.folderRequests.size (), 1u);
    EXPECT_EQ (desktop.folderRequests[0].title, "Choose soundbank folder");
    EXPECT_EQ (desktop.folderRequests[0].start, defaultFolder);
    desktop.folderRequests[0].answer (juce::File ());
    EXPECT_EQ (content (), welcome);
    EXPECT_EQ (app->soundbankFolder, defaultFolder);
    EXPECT_FALSE (app->settings->userSettings->getBoolValue (
        SettingsKeys::wasInitialSoundbankFolderChosenByUser));

    // Taken just before the second request, so that a line written by the folder change would show
    // up as a higher count.
    const auto linesBefore = logMessages ().size ();
    clickOn (*app->mainWindow, *welcome->folderButton);
    ASSERT_EQ (desktop.folderRequests.size (), 2u);
    desktop.folderRequests[1].answer (chosen);

    EXPECT_NE (as<LoginView> (content ()), nullptr);
    EXPECT_EQ (app->soundbankFolder, chosen);
    EXPECT_EQ (app->settings->userSettings->getValue (SettingsKeys::soundbankFolder),
               chosen.getFullPathName ());
    EXPECT_TRUE (app->settings->userSettings->getBoolValue (
        SettingsKeys::wasInitialSoundbankFolderChosenByUser));
    EXPECT_EQ (app->downloadController->getDownloadedSoundbanks ().count ("Drums"), 1u);
    // Past the folder controller: not logged, no folder listener told.
    EXPECT_EQ (logMessages ().size (), linesBefore);
    EXPECT_EQ (folderListener.changes, 0);
    // The listener lives on the stack and the controller goes away in stopApp below, so it has to
    // be taken off here.
    app->soundbankFolderController->removeListener (&folderListener);

    // Sign in with "Stay logged in", then start again.
    auto* form = as<LoginView> (content ());
    form->emailEditor.setText (juce::String (account.email));
    form->passwordEditor.setText (juce::String (account.password));
    // Sets the box without telling listeners; the login reads the state when the button is
    // clicked.
    form->stayLoggedInBox->setToggleState (true, juce::dontSendNotification);
    clickOn (*app->mainWindow, *form->loginButton);
    // The login goes over the network, so messages are pumped until the user is set, for at most
    // 20000 ms.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return app->currentUser.isNotEmpty (); }, 20000));
    // From here on form and welcome must not be used, as their window is gone.
    stopApp ();

    startApp ();
    // Checked before initialise: the stored folder is already known once the application has been
    // built.
    EXPECT_EQ (app->soundbankFolder, chosen);
    app->initialise ({});
    // The stored-key attempt is posted: after initialise the window is still empty.
    EXPECT_EQ (content (), nullptr);
    pumpMessagesFor (30);
    auto* loading = as<LoginLoadingView> (content ());
    ASSERT_NE (loading, nullptr);
    // The expected value is the float 0.1 widened to double, about 0.1000000015. The plain double
    // 0.1 would differ and fail this exact comparison.
    EXPECT_EQ (loading->progress, (double)0.1f);
    EXPECT_EQ (products->loads, 1);
    EXPECT_EQ (app->currentUser, juce::String (account.email));
}

TEST_F (SignInWindow, TheFormLogsInWithReturnOrTheButtonAndProgressFollowsTheLogin)
{
    app->initialise ({});
    // Brings up the login form directly, without going through the folder choice of a first start.
    viewController ().loggedOut ();
    auto* form = as<LoginView> (content ());
    ASSERT_NE (form, nullptr);
    EXPECT_TRUE (form->emailEditor.getText ().isEmpty ()); // no earlier login

    // Return in the password field; the form is replaced at once.
    form->emailEditor.setText (juce::String (account.email));
    form->passwordEditor.setText (juce::String (account.password));
    form->passwordEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessagesFor (5); // the editor posts its return key to itself
    auto* loading = as<LoginLoadingView> (content ());
    ASSERT_NE (loading, nullptr);
    EXPECT_EQ (loading->progress, 0.0);
    EXPECT_EQ (loading->title.getText (), "Login");
    EXPECT_EQ (loading->status.getText (), "Loading");

    // Progress stays at 0 until the login has succeeded; the next lines check that the same view
    // then shows 0.1 and that the products were requested once.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return loading->progress > 0.0; }, 20000));
    EXPECT_EQ (as<LoginLoadingView> (content ()), loading);
    EXPECT_EQ (loading->progress, (double)0.1f);
    EXPECT_EQ (products->loads, 1);

    struct Case
    {
        float p;
        double shown;
    };
    // Loading the products fills the last nine tenths of the bar, p * 0.9 + 0.1: 0 gives 0.1, 0.5
    // gives 0.55 and 1 gives 1. The sums are done in float and then widened, so that they match
    // the shown value exactly.
    for (const auto& c : {Case{0.0f, (double)0.1f}, Case{0.5f, (double)(0.5f * 0.9f + 0.1f)},
                          Case{1.0f, (double)(1.0f * 0.9f + 0.1f)}})
    {
        viewController ().productsLoadingProgress (c.p);
        EXPECT_EQ (loading->progress, c.shown) << c.p;
    }

    // Ignored once another view shows.
    viewController ().loggedOut ();
    // The earlier form was destroyed when the loading view took its place, so this is a new one,
    // filled with the address of the last login.
    form = as<LoginView> (content ());
    ASSERT_NE (form, nullptr);
    EXPECT_EQ (form->emailEditor.getText (), juce::String (account.email));
    // A late success and a late progress report must neither replace the form nor bring the
    // loading view back.
    viewController ().loginSucceeded ();
    viewController ().productsLoadingProgress (0.5f);
    EXPECT_EQ (content (), form);

    // Return in the e-mail field with an empty password still sends the request.
    form->passwordEditor.clear ();
    // With this count the check below can tell that the last request is a new one and not left
    // over from the first login.
    const auto requestsBefore = server->getRequests ().size ();
    form->emailEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessagesFor (5);
    EXPECT_NE (as<LoginLoadingView> (content ()), nullptr);
    // The failure message appears only after the server has answered, so the request is in the
    // list by then.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return message () != nullptr; }, 20000));
    const auto requests = server->getRequests ();
    ASSERT_GT (requests.size (), requestsBefore);
    bool emptyPasswordSent = false;
    // Looks for a password field that is present but empty; a request that left the field out
    // would not count.
    for (const auto& [name, value] : standin::StandInService::decodeForm (requests.back ().body))
        emptyPasswordSent = emptyPasswordSent || (name == "password" && value.empty ());
    EXPECT_TRUE (emptyPasswordSent);
}

TEST_F (SignInWindow, AFailedLoginShowsItsMessageInFrontOfAFormWithTheLastGoodAddress)
{
    app->initialise ({});
    viewController ().loggedOut ();
    // Logs in through the controller, without the form, to give the application a last good
    // address. The false means that the login is not to be kept.
    app->loginController->login (juce::String (account.email), juce::String (account.password),
                                 false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return app->currentUser.isNotEmpty (); }, 20000));

    viewController ().loggedOut ();
    auto* form = as<LoginView> (content ());
    ASSERT_NE (form, nullptr);
    form->emailEditor.setText ("bob@example.com");
    form->passwordEditor.setText ("wrong");
    clickOn (*app->mainWindow, *form->loginButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return message () != nullptr; }, 20000));
    // Gives messages still queued behind the failure time to run, so that the checks see the
    // window at rest.
    pumpMessagesFor (20);

    auto* shown = message ();
    EXPECT_EQ (shown->titleLabel.getText (), "Failed to login");
    EXPECT_EQ (shown->messageLabel.getText (), "Email or password is incorrect!");
    // Fetched again, because the failed attempt went through the loading view. The new form must
    // show the good address and not the one typed last.
    form = as<LoginView> (content ());
    ASSERT_NE (form, nullptr);
    EXPECT_EQ (form->emailEditor.getText (), juce::String (account.email));
    // The message stays in front of the new form.
    EXPECT_EQ (main ().getChildComponent (main ().getNumChildComponents () - 1),
               main ().getOverlay ());
}

// Puts a listener in the view controller's place that edits the form during loginStarted, before
// the form is replaced. A login that read the fields after that call would send the wrong values.
TEST_F (SignInWindow, TheLoginActionSendsWhatTheFormHeldWhenPressed)
{
    app->initialise ({});
    viewController ().loggedOut ();
    auto* form = as<LoginView> (content ());
    ASSERT_NE (form, nullptr);
    form->emailEditor.setText (juce::String (account.email));
    form->passwordEditor.setText (juce::String (account.password));
    form->stayLoggedInBox->setToggleState (true, juce::dontSendNotification);

    // Heard first, while the form still exists: whatever it changes now must not be sent.
    struct Meddler : LoginController::Listener
    {
        void loginStarted () override
        {
            // Finds the form only while it is still in the window; changed counts that this really
            // happened, since the test would prove nothing otherwise.
            if (auto* f = dynamic_cast<LoginView*> (main->getContent ()))
            {
                f->emailEditor.setText ("changed@example.com");
                f->passwordEditor.setText ("changed");
                f->stayLoggedInBox->setToggleState (false, juce::dontSendNotification);
                ++changed;
            }
            // Then the form goes, as always.
            viewController->loginStarted ();
        }
        MainWindow::MainComponent* main = nullptr;
        ViewController* viewController = nullptr;
        int changed = 0;
    } meddler;
    meddler.main = &main ();
    meddler.viewController = &viewController ();
    // Swaps the listeners, so that the view controller hears loginStarted only through the
    // meddler, after the edits.
    app->loginController->removeListener (&viewController ());
    app->loginController->addListener (&meddler);

    clickOn (*app->mainWindow, *form->loginButton);
    // The start was already reported during the click, so the view controller comes back just in
    // time for the result and does not get loginStarted twice.
    app->loginController->addListener (&viewController ());
    EXPECT_EQ (meddler.changed, 1);
    EXPECT_NE (as<LoginLoadingView> (content ()), nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return app->currentUser.isNotEmpty (); }, 20000));
    EXPECT_EQ (app->currentUser, juce::String (account.email));
    // The token is stored although the box was cleared during the login, so the choice was read
    // when the button was pressed. The login itself succeeding shows the same for the address and
    // the password.
    EXPECT_EQ (readStoredApiKeys (*app->settings).apiToken, juce::String (account.apiToken));
    // The meddler is a local object and must leave the list before the test ends.
    app->loginController->removeListener (&meddler);
}

// The cross is part of the text in both states and is only made transparent when off, so the label
// does not shift when the box is clicked.
TEST (StayLoggedInBox, TogglingChangesOnlyTheColourOfTheCross)
{
    CheckboxButton box ("Stay logged in");
    box.setSize (115, 30);
    juce::TextLayout off, on;
    off.createLayout (box.makeText (), 115.0f);
    // triggerClick only posts the click, so the state changes while messages are pumped.
    box.triggerClick ();
    pumpMessagesFor (20);
    ASSERT_TRUE (box.getToggleState ());
    on.createLayout (box.makeText (), 115.0f);

    ASSERT_EQ (box.makeText ().getText (), "[x] Stay logged in");
    ASSERT_EQ (off.getNumLines (), 1);
    ASSERT_EQ (on.getNumLines (), 1);
    // Collects the horizontal position of each glyph in the first line, which is the only line, as
    // asserted above.
    const auto positions = [] (const juce::TextLayout& layout)
    {
        std::vector<float> xs;
        for (auto* run : layout.getLine (0).runs)
            for (auto& glyph : run->glyphs)
                xs.push_back (glyph.anchor.x);
        return xs;
    };
    EXPECT_EQ (positions (off), positions (on));
    // Attribute 1 covers the cross: opaque when on, with an alpha of zero when off.
    EXPECT_EQ (box.makeText ().getAttribute (1).colour, juce::Colour (0xffff5c00));
    box.triggerClick ();
    pumpMessagesFor (20);
    EXPECT_EQ (box.makeText ().getAttribute (1).colour, juce::Colour (0x00000000));
}

// Logs out in the middle of a download and uses the log to check the order of the steps.
TEST_F (SignInWindow, TheHeaderShowsTheAccountOnlyWhileSignedInAndLogsOutInOrder)
{
    app->initialise ({});
    auto& header = main ().header;
    EXPECT_EQ (countVisible (header.accountControls), 0);
    EXPECT_TRUE (header.title.isVisible ());
    EXPECT_EQ (header.title.getText (), "Kestrova Downloader");

    // A download running when the user logs out.
    standin::StandInService::Package package;
    package.serialRegistrationId = 7;
    package.soundbankId = 61;
    package.content.assign (400000, 'x');
    package.chunkSize = 1000;
    package.chunkDelay = std::chrono::milliseconds (20);
    service->addPackage (package);
    UserProduct product;
    product.productId = 1;
    product.serialRegistrationId = 7;
    // The ids 61 and 7 repeat those of the package above, which ties this product to the content
    // on the server.
    product.soundBankPackages = {{61, "Drums", 1}};

    app->loginController->login (juce::String (account.email), juce::String (account.password),
                                 false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return app->currentUser.isNotEmpty (); }, 20000));
    EXPECT_EQ (countVisible (header.accountControls), 8);
    EXPECT_EQ (header.accountLabel.getText (), juce::String (account.email));

    // The products go first, as appendDownloads is given nothing but an id.
    app->publishProducts ({product});
    app->downloadController->appendDownloads ({61});
    ASSERT_TRUE (pumpMessagesUntil (
        [&] {
            return app->downloadController->getDownloadState (61) ==
                   DownloadController::Downloading;
        },
        20000));

    clickOn (*app->mainWindow, header.logoutButton);
    // The click has already stopped the download and asked the facade to log out.
    EXPECT_NE (app->downloadController->getDownloadState (61), DownloadController::Downloading);
    // The logout ends with an answer from the server, so the form comes some time after the click.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return as<LoginView> (content ()) != nullptr; }, 20000));
    EXPECT_EQ (countVisible (header.accountControls), 0);
    EXPECT_EQ (header.accountLabel.getText (), juce::String (account.email)); // kept while hidden

    const auto lines = logMessages ();
    // indexOf gives -1 for a missing line. The first index must be at least 0 and each later one
    // greater than the one before, so a missing line fails the chain as well.
    const auto loggingOut = lines.indexOf ("[LoginController] Logging out");
    const auto stopping =
        lines.indexOf ("[DownloadController] stopping download (id: 61, name: Drums)");
    const auto loggedOut = lines.indexOf ("[Api] Logged out.");
    ASSERT_GE (loggingOut, 0) << lines.joinIntoString ("\n");
    EXPECT_LT (loggingOut, stopping) << lines.joinIntoString ("\n");
    EXPECT_LT (stopping, loggedOut);
}

// Opens each menu entry in turn and notes what came up, then compares the addresses opened and the
// overlays shown in one go at the end.
TEST_F (SignInWindow, TheMenusOpenShopPagesTheReadOnlyAgreementAndAbout)
{
    app->initialise ({});
    app->loginController->login (juce::String (account.email), juce::String (account.password),
                                 false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return app->currentUser.isNotEmpty (); }, 20000));
    // Set beforehand, so that the agreement has no reason to ask. The last check makes sure that
    // closing it did not take the acceptance back.
    app->settings->userSettings->setValue (SettingsKeys::wasSoundbankLicenseAgreementAccepted,
                                           true);
    auto& header = main ().header;
    auto& window = *app->mainWindow;

    struct Case
    {
        juce::Component* button;
        int width;
        juce::StringArray items;
    };
    juce::StringArray shown;
    const Case cases[] = {
        {&header.helpButton, 150, {"Video Tutorials", "FAQ"}},
        {&header.optionsButton, 210, {"Show License Agreement", "About Kestrova Downloader"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.items[0]);
        // Choosing an entry closes the popup, so the menu is opened anew for each of its two
        // items.
        for (int item = 0; item < 2; ++item)
        {
            // Removes what the previous item left open, so that an old overlay is not taken for a
            // new one.
            main ().setOverlay (nullptr);
            clickOn (window, *c.button);
            auto* popup = main ().getPopup ();
            ASSERT_NE (popup, nullptr);
            EXPECT_EQ (popup->getWidth (), c.width);
            EXPECT_EQ (popup->getHeight (), 75);
            ASSERT_EQ (popup->getNumChildComponents (), 2);
            auto* entry = dynamic_cast<juce::TextButton*> (popup->getChildComponent (item));
            ASSERT_NE (entry, nullptr);
            EXPECT_EQ (entry->getButtonText (), c.items[item]);
            pumpMessagesFor (30);
            clickOn (window, *entry);
            pumpMessagesFor (30);
            EXPECT_EQ (main ().getPopup (), nullptr);

            auto* overlay = main ().getOverlay ();
            // Null when no overlay is in the window. Both casts below accept null, so the items
            // that open a web page add an empty string.
            auto* content = overlay != nullptr && overlay->getParentComponent () != nullptr
                                ? &overlay->getContent ()
                                : nullptr;
            if (auto* agreement = dynamic_cast<LicenseAgreementOverlay*> (content))
            {
                // The close button and the statement showing together are taken as the sign of the
                // read-only form.
                shown.add (agreement->closeButton.isShowing () &&
                                   agreement->statementLabel.isShowing ()
                               ? "agreement read-only"
                               : "agreement asking");
                clickOn (window, agreement->closeButton);
                pumpMessagesFor (30);
            }
            else
            {
                shown.add (dynamic_cast<AboutOverlay*> (content) != nullptr ? "about" : "");
            }
        }
    }

    ASSERT_EQ (desktop.openedUrls.size (), 2u);
    EXPECT_EQ (desktop.openedUrls[0], ShopPages::videoTutorials ());
    EXPECT_EQ (desktop.openedUrls[1], ShopPages::faq ());
    // The two help entries show no overlay and leave empty strings, hence the two bars at the
    // start.
    EXPECT_EQ (shown.joinIntoString ("|"), "||agreement read-only|about");
    EXPECT_TRUE (app->settings->userSettings->getBoolValue (
        SettingsKeys::wasSoundbankLicenseAgreementAccepted));
}

// The scheme decides, whatever its case; a bare path or an empty address has none and is refused.
// The return value must agree with what reached openUrl.
TEST (WebPages, OnlyHttpAndHttpsAddressesReachTheBrowser)
{
    struct Case
    {
        const char* address;
        bool opened;
    };
    const Case cases[] = {
        {"https://shop.example.com/faq", true},  {"http://shop.example.com/faq", true},
        {"HTTPS://shop.example.com/", true},     {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},          {"ftp://shop.example.com/", false},
        {"/Applications/Calculator.app", false}, {"", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        // Fresh for each case, so an address opened earlier cannot count for a later one.
        std::vector<juce::URL> opened;
        DesktopServices services;
        services.openUrl = [&opened] (const juce::URL& url) { opened.push_back (url); };
        EXPECT_EQ (openWebPage (services, juce::URL (c.address)), c.opened);
        EXPECT_EQ (opened.size (), c.opened ? 1u : 0u);
    }
    // The shop pages that the views open pass.
    for (const auto& page : {ShopPages::passwordReset (), ShopPages::account (),
                             ShopPages::videoTutorials (), ShopPages::faq ()})
        EXPECT_TRUE (page.getScheme () == "https" || page.getScheme () == "http")
            << page.toString (false);
}

// Shows each message twice, once for each button, as both must ask the desktop to quit.
TEST_F (SignInWindow, TheDatabaseMessagesQuitWithEitherButton)
{
    app->initialise ({});
    // The library path is expected under the test's HOME, since that is what the message has to
    // name.
    const auto path =
        home.getChildFile ("Documents/SonivoPlayer/SonivoV3Library.db").getFullPathName ();
    struct Case
    {
        const char* title;
        juce::String text;
        std::function<void ()> show;
    };
    const Case cases[] = {
        {"Database is not writable",
         "Please make sure that you have write access to \"" + path + "\".",
         [this] { viewController ().showDatabaseNotWritableError (); }},
        // A locked or damaged library: the text comes from the library's check.
        {"Library in use", "Another program is using the library database.",
         [this] { app->userInterface->showLibraryUnavailable ("Library in use",
                                                              "Another program is using the library database."); }},
    };
    for (const auto& c : cases)
        for (const bool ok : {true, false})
        {
            SCOPED_TRACE (juce::String (c.title) + (ok ? " OK" : " X"));
            // The count goes on rising over the four rounds, so each one compares with its own
            // start.
            const int quitsBefore = desktop.quits;
            c.show ();
            auto* shown = message ();
            ASSERT_NE (shown, nullptr);
            EXPECT_EQ (shown->titleLabel.getText (), c.title);
            EXPECT_EQ (shown->messageLabel.getText (), c.text);
            clickOn (*app->mainWindow, ok ? shown->okButton : shown->closeButton);
            EXPECT_EQ (desktop.quits, quitsBefore + 1);
        }
}
} // namespace kestrova::test
