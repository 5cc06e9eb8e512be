#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tarvon
{
/** The desktop services that views and commands reach outside the plug-in window: the
    system's choosers for opening files or folders and for saving a file, revealing a file in
    the system's file browser, opening a web address in the default browser and the system's
    message box. Every caller goes through the current object, so that tests can answer
    choosers themselves, see what would have been shown, and no test starts a desktop program.

    Lifecycle: the desktop implementation is built on first use and lives until the program
    ends; ScopedOverride puts another object in its place for its own lifetime.
    Threads: message thread only. */
class PlatformServices
{
public:
    struct ChooserRequest
    {
        juce::String title;
        juce::File initialLocation;
        /** Wildcards as juce::FileChooser takes them; empty for any file. */
        juce::String filePatterns;
        bool chooseFolders = false;
        bool allowMultiple = false;
    };

    /** Gets the chosen files, or an empty array when the chooser was cancelled. */
    using ChooserCallback = std::function<void (const juce::Array<juce::File>&)>;
    /** Gets the file chosen to save to, or juce::File() when the chooser was cancelled. */
    using SaveChooserCallback = std::function<void (const juce::File&)>;

    virtual ~PlatformServices () = default;

    /** Shows a chooser for existing files or folders and calls back once with the result;
        the callback may come later, on the message thread. */
    virtual void chooseFiles (const ChooserRequest& request, ChooserCallback callback) = 0;

    /** Shows a chooser for a file to save to (asking before an existing file is chosen) and
        calls back once with the result; the callback may come later, on the message thread.
        The request's chooseFolders and allowMultiple are not used. */
    virtual void chooseFileToSave (const ChooserRequest& request, SaveChooserCallback callback) = 0;

    /** Shows the file in the system's file browser. */
    virtual void revealToUser (const juce::File& file) = 0;

    /** Opens the address in the system's default web browser; false when no browser could be
        started. */
    virtual bool launchInDefaultBrowser (const juce::URL& url) = 0;

    /** Shows an information message box with an OK button and returns at once. */
    virtual void showMessageBox (const juce::String& title, const juce::String& message) = 0;

    /** The object every view uses now. */
    static PlatformServices& get ();

    /** Puts the given object in place of the current one while alive. */
    class ScopedOverride
    {
    public:
        explicit ScopedOverride (PlatformServices& replacement);
        ~ScopedOverride ();
        ScopedOverride (const ScopedOverride&) = delete;
        ScopedOverride& operator= (const ScopedOverride&) = delete;

    private:
        PlatformServices* previous;
    };

private:
    static PlatformServices*& current ();
};

/** The framework's own choosers (asynchronous), juce::File::revealToUser,
    juce::URL::launchInDefaultBrowser and the framework's asynchronous message box. */
class DesktopPlatformServices : public PlatformServices
{
public:
    void chooseFiles (const ChooserRequest& request, ChooserCallback callback) override;
    void chooseFileToSave (const ChooserRequest& request, SaveChooserCallback callback) override;
    void revealToUser (const juce::File& file) override;
    bool launchInDefaultBrowser (const juce::URL& url) override;
    void showMessageBox (const juce::String& title, const juce::String& message) override;

private:
    std::unique_ptr<juce::FileChooser> chooser;
};
} // namespace tarvon
