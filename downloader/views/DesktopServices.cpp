/*
 * Supplies the real desktop actions as replaceable function objects and guards the one that opens
 * web pages. Callers pass an address to openWebPage, which checks it before calling the stored
 * openUrl.
 */
#include "downloader/views/DesktopServices.h"

#include <memory>

DesktopServices DesktopServices::makeDefault ()
{
    DesktopServices services;
    services.chooseFolder = [] (const juce::String& title, const juce::File& start,
                                std::function<void (juce::File)> onChosen)
    {
        // The chooser lives until its answer has been given.
        auto chooser = std::make_shared<juce::FileChooser> (title, start, juce::String ());
        // Returns at once. The callback holds the chooser's shared pointer, so the chooser
        // outlives this function.
        chooser->launchAsync (juce::FileBrowserComponent::openMode |
                                  juce::FileBrowserComponent::canSelectDirectories,
                              [chooser, onChosen] (const juce::FileChooser& answered) mutable
                              {
                                  onChosen (answered.getResult ());
                                  // Released by a later message, not inside its own callback.
                                  juce::MessageManager::callAsync ([keep = std::move (chooser)] {});
                              });
    };
    services.openUrl = [] (const juce::URL& url) { url.launchInDefaultBrowser (); };
    services.quit = [] { juce::JUCEApplicationBase::quit (); };
    return services;
}

bool openWebPage (const DesktopServices& services, const juce::URL& url)
{
    const auto scheme = url.getScheme ().toLowerCase ();
    // The scheme was lowered first, so "HTTPS" passes too. An address without a host is refused,
    // and an unset openUrl gives false, where calling it would throw.
    if ((scheme != "http" && scheme != "https") || url.getDomain ().isEmpty () || !services.openUrl)
        return false;
    services.openUrl (url);
    return true;
}
