#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The window side of the application, supplied by the program that runs it (the views
    library builds the real one), so that the core does not depend on its views.

    App::initialise calls open() first: it opens the main window (App::mainWindow) and
    registers the view controller with the controllers. The application then chooses the first
    screen and asks for it here, or starts the stored-key login, whose outcome reaches the view
    controller as login events. Destroying the interface unregisters the view controller and
    closes the window.

    Threads: message thread only.
*/
class UserInterface
{
public:
    virtual ~UserInterface() = default;

    virtual void open() = 0;
    /** The error message over an empty window; confirming or closing it quits. */
    virtual void showDatabaseNotWritableError() = 0;
    /** The same for a library file that another program holds locked, or that is damaged:
        the message says which file and what to do. The default (no window) shows nothing. */
    virtual void showLibraryUnavailable (const juce::String& title, const juce::String& text)
    {
        juce::ignoreUnused (title, text);
    }
    /** The first start's request for a soundbank folder. */
    virtual void showWelcome() = 0;
    /** Shows the soundbank licence agreement and later calls back with the user's decision.
        The default (a window side without the agreement) declines at once. */
    virtual void showLicenseAgreement (std::function<void (bool)> onDecision) { onDecision (false); }
    /** Asks a yes-or-no question and later calls back with the answer (true for yes). The
        default (a window side that cannot ask) answers no at once. */
    virtual void showConfirmation (const juce::String& title, const juce::String& text,
                                   std::function<void (bool)> onAnswer)
    {
        juce::ignoreUnused (title, text);
        onAnswer (false);
    }
};
