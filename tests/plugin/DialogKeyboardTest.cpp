// Typing while a dialog of the player is open: the keys go to the dialog's field, also when
// the window system left the keyboard focus on a view behind the dialog, and never to the
// views behind it. And the framework's file chooser box opens the selected file on Return.

#include "library/items/UserbankFolder.h"
#include "tests/plugin/EditorTestSupport.h"
#include "ui/browser/BrowserFolderContainer.h"
#include "ui/browser/HoverEffectListBox.h"
#include "ui/browser/LibraryItemListBoxModel.h"
#include "ui/foundation/toolkit/TextEditDialog.h"

using sonivo::test::EditorFixture;
using sonivo::test::findDescendant;
using sonivo::test::pumpMessagesFor;
using sonivo::test::pumpMessagesUntil;

namespace
{
/** The shown pop-up menu window, or null. */
juce::Component* findMenuWindow ()
{
    auto& desktop = juce::Desktop::getInstance ();
    for (int i = 0; i < desktop.getNumComponents (); ++i)
        if (auto* handler = desktop.getComponent (i)->getAccessibilityHandler ())
            if (handler->getRole () == juce::AccessibilityRole::popupMenu)
                return desktop.getComponent (i);
    return nullptr;
}

/** Values of the engine's parameters that only an edit changes (the loading state of a loop
    moves by itself). */
std::map<juce::String, juce::String> editableValues (tvnControllableAPI::Controllable& root)
{
    std::map<juce::String, juce::String> values;
    for (auto* parameter : root.getParameters ())
    {
        const auto name = parameter->getName ();
        if (!name.containsIgnoreCase ("rendering") && !name.containsIgnoreCase ("adjusting") &&
            !name.containsIgnoreCase ("jobQueue"))
            values[name] = parameter->getValue ()->toString ();
    }
    return values;
}
} // namespace

/** The player's window on screen with its browser on the userbank column, loop 0 holding a
    sample and selected at a pitch of +5 semitones. */
class DialogKeyboard : public EditorFixture
{
protected:
    DialogKeyboard ()
    {
        openEditor ();
        EXPECT_TRUE (waitForEditorFocus ());
        root = instance ().engine->getControllable ();
        root->findParameter ("loop0.fileName")->getValue ()->setFromString ("sonivo:Bank/a.wav");
        root->findParameter ("editLoopIndex")->getValue ()->setAsInt (0);
        pitch = root->findParameter ("loop0.pitchSemitones.xyMode");
        EXPECT_NE (pitch, nullptr);
        if (pitch != nullptr)
            pitch->getValue ()->setAsInt (5);

        container = findDescendant<BrowserFolderContainer> (main ());
        EXPECT_NE (container, nullptr);
        if (container == nullptr)
            return;
        auto& top = container->getColumnParent (0)->getChildren ();
        for (int row = 0; row < top.size (); ++row)
            if (top[row]->getName () == "USERBANKS")
                container->getColumn (0)->selectRow (row);
        pumpMessagesFor (100);
    }

    /** Right-clicks the row (-1: the empty area) of the userbank column, picks the menu's
        entry at the index with the keyboard, and runs typeInto on the dialog that comes up.

        The framework closes a pop-up menu by itself, without a choice, when another program's
        window takes the keyboard focus (other tests' windows on the display take it at any
        moment), and on Linux also when the window under the menu is told of a new position or
        size, which it takes for a drag of its title bar. A user then opens the menu again; so
        does this, with the keyboard back on the window, until the dialog has come up (for at
        most a minute). */
    void chooseAndType (int row, int entryIndex, std::function<void (tarvon::TextEditDialog&)> typeInto)
    {
        bool cameUp = false;
        int menus = 0;
        const auto givingUp = juce::Time::getMillisecondCounterHiRes () + 60000.0;
        while (!cameUp && juce::Time::getMillisecondCounterHiRes () < givingUp)
        {
            pumpMessagesUntil ([this] { return windowHasKeyboard (); }, 10000);
            // Each step runs from the message loop of the menu or the dialog, which must return
            // before the next one can come up. The steps of a menu that closed are let go.
            auto open = std::make_shared<bool> (true);
            whenReady (open, givingUp, findMenuWindow,
                       [entryIndex]
                       {
                           auto* menu = findMenuWindow ();
                           for (int i = 0; i <= entryIndex; ++i)
                               menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
                           menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
                       });
            whenReady (open, givingUp,
                       [this] { return findDescendant<tarvon::TextEditDialog> (main ()); },
                       [this, typeInto, &cameUp]
                       {
                           cameUp = true;
                           typeInto (*findDescendant<tarvon::TextEditDialog> (main ()));
                       });
            container->getModel (1)->showPopupMenu (
                row, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
            *open = false;
            ++menus;
            pumpMessagesFor (50);
        }
        EXPECT_TRUE (cameUp) << "the dialog never came up (menus opened: " << menus << ")";
    }

    /** Runs then from the message loop once ready returns a component, polled every 20 ms while
        the menu it belongs to is open. Past the time to give up, it closes the menu. */
    static void whenReady (std::shared_ptr<bool> open, double givingUp,
                           std::function<juce::Component* ()> ready, std::function<void ()> then)
    {
        juce::Timer::callAfterDelay (
            20,
            [=]
            {
                if (!*open)
                    return;
                if (ready () != nullptr)
                    then ();
                else if (juce::Time::getMillisecondCounterHiRes () < givingUp)
                    whenReady (open, givingUp, ready, then);
                else
                    juce::PopupMenu::dismissAllActiveMenus ();
            });
    }

    void type (const juce::String& text)
    {
        for (auto c : text)
            editor->getPeer ()->handleKeyPress (juce::KeyPress ((int)c, {}, c));
    }

    void press (int keyCode) { editor->getPeer ()->handleKeyPress (juce::KeyPress (keyCode)); }

    tvnControllableAPI::Controllable* root = nullptr;
    tvnControllableAPI::Parameter* pitch = nullptr;
    BrowserFolderContainer* container = nullptr;
};

TEST_F (DialogKeyboard, TypingIntoEachNameDialogFillsItsFieldAndLeavesTheViewsBehindAlone)
{
    ASSERT_NE (container, nullptr);
    ASSERT_NE (pitch, nullptr);
    auto userbanks = container->getColumnParent (1);
    ASSERT_NE (dynamic_cast<UserbankFolder*> (userbanks), nullptr);
    ASSERT_TRUE (dynamic_cast<UserbankFolder&> (*userbanks).create ("Folder").isEmpty ());
    container->openColumnFor (userbanks, nullptr);
    pumpMessagesFor (50);

    struct Case
    {
        const char* dialog;
        const char* rowName; // the clicked row of the userbank column; null: its empty area
        int entryIndex;   // in the menu of that click
        bool focusBehind; // the window system left the focus on the column behind the dialog
        const char* typed;
    };
    // Empty area: "Create Userbank", "Create Folder". The empty folder's row: "Rename Folder",
    // "Delete Folder", "Create Userbank", "Create Folder".
    const Case cases[] = {
        {"Save As Userbank", nullptr, 0, false, "Bank 6"},
        {"Save As Userbank", nullptr, 0, true, "Bank 7"},
        {"Create Folder", nullptr, 1, false, "Drums 6"},
        {"Create Folder", nullptr, 1, true, "Drums 7"},
        {"Rename Folder", "Folder", 0, true, "Kits 6"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dialog) + (c.focusBehind ? ", focus behind" : ""));
        container->getColumn (1)->grabKeyboardFocus ();
        const auto before = editableValues (*root);
        const int selectedBefore = container->getColumn (0)->getSelectedRow ();
        juce::String fieldText;
        bool fieldHadFocus = false;
        int row = -1;
        if (c.rowName != nullptr)
        {
            auto& rows = container->getColumnParent (1)->getChildren ();
            for (int i = 0; i < rows.size (); ++i)
                if (rows[i]->getName () == c.rowName)
                    row = i;
            ASSERT_GE (row, 0);
        }
        chooseAndType (row, c.entryIndex,
                       [&] (tarvon::TextEditDialog& dialog)
                       {
                           // While another test's window on the display holds the keyboard, no
                           // view of this window can have it; the keys below must still reach the
                           // field. When the window gets it back, the framework first hands it to
                           // the view that had it, and the dialog takes it back from there.
                           fieldHadFocus = pumpMessagesUntil (
                               [&]
                               {
                                   return dialog.textEditor.hasKeyboardFocus (false) ||
                                          !editor->getPeer ()->isFocused ();
                               },
                               10000);
                           if (c.focusBehind)
                               container->getColumn (1)->grabKeyboardFocus ();
                           dialog.textEditor.setText ({}, false);
                           type (c.typed);
                           // Keys that move a slider, a selector or a list behind.
                           press (juce::KeyPress::upKey);
                           press (juce::KeyPress::rightKey);
                           fieldText = dialog.textEditor.getText ();
                           EXPECT_EQ (editableValues (*root), before);
                           press (juce::KeyPress::returnKey);
                           // The field reports Return through a posted message, which comes
                           // before this check's; the check only keeps a dialog that stays from
                           // hanging the test.
                           juce::Component::SafePointer<juce::Component> shown (&dialog);
                           juce::Timer::callAfterDelay (10000, [shown]
                           {
                               if (shown != nullptr && shown->isCurrentlyModal (false))
                               {
                                   ADD_FAILURE () << "Return did not end the dialog";
                                   shown->exitModalState (0);
                               }
                           });
                       });
        EXPECT_TRUE (fieldHadFocus) << "the field lacked the focus when the dialog opened";
        EXPECT_EQ (fieldText, c.typed);
        EXPECT_EQ (pitch->getValue ()->getAsInt (), 5);
        EXPECT_EQ (container->getColumn (0)->getSelectedRow (), selectedBefore);
        juce::StringArray names;
        for (auto* child : container->getColumnParent (1)->getChildren ())
            names.add (child->getName ());
        EXPECT_TRUE (names.contains (c.typed)) << names.joinIntoString (", ");
    }
}

TEST_F (DialogKeyboard, ReturnInTheLoadChoosersListOpensTheClickedFile)
{
    // The Standalone's "Load a saved state..." over the player's window, which keeps the
    // keyboard focus: the window system hands it neither to the chooser box as it comes up nor
    // when its list is clicked.
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                            .getChildFile ("saved states");
    folder.createDirectory ();
    for (auto name : {"Groove.xml", "Loop Set 1.xml", "Loop Set 2.xml"})
        folder.getChildFile (name).replaceWithText ("<state/>");
    juce::FileChooser chooser ("Load a saved state", folder, "*");
    juce::File chosen;
    chooser.launchAsync (juce::FileBrowserComponent::openMode |
                             juce::FileBrowserComponent::canSelectFiles,
                         [&] (const juce::FileChooser& fc) { chosen = fc.getResult (); });
    juce::FileChooserDialogBox* box = nullptr;
    juce::FileListComponent* list = nullptr;
    ASSERT_TRUE (pumpMessagesUntil (
        [&]
        {
            auto& desktop = juce::Desktop::getInstance ();
            for (int i = 0; i < desktop.getNumComponents (); ++i)
                if ((box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i))))
                    if ((list = findDescendant<juce::FileListComponent> (*box)))
                        return list->getModel ()->getNumRows () == 3;
            return false;
        },
        30000)); // the box lists the folder on a thread of its own

    pumpMessagesFor (300); // the box lays itself out and shows its rows
    int row = -1;
    for (int i = 0; i < 3; ++i)
        if (list->getModel ()->getNameForRow (i) == "Loop Set 1.xml")
            row = i;
    ASSERT_GE (row, 0);
    // A click selects the row; the focus stays with the player's window behind the box, as
    // the window system leaves it.
    list->selectRow (row);
    editor->grabKeyboardFocus ();
    ASSERT_FALSE (box->hasKeyboardFocus (true));
    auto* peer = box->getPeer ();
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (
        pumpMessagesUntil ([&] { return chosen.getFileName () == "Loop Set 1.xml"; }, 10000))
        << "chosen: " << chosen.getFullPathName ();
    if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating ())
        modal->cancelAllModalComponents ();
    pumpMessagesFor (50);
}

TEST_F (DialogKeyboard, EscapeEndsANameDialogWhereverTheFocusIs)
{
    ASSERT_NE (container, nullptr);
    for (const bool focusBehind : {false, true})
    {
        SCOPED_TRACE (focusBehind ? "focus behind" : "focus in the field");
        container->getColumn (1)->grabKeyboardFocus ();
        bool ended = false;
        chooseAndType (-1, 1, // "Create Folder"
                       [&] (tarvon::TextEditDialog& dialog)
                       {
                           if (focusBehind)
                               container->getColumn (1)->grabKeyboardFocus ();
                           type ("Nope");
                           press (juce::KeyPress::escapeKey);
                           juce::Component::SafePointer<juce::Component> shown (&dialog);
                           juce::Timer::callAfterDelay (10000, [shown] // as above
                           {
                               if (shown != nullptr && shown->isCurrentlyModal (false))
                               {
                                   ADD_FAILURE () << "Escape did not end the dialog";
                                   shown->exitModalState (1);
                               }
                           });
                           ended = true;
                       });
        EXPECT_TRUE (ended);
        for (auto* child : container->getColumnParent (1)->getChildren ())
            EXPECT_NE (child->getName (), "Nope");
    }
}
