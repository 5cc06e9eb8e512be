// Draws the downloader's window with each of its overlays and a popup, at the window's
// default size of 1067 x 600, into PNG files (scripts/screenshots).

#include "downloader/core/App.h"
#include "downloader/views/AboutOverlay.h"
#include "downloader/views/LicenseAgreementOverlay.h"
#include "downloader/views/LoginView.h"
#include "downloader/views/MainWindow.h"
#include "downloader/views/PopupWindow.h"
#include "downloader/views/ProgressOverlay.h"
#include "downloader/views/SoundBankView.h"
#include "downloader/views/ViewController.h"
#include "downloader/views/WelcomeView.h"
#include "library/schema/SchemaUpdateJob.h"
#include "screenshots/ScreenshotRunner.h"

#include <X11/Xlib.h>
#include <cstdlib>
#include <filesystem>

namespace
{
// Without a window manager, JUCE needs these atoms to exist before it opens a window.
void internWindowManagerAtoms ()
{
    // The connection is opened once and deliberately kept for the life of the process: an X server
    // may reset when its last client leaves, and the atoms would be lost with it.
    static Display* keeper = XOpenDisplay (nullptr);
    // Without a reachable X server there is nothing to prepare.
    if (keeper == nullptr)
        return;
    // False for the last argument means that an atom is created when it does not exist yet,
    // instead of merely being looked up.
    for (const char* name :
         {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
          "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
          "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
          "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_NORMAL"})
        XInternAtom (keeper, name, False);
    // Waits until the server has handled the requests; False keeps events that are already queued.
    XSync (keeper, False);
}

using sonivo::screenshots::ScreenshotView;

/** A view that is the main window, after `prepare` has put something into it. */
ScreenshotView windowView (App& app, const char* name, std::function<void (MainWindow&)> prepare)
{
    // The factory holds the app by reference, so the app has to outlive the list, but it keeps its
    // own copy of the prepare step. Each call makes a new window, and so overlays and contents do
    // not carry over from one picture to the next, though changes to the app do.
    return {name, MainWindow::logicalWidth, MainWindow::logicalHeight,
            [&app, prepare]
            {
                auto window = std::make_unique<MainWindow> (app);
                prepare (*window);
                // Lets timers (the progress bar's) catch up before the picture is taken.
                juce::MessageManager::getInstance ()->runDispatchLoopUntil (150);
                // Names the base type, so that the lambda's return type is a pointer to Component
                // and not to MainWindow.
                return std::unique_ptr<juce::Component> (std::move (window));
            }};
}

/** A product with packages of the sizes, and a drawn cover unless `withImage` is false. */
UserProduct makeProduct (long long id, const char* name, std::vector<int> sizes, bool withImage,
                         juce::Colour from, juce::Colour to)
{
    UserProduct product;
    product.productId = id;
    product.productName = name;
    product.serialRegistrationId = 900 + id;
    product.shopLink = juce::URL ("https://shop.example.com/" + juce::String (id));
    int index = 0;
    for (const int size : sizes)
    {
        // The first package carries the plain product name and later ones a number from 2 up:
        // product 1 with two sizes gives package 11, "Deep House Loops", and package 12, "Deep
        // House Loops 2". The title is built before the index moves on, hence the + 1. Ids of
        // neighbouring products stay apart for up to ten packages each.
        const auto title = juce::String (name) + (index > 0 ? " " + juce::String (index + 1) : "");
        product.soundBankPackages.push_back ({id * 10 + ++index, title, size});
        product.soundBankTitles.push_back (title);
    }
    // Without a cover the product keeps its default, null image and the two colours go unused, as
    // for the row whose colours are 0.
    if (withImage)
    {
        // True clears the image before drawing. The gradient runs from the top left corner to the
        // bottom right, and the ring fills the middle half of the 100 x 100 square.
        product.image = juce::Image (juce::Image::RGB, 100, 100, true);
        juce::Graphics g (product.image);
        g.setGradientFill (juce::ColourGradient (from, 0.0f, 0.0f, to, 100.0f, 100.0f, false));
        g.fillAll ();
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.drawEllipse (25.0f, 25.0f, 50.0f, 50.0f, 4.0f);
    }
    return product;
}

/** The signed-in layout with one row in every status, a download running and the summary. */
SoundBankView& showProducts (App& app, MainWindow& window)
{
    // Signs in, publishes the folder and the products, builds the view over them, then sets the
    // statuses and the progress. The returned reference points into the window's content, so it is
    // valid only until that content is replaced or the window goes.
    app.currentUser = "ann.example@example.com";
    window.getMainComponent ().header.loginSucceeded ();
    app.publishSoundbankFolder (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                    .getChildFile ("Soundbanks"));
    // The statuses used are 0 to 5 and 7. The sizes 999, 1000 and 1001 sit on and next to a round
    // thousand, so the pictures show how the size text behaves around it; the first product has
    // two packages, 1234 in total.
    const struct
    {
        long long id;
        const char* name;
        std::vector<int> sizes;
        int status;
        bool image;
        juce::uint32 from, to;
    } rows[] = {
        {1, "Deep House Loops", {600, 634}, 3, true, 0xff1f4e79, 0xffff5c00},
        {2, "Lo-Fi Keys", {850}, 2, true, 0xff3a1c71, 0xffd76d77},
        {3, "Modular Drums", {1500}, 1, true, 0xff134e5e, 0xff71b280},
        {4, "Ambient Textures", {999}, 0, false, 0, 0},
        {5, "Trap Essentials", {1000}, 4, true, 0xff833ab4, 0xfffcb045},
        {6, "Vintage Soul", {1001}, 5, true, 0xff614385, 0xff516395},
        {7, "Cinematic Hits", {320}, 7, true, 0xff0f2027, 0xff2c5364},
    };
    std::vector<UserProduct> list;
    for (const auto& r : rows)
        list.push_back (makeProduct (r.id, r.name, r.sizes, r.image, juce::Colour (r.from),
                                     juce::Colour (r.to)));
    app.publishProducts (list);
    auto view = std::make_unique<SoundBankView> (app);
    // Taken before the move below, after which the local pointer is empty and the window owns the
    // view.
    auto& shown = *view;
    window.getMainComponent ().setContent (std::move (view));
    // Statuses come before the progress loop, which uses display.status to decide which rows get
    // their texts refreshed.
    for (const auto& r : rows)
        app.productController->presetProductStatus (r.id, r.status);
    // Feeds progress by hand, as no real download runs. The texts are also refreshed by hand
    // because windowView waits only 150 ms before the picture, which is shorter than the 200 ms
    // refresh.
    for (auto& row : shown.productTable.table.rows)
    {
        auto& display = row->statusDisplay;
        if (display.productId == 1)
            display.productDownloadProgress (1, 0.4567f, 12.5f, false);
        if (display.productId == 3)
            display.productDownloadProgress (3, 0.318f, 0.0f, false);
        // What the 200 ms refresh would show by now.
        if (display.status == 3)
            display.updateProgressTexts ();
    }
    // Gets the same figures as the row of product 1, so that the footer and the row agree in the
    // picture.
    shown.productTable.footer.summaryLabel->productDownloadProgress (1, 0.4567f, 12.5f, false);
    return shown;
}

// All entries work on the one app, so what an entry sets there, such as the current user or the
// last login name, is still set for the entries run after it. An entry that needs such a value
// sets it itself.
std::vector<ScreenshotView> makeViews (App& app)
{
    using Type = MessageOverlay::MessageType;
    const auto message = [] (Type type, juce::String title, juce::String text, juce::String details)
    {
        // Copies the texts into the step, because the parameters of the outer call are gone by the
        // time the window is made.
        return [=] (MainWindow& window)
        {
            window.getMainComponent ().setOverlay (
                std::make_unique<MessageOverlay> (title, text, type, details, nullptr));
        };
    };
    // The entries that use this capture it by value, since the local itself ends when makeViews
    // returns; only the app is held by reference.
    const auto signIn = [&app] (MainWindow& window)
    {
        app.currentUser = "ann.example@example.com";
        window.getMainComponent ().header.loginSucceeded ();
    };
    return {
        windowView (app, "downloader-window-empty", [] (MainWindow&) {}),
        windowView (app, "downloader-welcome",
                    [&app] (MainWindow& window)
                    {
                        window.getMainComponent ().setContent (
                            std::make_unique<WelcomeView> (app));
                    }),
        windowView (app, "downloader-login-form",
                    [&app] (MainWindow& window)
                    {
                        app.lastLoginName = "ann.example@example.com";
                        // Built after the last login name is set, so that the form can pick the
                        // name up.
                        auto form = std::make_unique<LoginView> (app);
                        form->passwordEditor.setText ("secret");
                        // No notification, so ticking the box does not run its listeners.
                        form->stayLoggedInBox->setToggleState (true, juce::dontSendNotification);
                        window.getMainComponent ().setContent (std::move (form));
                    }),
        windowView (app, "downloader-login-progress",
                    [] (MainWindow& window)
                    {
                        auto view = std::make_unique<LoginLoadingView> ();
                        // Halfway through a step that covers the bar from 0.1 to 1.0: 0.5 * 0.9 +
                        // 0.1 = 0.55.
                        view->progress = (double)(0.5f * 0.9f + 0.1f);
                        window.getMainComponent ().setContent (std::move (view));
                    }),
        windowView (app, "downloader-signed-in-header",
                    [signIn] (MainWindow& window)
                    {
                        signIn (window);
                        auto view = std::make_unique<LoginLoadingView> ();
                        // The lower end of that same range, a step that has only just begun.
                        view->progress = (double)0.1f;
                        window.getMainComponent ().setContent (std::move (view));
                    }),
        windowView (app, "downloader-login-failed",
                    [&app] (MainWindow& window)
                    {
                        auto& main = window.getMainComponent ();
                        // The form goes in first, so that the error appears over the login form
                        // and not over an empty window.
                        main.setContent (std::make_unique<LoginView> (app));
                        main.showErrorMessage ("Failed to login", "Email or password is incorrect!");
                    }),
        windowView (
            app, "downloader-message-info",
            message (Type::info, "Soundbank folder", "The soundbank folder was changed.", "")),
        windowView (app, "downloader-message-please-wait",
                    message (Type::pleaseWait, "Please wait", "Loading your products...", "")),
        windowView (app, "downloader-message-success",
                    message (Type::success, "Move soundbanks", "All soundbanks were moved.",
                             "3 soundbanks are now in the new folder.")),
        windowView (app, "downloader-message-error",
                    message (Type::error, "Download failed",
                             "The connection was lost.\nPlease try again later. (D01)", "")),
        windowView (app, "downloader-confirmation",
                    [] (MainWindow& window)
                    {
                        showConfirmOverlay (window, "Move soundbanks",
                                            "Do you want to move all soundbanks to the new folder?",
                                            [] (bool) {});
                    }),
        windowView (app, "downloader-move-confirmation",
                    [] (MainWindow& window)
                    {
                        // The longest question: downloads running and too little room.
                        MoveConfirmationFacts facts;
                        facts.target = juce::File ("/media/Backup Disk/Kestrova Soundbanks");
                        facts.downloadsRunning = true;
                        facts.otherVolume = true;
                        // 7 GiB and 300 MiB to move against 2.5 GiB free, so the room does not
                        // suffice. The LL makes the large products 64-bit, since 7 * 1024 * 1024 *
                        // 1024 does not fit into an int.
                        facts.totalBytes = 7 * 1024LL * 1024 * 1024 + 300 * 1024 * 1024;
                        facts.freeBytes = 2 * 1024LL * 1024 * 1024 + 512 * 1024 * 1024;
                        showConfirmOverlay (window, "Move soundbanks",
                                            makeMoveConfirmationText (facts), [] (bool) {});
                    }),
        windowView (app, "downloader-move-progress",
                    [&app] (MainWindow& window)
                    {
                        // Through the view controller, as a running move shows it.
                        app.mainWindow = &window;
                        {
                            ViewController views (app);
                            views.moveStarted ();
                            views.moveProgress (0.42f, "Deep House Loops.sonivo");
                        }
                        app.mainWindow = nullptr;
                    }),
        windowView (app, "downloader-about",
                    [] (MainWindow& window)
                    { window.getMainComponent ().setOverlay (std::make_unique<AboutOverlay> ()); }),
        windowView (app, "downloader-agreement-accept",
                    [&app] (MainWindow& window)
                    {
                        // With a callback the overlay has an answer to report; the next entry
                        // passes nullptr instead and so pictures the agreement without one.
                        window.getMainComponent ().setOverlay (
                            std::make_unique<LicenseAgreementOverlay> (app, [] (bool) {}));
                    }),
        windowView (app, "downloader-agreement-read",
                    [&app] (MainWindow& window)
                    {
                        window.getMainComponent ().setOverlay (
                            std::make_unique<LicenseAgreementOverlay> (app, nullptr));
                    }),
        windowView (app, "downloader-popup",
                    [signIn] (MainWindow& window)
                    {
                        signIn (window);
                        window.getMainComponent ().header.showOptionsMenu ();
                    }),
        windowView (app, "downloader-products",
                    [&app] (MainWindow& window) { showProducts (app, window); }),
        windowView (app, "downloader-products-scrolled",
                    [&app] (MainWindow& window)
                    {
                        auto& view = showProducts (app, window);
                        // 10000 lies far beyond the end of the table; the viewport limits the
                        // position to the last possible one, so this means "the bottom" whatever
                        // the number of rows.
                        view.productTable.viewport.setViewPosition (0, 10000);
                    }),
        windowView (app, "downloader-products-actions",
                    [&app] (MainWindow& window)
                    {
                        auto& view = showProducts (app, window);
                        // Scrolled before the popup opens, so the last row and its button are
                        // already in their final place when the popup is positioned by the button.
                        view.productTable.viewport.setViewPosition (0, 10000);
                        auto& row = *view.productTable.table.rows.back ();
                        view.productTable.showActionsPopup (row.product, *row.actionsButton);
                    }),
        windowView (app, "downloader-help-popup",
                    [signIn] (MainWindow& window)
                    {
                        signIn (window);
                        window.getMainComponent ().header.showHelpMenu ();
                    }),
    };
}
} // namespace

// Everything runs inside a private HOME: the folder is made and the environment set first, then
// the atoms, then JUCE and the app, and the folder is removed once all of these are gone.
int main (int argc, char** argv)
{
    // The application object makes its settings, log and library under HOME: a fresh one.
    std::string home =
        (std::filesystem::temp_directory_path () / "kestrova-screenshots-XXXXXX").string ();
    // mkdtemp replaces the six X characters inside the string itself, so home holds the real
    // folder name afterwards. On failure nothing has been set up yet, and the program ends with 2.
    if (mkdtemp (home.data ()) == nullptr)
        return 2;
    setenv ("HOME", home.c_str (), 1);
    // These variables would take precedence over HOME for their folders, so values inherited from
    // the caller are removed.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR"})
        unsetenv (name);
    // Has to come before the GUI initialiser below, since JUCE looks the atoms up when it opens
    // its display.
    internWindowManagerAtoms ();

    int result = 0;
    {
        // The block ends the app first and JUCE after it, both before the folder they may still
        // write to is removed. The result is declared outside so that it survives the block.
        juce::ScopedJuceInitialiser_GUI gui;
        App::Setup setup;
        // A loopback address, so requests made while the pictures are drawn stay on this machine.
        setup.api.baseUrl = "https://127.0.0.1:9/rest";
        // Runs the schema job inside the call, so that no picture has to wait for it.
        setup.schemaUpdateRunner = [] (SchemaUpdateJob& job) { job.run (nullptr); };
        setup.makeProductLoader = [] (App& a) { return std::make_unique<ProductController> (a); };
        App app (std::move (setup));
        result = sonivo::screenshots::runScreenshots (argc, argv, makeViews (app));
    }
    // With an error code, remove_all reports a failure instead of throwing, so a leftover folder
    // does not change the result of the run.
    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
