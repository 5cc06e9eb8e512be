#include "downloader/views/ViewController.h"

#include "downloader/core/App.h"
#include "downloader/views/LoginView.h"
#include "downloader/views/MainWindow.h"
#include "downloader/views/ProgressOverlay.h"
#include "library/schema/LibraryDatabaseFile.h"

ViewController::ViewController (App& app) : application (app) {}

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
    if (auto* view = findLoadingView ())
        view->progress = (double)0.1f;
}

void ViewController::productsLoadingProgress (float progress)
{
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
    if (error.isNotEmpty ())
        main.showErrorMessage ("Uninstall soundbank", error);
    else
        main.showSuccessMessage ("Uninstall soundbank", "Successfully uninstalled soundbank!",
                                 juce::String ());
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
    moveProgressOverlay = overlay.get ();
    application.mainWindow->getMainComponent ().setOverlay (std::move (overlay));
}

void ViewController::moveProgress (float progress, juce::String name)
{
    if (auto* overlay = dynamic_cast<ProgressOverlay*> (moveProgressOverlay.get ()))
    {
        overlay->progress = (double)progress;
        overlay->statusLabel.setText ("Moving " + name.quoted () + "...",
                                      juce::dontSendNotification);
    }
}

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
    if (application.mainWindow == nullptr)
        return;
    auto* window = application.mainWindow;
    const auto path = LibraryDatabaseFile::getLocation ().getFullPathName ();
    window->getMainComponent ().setOverlay (std::make_unique<MessageOverlay> (
        "Database is not writable",
        "Please make sure that you have write access to " + path.quoted () + ".",
        MessageOverlay::MessageType::error, juce::String (),
        [window] (bool)
        {
            if (window->services.quit)
                window->services.quit ();
        }));
}
