#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvon
{
/** The base of the player's in-window modal dialogs: a component whose modal state ends with
    result 0 on Escape (while closeOnEscape is set) and on command-Q (Ctrl-Q on Linux). Any
    component inside a dialog ends that dialog with exitEnclosingDialog.

    The keyboard belongs to a modal dialog: it gives its first editable text field the focus
    when it opens, keeps Tab inside itself, and passes no key on to the views behind it. A key
    that reaches it while the focus still lies on a view behind it (the window system may keep
    the focus from the window for a moment) goes to its text field, which then takes the focus.
    When a view of its window behind it takes the focus while it is the foremost modal
    component (the window gets the system focus back after the dialog opened, and the framework
    hands it to the view that had it), the dialog gives it to its text field again.

    Lifecycle: built by its constructor, shown modally by the code that owns it, which gets the
    result from the modal loop and then deletes it. Message thread only. */
class DialogBase : public juce::Component, private juce::FocusChangeListener
{
public:
    DialogBase ();
    ~DialogBase () override;

    /** Escape and command-Q end the dialog with 0. While the dialog is modal every other key
        stays with it (Escape too when closeOnEscape is off, so the parent sees it); otherwise
        it goes on to the parent. */
    bool keyPressed (const juce::KeyPress& key) override;
    /** Key changes of a modal dialog stay with it. */
    bool keyStateChanged (bool isKeyDown) override;
    /** The first editable text field is the default focus. */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser () override;

    /** Ends the outermost dialog around the component (the component included) that is the
        foremost modal component with the result; without one, ends the component's own modal
        state (nothing when it is not modal). A null component does nothing. */
    static void exitEnclosingDialog (juce::Component* component, int result);

    bool closeOnEscape = true;

private:
    void globalFocusChanged (juce::Component* focused) override;
};
} // namespace tarvon
