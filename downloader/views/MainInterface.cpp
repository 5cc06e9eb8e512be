/*
 * Connects the application to its window by passing each request on to the main window's content
 * and overlay or to the view controller. open () has to run first, since it builds both and the
 * error and welcome calls rely on them. The two questions can come without a window and are then
 * answered with false.
 */
#include "downloader/views/MainInterface.h"

#include "downloader/core/App.h"
#include "downloader/views/LicenseAgreementOverlay.h"
#include "downloader/views/MainWindow.h"
#include "downloader/views/ViewController.h"
#include "downloader/views/WelcomeView.h"

MainInterface::MainInterface (App& app, DesktopServices s)
    : application (app), services (std::move (s))
{
}

MainInterface::~MainInterface ()
{
    // No controller event may reach a window that is going away.
    viewController.reset ();
    // Cleared before the window is destroyed, so that the application is not left with a pointer
    // to a dead window.
    application.mainWindow = nullptr;
    window.reset ();
}

void MainInterface::open ()
{
    window = std::make_unique<MainWindow> (application, services);
    // Set before the view controller is made, so that the controller can reach the window through
    // the application.
    application.mainWindow = window.get ();
    viewController = std::make_unique<ViewController> (application);
    viewController->registerWithControllers ();
}

void MainInterface::showDatabaseNotWritableError ()
{
    viewController->showDatabaseNotWritableError ();
}

void MainInterface::showLibraryUnavailable (const juce::String& title, const juce::String& text)
{
    viewController->showQuittingError (title, text);
}

void MainInterface::showWelcome ()
{
    window->getMainComponent ().setContent (std::make_unique<WelcomeView> (application));
}

void MainInterface::showLicenseAgreement (std::function<void (bool)> onDecision)
{
    if (window == nullptr)
    {
        // With no window to ask in, the answer is a refusal, given before this call returns.
        onDecision (false);
        return;
    }
    window->getMainComponent ().setOverlay (
        std::make_unique<LicenseAgreementOverlay> (application, std::move (onDecision)));
}

void MainInterface::showConfirmation (const juce::String& title, const juce::String& text,
                                      std::function<void (bool)> onAnswer)
{
    if (window == nullptr)
    {
        onAnswer (false);
        return;
    }
    showConfirmOverlay (*window, title, text, std::move (onAnswer));
}

std::function<std::unique_ptr<UserInterface> (App&)> makeMainInterface (DesktopServices services)
{
    return [services] (App& app) -> std::unique_ptr<UserInterface>
    { return std::make_unique<MainInterface> (app, services); };
}
