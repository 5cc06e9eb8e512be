#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps typing inside a modal window: the player's dialogs and the framework's file chooser
    box that the product look styles.

    The framework gives a modal window the keyboard focus when it opens or is clicked only if
    the window system lets its window take the focus at that moment; when it does not (a pop-up
    menu has just had the focus, a new window is not mapped yet), the focus stays on the view
    behind the window. Keys typed then are handed by the framework to the modal window itself,
    not to its field or list, and a key the window does not use goes on to its parents. These
    functions pick the window's typing target and hand such stray keys to it.

    Message thread only. */
namespace dialogKeyboardFocus
{
/** What typing in the window is for: its first text field that can be edited, in the
    framework's keyboard focus order, else its first list box; null when it has neither. Only
    showing, enabled components count. */
juce::Component* findTypingTarget (juce::Component& window);

/** A focus traverser for a window whose default component is its typing target (the
    framework's choice when it has none), so the target takes the focus when the window grabs
    it, as a modal window does when it opens. */
std::unique_ptr<juce::ComponentTraverser> createTraverser (juce::Component& window);

/** For a key that the framework handed to the window while the focus lay outside it: gives
    the target (as a rule the window's typing target) the focus and the key. True when the
    target used the key; false, without a change, when the focus is inside the window or the
    target is null or not showing. */
bool deliverStrayKey (juce::Component& window, juce::Component* target, const juce::KeyPress& key);

/** Makes the framework's file chooser box around the browser hand stray keys to its file list
    (Return opens the selected file, the arrows move the selection), as its list does when it
    has the focus; Escape still closes the box. Nothing when the browser is not inside such a
    box; attaching again changes nothing. The router lives as long as the box. */
void routeStrayKeysOfFileChooserBox (juce::FileBrowserComponent& browser);
} // namespace dialogKeyboardFocus
