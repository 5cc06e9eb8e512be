/*
 * Checks the "Edit" menu that the main menu model builds at index 0: its entries, their enabled
 * states and what choosing one does. Each test first selects loops in the loops view of an editor
 * open on screen, since the selection decides the menu's texts and the loops that change. It then
 * flattens the built menu into plain lists, runs a command through the command manager or hands an
 * id to the model. Effects are read back from the undo description, the tooltips setting and the
 * loops' colour values.
 */
#include "engine/core/SonivoLoop.h"
#include "tests/plugin/EditorTestSupport.h"
#include "ui/player/KeyAssignmentArea.h"
#include "ui/player/LoopsViewComponent.h"

using sonivo::test::EditorFixture;

namespace
{
/** A submenu of a built menu: its title and its items' ids, texts and enabled states. */
struct EditSubmenu
{
    juce::String title;
    std::vector<int> ids;
    juce::StringArray texts;
    std::vector<bool> enabled;
};

std::vector<EditSubmenu> submenusOf (const juce::PopupMenu& menu)
{
    std::vector<EditSubmenu> result;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
    {
        const auto& item = it.getItem ();
        EditSubmenu sub{item.text, {}, {}, {}};
        // An item without a submenu stays in the result with empty lists, so the result's size
        // counts every top-level entry.
        if (item.subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator inner (*item.subMenu); inner.next ();)
            {
                sub.ids.push_back (inner.getItem ().itemID);
                sub.texts.add (inner.getItem ().text);
                sub.enabled.push_back (inner.getItem ().isEnabled);
            }
        result.push_back (sub);
    }
    return result;
}
} // namespace

/** The editor on screen, focused, and a main menu model connected to its instance. */
class EditMenu : public EditorFixture
{
protected:
    EditMenu ()
    {
        openEditor ();
        // ASSERT_ macros cannot be used in a constructor, so a focus timeout is recorded as a
        // failure and the set-up goes on.
        EXPECT_TRUE (waitForEditorFocus ());
        model.connect (nullptr, &instance ());
        loops = main ().keyAssignmentArea->loopsView;
    }

    // Runs before the base destructor resets the editor and the processor, so the model is
    // disconnected while the instance still exists.
    ~EditMenu () override { model.connect (nullptr, nullptr); }

    juce::String colourCode (int loop)
    {
        return instance ().engine->getLoop (loop)->getControllable ()->findParameter ("colourCode")->getValue ()->toString ();
    }

    MainMenuModel model;
    LoopsViewComponent* loops = nullptr;
};

TEST_F (EditMenu, HoldsTheLoopCommandsOfTheLoopsViewAndTheKeyColours)
{
    ASSERT_NE (loops, nullptr);
    for (const auto& [first, half] : {std::pair{3, "Lower"}, std::pair{40, "Upper"}})
    {
        SCOPED_TRACE (first);
        loops->selectLoop (first);
        const auto menu = submenusOf (model.getMenuForIndex (0, "Edit"));
        // Must stay fatal: the loop below indexes titles and ids, five entries each, by the menu's
        // size.
        ASSERT_EQ (menu.size (), 5u);
        const char* titles[] = {"Clear", "Export", "Show", "Key Settings", "Colour"};
        const std::vector<int> ids[] = {{10010, 10011, 10012}, {10020, 10021}, {10030},
                                        {10040, 10041}, {10100, 10101, 10102, 10103, 10104}};
        for (size_t i = 0; i < menu.size (); ++i)
        {
            EXPECT_EQ (menu[i].title, titles[i]);
            EXPECT_EQ (menu[i].ids, ids[i]) << titles[i];
        }
        const juce::StringArray clearTexts{juce::String ("Clear Selected Keys"),
                                           juce::String ("Clear ") + half + " Keyboard",
                                           juce::String ("Clear All")};
        EXPECT_EQ (menu[0].texts, clearTexts);
        EXPECT_EQ (menu[1].texts, juce::StringArray ({"Export Original", "Export Modified"}));
        // The commands are found (so enabled) although the editor holds the focus; only
        // "Paste Settings" waits for a copy.
        EXPECT_EQ (menu[0].enabled, (std::vector<bool>{true, true, true}));
        EXPECT_EQ (menu[2].enabled, (std::vector<bool>{true}));
        EXPECT_EQ (menu[3].enabled, (std::vector<bool>{true, false}));
    }
}

TEST_F (EditMenu, ItsCommandItemsReachTheLoopsViewAndTheProductCommandsStillReachTheEditor)
{
    ASSERT_NE (loops, nullptr);
    loops->selectLoop (5);
    model.getMenuForIndex (0, "Edit");
    auto& commands = *instance ().commandManager;
    // A menu item is carried out through the command manager, as the pop-up does.
    EXPECT_TRUE (commands.invokeDirectly (LoopsViewComponent::clearAllCommand, false));
    EXPECT_EQ (instance ().undoManager->getUndoDescription (), "Clear All Keys");

    auto& tooltips = SonivoSettings::getInstance ()->enableTooltips.value;
    // The starting value is whatever the settings hold, so the toggle is compared with that; the
    // base fixture restores the saved value.
    const bool before = tooltips.get ();
    EXPECT_TRUE (commands.invokeDirectly (MainApplicationCommandTarget::toggleTooltips, false));
    EXPECT_EQ (tooltips.get (), ! before);
}

TEST_F (EditMenu, AKeyColourChoiceColoursEverySelectedLoopAndOtherIdsChangeNothing)
{
    ASSERT_NE (loops, nullptr);
    loops->selectLoop (7);
    loops->addLoopToSelection (9, true, false, true);
    // Loop 8 lies between the two selected ones, so colouring the whole range from 7 to 9 would
    // show here.
    const juce::String untouched = colourCode (8);

    // 10099 and 10105 sit just outside the five colour ids, clearAllCommand is a command but no
    // colour, and 0 is what JUCE reports for a menu closed without a choice.
    const struct
    {
        int id;
        const char* expected; // on loops 7 and 9; null: unchanged
    } cases[] = {
        {10100, "ff048c3a"}, {10103, "ffff0000"}, {10104, "ff000000"}, // the grey entry stands for black
        {10099, nullptr},    {10105, nullptr},    {LoopsViewComponent::clearAllCommand, nullptr},
        {0, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // Read again for each case because colours carry over: at 10099 both loops still hold the
        // ff000000 that 10104 set.
        const auto before7 = colourCode (7), before9 = colourCode (9);
        model.menuItemSelected (c.id, 1);
        EXPECT_EQ (colourCode (7), c.expected != nullptr ? juce::String (c.expected) : before7);
        EXPECT_EQ (colourCode (9), c.expected != nullptr ? juce::String (c.expected) : before9);
        EXPECT_EQ (colourCode (8), untouched);
    }
}
