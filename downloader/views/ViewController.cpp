/*
 * Turns the events of five controllers into what the main window shows: a login or product view as
 * its content, or a message or progress overlay. registerWithControllers starts the flow and the
 * destructor ends it. The handlers leave everything as it is while application.mainWindow is null.
 * A login passes from the loading view to the product layout, which productsUpdated builds from a
 * posted message; a move creates its overlay in moveStarted and finds it again through a weak
 * reference.
 */
#include "downloader/views/ViewController.h"

#include "downloader/core/App.h"
#include "downloader/views/LoginView.h"
#include "downloader/views/MainWindow.h"
#include "downloader/views/ProgressOverlay.h"
#include "downloader/views/SoundBankView.h"
#include "downloader/core/ProductLookups.h"
#include "library/schema/LibraryDatabaseFile.h"

ViewController::ViewController (App& app) : application (app) {}

// Mirrors registerWithControllers. Apart from the product controller, which may be null, the
// controllers are used unchecked, so they must outlive this object.
ViewController::~ViewController ()
{
    application.loginController->removeListener (this);
    if (application.productController != nullptr)
        application.productController->removeListener (this);
    application.downloadController->removeListener (this);
    application.soundbankFolderController->removeListener (this);
    application.importController->removeListener (this);
}

void ViewController::registerWithControllers ()
{
    application.loginController->addListener (this);
    if (application.productController != nullptr)
        application.productController->addListener (this);
    application.downloadController->addListener (this);
    application.soundbankFolderController->addListener (this);
    application.importController->addListener (this);
}

LoginLoadingView* ViewController::findLoadingView () const
{
    if (application.mainWindow == nullptr)
        return nullptr;
    // The cast gives null for any other content, so progress that arrives after the loading view
    // was replaced is ignored by the callers.
    return dynamic_cast<LoginLoadingView*> (
        application.mainWindow->getMainComponent ().getContent ());
}

void ViewController::loginStarted ()
{
    if (application.mainWindow != nullptr)
        application.mainWindow->getMainComponent ().setContent (
            std::make_unique<LoginLoadingView> ());
}

void ViewController::loginSucceeded ()
{
    // The same single-precision value that productsLoadingProgress computes for a progress of 0,
    // so the bar does not jump when the product list starts loading.
    if (auto* view = findLoadingView ())
        view->progress = (double)0.1f;
}

void ViewController::productsLoadingProgress (float progress)
{
    // Maps 0..1 onto 0.1..1.0, since the first tenth stands for the login itself: 0.5 becomes
    // 0.55.
    if (auto* view = findLoadingView ())
        view->progress = (double)(progress * 0.9f + 0.1f);
}

void ViewController::loginFailed (juce::String error)
{
    if (application.mainWindow != nullptr)
        application.mainWindow->getMainComponent ().showErrorMessage ("Failed to login", error);
}

void ViewController::productsLoadingFailed (juce::String error)
{
    if (application.mainWindow != nullptr)
        application.mainWindow->getMainComponent ().showErrorMessage ("Error loading products",
                                                                      error);
}

void ViewController::uninstallStarted (long long)
{
    if (application.mainWindow != nullptr)
        application.mainWindow->getMainComponent ().showPleaseWait (
            "Uninstall soundbank", "Uninstalling soundbank. Please wait...", false, juce::String ());
}

void ViewController::uninstallFinished (long long, juce::String error)
{
    if (application.mainWindow == nullptr)
        return;
    auto& main = application.mainWindow->getMainComponent ();
    // An empty error text is the sign of success. Either message follows the waiting message that
    // uninstallStarted put up.
    if (error.isNotEmpty ())
        main.showErrorMessage ("Uninstall soundbank", error);
    else
        main.showSuccessMessage ("Uninstall soundbank", "Successfully uninstalled soundbank!",
                                 juce::String ());
}

void ViewController::productsUpdated ()
{
    if (application.mainWindow == nullptr)
        return;
    // Built from a posted message so that the product controller has finished calling its
    // listeners; the check runs there too, so several updates build one layout.
    const juce::Component::SafePointer<MainWindow::MainComponent> main (
        &application.mainWindow->getMainComponent ());
    // The main component can be gone when the message runs, and the safe pointer then ends the
    // job. The App is captured by reference and is not guarded in that way.
    juce::MessageManager::callAsync (
        [main, &app = application]
        {
            auto* component = main.getComponent ();
            if (component == nullptr)
                return;
            // An existing SoundBankView listens to productsUpdated itself and rebuilds its own
            // rows, so replacing it here would only throw away its state.
            if (dynamic_cast<SoundBankView*> (component->getContent ()) == nullptr)
                component->setContent (std::make_unique<SoundBankView> (app));
        });
}

juce::String ViewController::downloadErrorText (const DownloadResult& result)
{
    if (result.kind != DownloadResult::extractionFailed)
        return result.error;
    auto text = result.error;
    // The sentence added below brings its own full stop: "Archive damaged..." becomes "Archive
    // damaged. Please try downloading the soundbank again." and so on.
    while (text.endsWithChar ('.'))
        text = text.dropLastCharacters (1);
    return text + ". Please try downloading the soundbank again. If the problem persists, "
                  "contact the Kestrova support.";
}

// Reports failures only: a result with an empty error text shows nothing, and the list of files is
// not used.
void ViewController::downloadFinished (long long packageId, std::vector<juce::File>,
                                       DownloadResult result)
{
    if (result.error.isEmpty () || application.mainWindow == nullptr)
        return;
    // Looked up at the time of the failure, because the product list may have changed since the
    // download began.
    const auto package = findSoundBankPackage (application.products, packageId);
    // A package no longer in the list is named by its id.
    const auto name = package ? package->name : "package " + juce::String (packageId);
    application.mainWindow->getMainComponent ().showErrorMessage ("Download soundbank: " + name,
                                                                  downloadErrorText (result));
}

// Maps two known statuses to advice the user can act on; any other status gets the general text.
// The file's path appears only when the database refused the import, because the user then needs
// the file for a manual import.
juce::String ViewController::importErrorText (const juce::File& soundbankFile, int status)
{
    if (status == ImportResult::archiveUnusable)
        return "The soundbank seems to be corrupt. Please try downloading it again. If the "
               "problem persists, contact the Kestrova support.";
    if (status == ImportResult::databaseRefused)
        return "Error importing the soundbank into the Sonivo library. You can try importing it "
               "manually in the Sonivo player. The downloaded soundbank can be found here: " +
               soundbankFile.getFullPathName ();
    return "An unknown error occurred";
}

void ViewController::soundbankImported (juce::File soundbankFile, ImportResult result)
{
    // Whether the import failed is read from the result's error message, while the status only
    // selects the text. The error message itself is not shown.
    if (result.result.getErrorMessage ().isEmpty () || application.mainWindow == nullptr)
        return;
    application.mainWindow->getMainComponent ().showErrorMessage (
        "Download soundbank: " + soundbankFile.getFileName (),
        importErrorText (soundbankFile, result.status));
}

void ViewController::loggedOut ()
{
    if (application.mainWindow != nullptr)
        application.mainWindow->getMainComponent ().setContent (
            std::make_unique<LoginView> (application));
}

void ViewController::moveStarted ()
{
    if (application.mainWindow == nullptr)
        return;
    auto overlay = std::make_unique<ProgressOverlay> ();
    overlay->titleLabel.setText ("Move soundbanks", juce::dontSendNotification);
    overlay->statusLabel.setText (juce::String (), juce::dontSendNotification);
    overlay->progress = 0.0;
    // Taken before the move below, after which overlay.get () would be null. The weak reference
    // does not keep the overlay alive; it turns null when the main component deletes it.
    moveProgressOverlay = overlay.get ();
    application.mainWindow->getMainComponent ().setOverlay (std::move (overlay));
}

void ViewController::moveProgress (float progress, juce::String name)
{
    // Null when no move overlay was made or a later overlay has replaced it; the progress is then
    // dropped and the newer overlay stays untouched.
    if (auto* overlay = dynamic_cast<ProgressOverlay*> (moveProgressOverlay.get ()))
    {
        // The bar holds a reference to this double and polls it with its own timer, so no repaint
        // call is needed.
        overlay->progress = (double)progress;
        overlay->statusLabel.setText ("Moving " + name.quoted () + "...",
                                      juce::dontSendNotification);
    }
}

// Shows its message whether or not the progress overlay is still there, so the outcome is reported
// even if another overlay came in between.
void ViewController::moveFinished (juce::Result result)
{
    if (application.mainWindow == nullptr)
        return;
    auto& main = application.mainWindow->getMainComponent ();
    if (result.failed ())
        main.showErrorMessage ("Move soundbanks", result.getErrorMessage ());
    else
        main.showSuccessMessage ("Move soundbanks", "Soundbanks were successfully moved.",
                                 juce::String ());
}

void ViewController::showDatabaseNotWritableError ()
{
    const auto path = LibraryDatabaseFile::getLocation ().getFullPathName ();
    showQuittingError ("Database is not writable",
                       "Please make sure that you have write access to " + path.quoted () + ".");
}

// The callback ignores its bool, so each way of closing the message that calls it quits the
// program. It keeps a plain pointer to the window and must not run after the window is destroyed.
void ViewController::showQuittingError (const juce::String& title, const juce::String& text)
{
    if (application.mainWindow == nullptr)
        return;
    auto* window = application.mainWindow;
    window->getMainComponent ().setOverlay (std::make_unique<MessageOverlay> (
        title, text, MessageOverlay::MessageType::error, juce::String (),
        [window] (bool)
        {
            // The service may be unset, and calling an empty std::function would throw.
            if (window->services.quit)
                window->services.quit ();
        }));
}
