#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** How the userbank actions report a failure to the user: an asynchronous warning box with one
    "OK" button (the framework's alert window), shown without waiting for it to close.

    The runner that shows the box can be replaced, so that code driving the actions without a
    user (tests) records the boxes instead of opening windows; with no runner set the real
    alert window is shown.

    Threads: message thread only.
*/
class WarningMessageBox
{
public:
    using Runner = std::function<void (const juce::String& title, const juce::String& message)>;

    /** Shows the box through the current runner. */
    static void show (const juce::String& title, const juce::String& message);

    /** The framework's asynchronous alert window with the warning icon and "OK"; nothing
        where there is no display. */
    static void showAlertWindow (const juce::String& title, const juce::String& message);

    /** Sets the runner while it lives and puts the previous one back afterwards. */
    class ScopedRunner
    {
    public:
        explicit ScopedRunner (Runner runner);
        ~ScopedRunner ();

    private:
        Runner previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedRunner)
    };

private:
    static Runner& currentRunner ();
};
