/*
 * Keeps one process-wide pointer to a replacement service object and hands callers either that
 * object or a desktop implementation. ScopedOverride swaps the pointer in its constructor and puts
 * the old value back in its destructor, so overrides nest like a stack. The desktop object holds a
 * single file chooser, which the open and save requests share.
 */
#include "ui/foundation/toolkit/PlatformServices.h"

namespace tarvon
{
// Returns a reference to the pointer itself, so get() and ScopedOverride work on the same slot.
// Null means that no override is active.
PlatformServices*& PlatformServices::current ()
{
    static PlatformServices* object = nullptr;
    return object;
}

PlatformServices& PlatformServices::get ()
{
    static DesktopPlatformServices desktop;
    auto* object = current ();
    return object != nullptr ? *object : desktop;
}

// The initialiser saves the old pointer before the body overwrites it. Nested overrides must end
// in reverse order, and the replacement must outlive its override.
PlatformServices::ScopedOverride::ScopedOverride (PlatformServices& replacement)
    : previous (current ())
{
    current () = &replacement;
}

PlatformServices::ScopedOverride::~ScopedOverride ()
{
    current () = previous;
}

void DesktopPlatformServices::chooseFiles (const ChooserRequest& request, ChooserCallback callback)
{
    // One chooser at a time: a new request replaces (and so cancels) the one still open.
    chooser = std::make_unique<juce::FileChooser> (request.title, request.initialLocation,
                                                   request.filePatterns);
    int flags = juce::FileBrowserComponent::openMode |
                (request.chooseFolders ? juce::FileBrowserComponent::canSelectDirectories
                                       : juce::FileBrowserComponent::canSelectFiles);
    if (request.allowMultiple)
        flags |= juce::FileBrowserComponent::canSelectMultipleItems;

    // The dialog runs after this method has returned, so the chooser has to stay in the member
    // until the lambda is called.
    chooser->launchAsync (flags,
                          [callback] (const juce::FileChooser& fc)
                          {
                              juce::Array<juce::File> results;
                              // Empty files are dropped, so a cancelled dialog reaches the
                              // callback as an empty array.
                              for (const auto& file : fc.getResults ())
                                  if (file != juce::File ())
                                      results.add (file);
                              callback (results);
                          });
}

void DesktopPlatformServices::chooseFileToSave (const ChooserRequest& request,
                                                SaveChooserCallback callback)
{
    // Uses the same member as chooseFiles, so a save request also replaces an open dialog for
    // choosing files.
    chooser = std::make_unique<juce::FileChooser> (request.title, request.initialLocation,
                                                   request.filePatterns);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode |
                              juce::FileBrowserComponent::canSelectFiles |
                              juce::FileBrowserComponent::warnAboutOverwriting,
                          [callback] (const juce::FileChooser& fc) { callback (fc.getResult ()); });
}

void DesktopPlatformServices::revealToUser (const juce::File& file)
{
    file.revealToUser ();
}

bool DesktopPlatformServices::launchInDefaultBrowser (const juce::URL& url)
{
    return url.launchInDefaultBrowser ();
}

void DesktopPlatformServices::showMessageBox (const juce::String& title,
                                              const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, title, message);
}
} // namespace tarvon
