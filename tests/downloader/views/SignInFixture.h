#pragma once

#include "downloader/core/App.h"
#include "downloader/core/ProductLoader.h"
#include "downloader/views/DesktopServices.h"
#include "downloader/views/MainWindow.h"
#include "downloader/views/ViewController.h"
#include "tests/downloader/WebClientFixture.h"

namespace kestrova::test
{
/** The desktop as the tests see it: folder requests wait for the test's answer, opened
    addresses and quit requests are counted. */
struct DesktopDouble
{
    struct FolderRequest
    {
        juce::String title;
        juce::File start;
        std::function<void (juce::File)> answer;
    };

    DesktopServices makeServices ();

    std::vector<FolderRequest> folderRequests;
    std::vector<juce::URL> openedUrls;
    int quits = 0;
};

/** Stands in for the product list: counts the loads; the test drives progress and failure
    through the view controller and the login controller. */
struct ProductLoaderDouble : ProductLoader
{
    void loadProducts () override { ++loads; }
    int loads = 0;
};

/** The real window of the application, in-process under Xvfb, over the web service stand-in
    in a fresh HOME, with the desktop and the product list stood in for. */
class SignInWindow : public WebClientFixture
{
protected:
    void SetUp () override;
    void TearDown () override;

    /** Builds the application (not initialised yet). */
    void startApp ();
    void stopApp ();

    MainWindow::MainComponent& main () { return app->mainWindow->getMainComponent (); }
    juce::Component* content () { return main ().getContent (); }
    ViewController& viewController ();

    /** The message overlay in front, or null. */
    class MessageOverlay* message ();

    juce::File appDataFolder () const { return home.getChildFile (".config/KestrovaDownloader"); }
    juce::StringArray logMessages () const;

    standin::StandInService::Account account;
    std::unique_ptr<App> app;
    DesktopDouble desktop;
    ProductLoaderDouble* products = nullptr;
    juce::File home;
    juce::String previousHome;
};

/** A left click at the centre of a component, through the window's peer as the system sends
    it. */
void clickOn (MainWindow& window, juce::Component& component);
} // namespace kestrova::test
