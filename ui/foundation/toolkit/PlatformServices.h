#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tarvon
{
/** The desktop services that views reach outside the plug-in window: the system's file and
    folder choosers and revealing a file in the system's file browser. Every view goes through
    the current object, so that tests can answer choosers themselves and no test starts a
    desktop program.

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

    virtual ~PlatformServices () = default;

    /** Shows a chooser for existing files or folders and calls back once with the result;
        the callback may come later, on the message thread. */
    virtual void chooseFiles (const ChooserRequest& request, ChooserCallback callback) = 0;

    /** Shows the file in the system's file browser. */
    virtual void revealToUser (const juce::File& file) = 0;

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

/** The framework's own choosers (asynchronous) and juce::File::revealToUser. */
class DesktopPlatformServices : public PlatformServices
{
public:
    void chooseFiles (const ChooserRequest& request, ChooserCallback callback) override;
    void revealToUser (const juce::File& file) override;

private:
    std::unique_ptr<juce::FileChooser> chooser;
};
} // namespace tarvon
