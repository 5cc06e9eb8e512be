#pragma once

#include "library/database/SonivoSampleLibrary.h"
#include "ui/browser/BrowserServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The custom callback of one item of the pool combo box's menu: runs its action on the combo
    box; a true result lets the menu deliver the item's id to the combo box, false keeps it
    back. Reference counted: owned by the menu item. Message thread only. */
class GenericComboBoxMenuItemCallBack : public juce::PopupMenu::CustomCallback
{
public:
    using Action = std::function<bool (juce::Component::SafePointer<juce::ComboBox>)>;

    GenericComboBoxMenuItemCallBack (juce::Component::SafePointer<juce::ComboBox> box, Action actionToRun);
    ~GenericComboBoxMenuItemCallBack () override;

    bool menuItemTriggered () override;

private:
    juce::Component::SafePointer<juce::ComboBox> comboBox;
    Action action;
};

/** One text input in the combo box's own label: makes the text editable, opens the label's
    editor and, when the user enters a changed text, hands the label to its action. It ends
    when the user closes the editor, whether with a new text or not (Escape or the same text
    end it without the action), so a later input never meets a listener left over. When the
    program replaces the label's text while the editor is open (the menu delivering the
    chosen item's id does), the editor opens again. It also ends when the combo box goes (the
    overlay removed while the editor is open).

    Lifecycle: made with new by the code that starts the input and owns itself: once ended it
    hands itself to an asynchronous deleter (deleted on a later turn of the message loop).
    Threads: message thread only. */
class GenericScopedComboBoxInputAction : public juce::Label::Listener, private juce::ComponentListener
{
public:
    using Action = std::function<void (juce::Component::SafePointer<juce::Label>)>;

    GenericScopedComboBoxInputAction (juce::Component::SafePointer<juce::ComboBox> box, Action actionToRun);
    ~GenericScopedComboBoxInputAction () override;

    void labelTextChanged (juce::Label* labelThatChanged) override;
    void editorHidden (juce::Label* labelOfEditor, juce::TextEditor& editor) override;

    /** The inputs started and not yet ended (for tests). */
    static int getNumActive () noexcept { return numActive; }

private:
    void end ();
    void componentBeingDeleted (juce::Component& component) override;

    juce::Component::SafePointer<juce::ComboBox> comboBox;
    juce::Component::SafePointer<juce::Label> label;
    Action action;
    bool ended = false;
    static int numActive;
};

/** The pool selector's filler: gives the overlay's combo box its menu ("Create new pool", a
    separator, then one submenu per saved pool with "Load", "Rename" and "Delete") and shows the
    active pool's name as its text; refills on every change message of the library.

    Names a rename would take are checked here: an empty name, a pool's name other than the
    renamed one's or the working pool's name ("WorkingPool") fail like a name the library
    refuses, with the "Attention" message, and nothing changes.

    Lifecycle: owned by the filter area; setLibrary binds it (and starts listening); the
    combo box pointer goes empty when the overlay is removed, after which changes do nothing.
    The destructor stops listening. Threads: message thread only. */
class VivaroPoolUIComponentManager : public juce::ChangeListener
{
public:
    enum MenuId
    {
        createId = 1000,
        loadId = 1,
        renameId = 2,
        deleteId = 3
    };

    VivaroPoolUIComponentManager () = default;
    ~VivaroPoolUIComponentManager () override;

    void setLibrary (SonivoSampleLibrary* libraryToUse, BrowserHost* hostToUse);

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Refills the combo box's menu and text. */
    void manageComboBox (juce::Component::SafePointer<juce::ComboBox> box);

    juce::Component::SafePointer<juce::ComboBox> comboBox;

private:
    bool createPool (const juce::String& name);
    bool renamePool (const juce::String& oldName, const juce::String& newName);
    void showNameTakenMessage ();
    void showActiveName (juce::Component::SafePointer<juce::Label> label);

    SonivoSampleLibrary* library = nullptr;
    BrowserHost* host = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VivaroPoolUIComponentManager)
};
