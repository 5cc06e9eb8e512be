#pragma once

#include "downloader/core/UserInterface.h"
#include "downloader/views/DesktopServices.h"

#include <functional>
#include <memory>

class App;
class MainWindow;
class ViewController;

/** The downloader's real window side: the main window and the view controller, built when the
    application initialises and destroyed, view controller first, at shutdown.
    Threads: message thread only. */
class MainInterface : public UserInterface
{
public:
    MainInterface (App& application, DesktopServices services);
    ~MainInterface () override;

    void open () override;
    void showDatabaseNotWritableError () override;
    void showLibraryUnavailable (const juce::String& title, const juce::String& text) override;
    void showWelcome () override;
    void showLicenseAgreement (std::function<void (bool)> onDecision) override;
    void showConfirmation (const juce::String& title, const juce::String& text,
                           std::function<void (bool)> onAnswer) override;

    ViewController* getViewController () const { return viewController.get (); }

private:
    App& application;
    DesktopServices services;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<ViewController> viewController;
};

/** The factory for App::Setup::makeUserInterface. */
std::function<std::unique_ptr<UserInterface> (App&)>
makeMainInterface (DesktopServices services = DesktopServices::makeDefault ());
