/*
 * Opens each dialog on a real window and checks its layout, its modal results and its focus. The
 * fixture keeps one window with an overlay layout on it; a test attaches a dialog to the overlay's
 * "Content" section, lets messages run, and then measures the dialog or answers it. Answering
 * means running the modal loop while a lambda clicks a button or presses a key, and comparing what
 * the loop returns with the expected number. Parts of a dialog are reached by section path through
 * its layout root, so the section names used here belong to what is tested.
 */
#include "tests/support/MessagePump.h"
#include "tests/ui/WindowTestSupport.h"
#include "ui/foundation/toolkit/ChoiceDialog.h"
#include "ui/foundation/toolkit/DialogWindow.h"
#include "ui/foundation/toolkit/TextEditDialog.h"

#include <gtest/gtest.h>

using tarvon::ChoiceDialog;
using tarvon::DialogWindow;
using tarvon::TextEditDialog;
using windowTest::timedOutResult;

namespace
{
/** A 672 × 503 window with a dimmed overlay layer, into whose "Content" a dialog goes, as
    the main view shows its dialogs. */
struct DialogHost : public ::testing::Test
{
    // The overlay gets its host first and then the window's whole local area, so a dialog is laid
    // out against 672 × 503. The pixel numbers worked out in the tests rest on that size.
    DialogHost () : window ({40, 40, 672, 503})
    {
        overlay.setHostComponent (&window);
        overlay.layoutComponent.setBounds (window.getLocalBounds ());
    }
    // Runs after a test's local dialogs are already destroyed. The section is emptied first, then
    // the overlay lets go of the window, which as a member is still alive at this point.
    ~DialogHost () override
    {
        if (auto* content = overlay.getContent ())
            content->attachComponent (nullptr, false);
        overlay.setHostComponent (nullptr);
    }

    // The dialog stays owned by the caller, and several tests pass a stack object. Calling it
    // again replaces the dialog shown before, as the loops do for each case. Pumping gives pending
    // messages a chance to be handled before a test measures bounds or asks whether a button is
    // showing.
    void show (juce::Component& dialog)
    {
        overlay.getContent ()->attachComponent (&dialog, false);
        sonivo::test::pumpMessagesFor (20);
    }

    // Declared before the overlay, so it exists when the overlay is hosted and is destroyed after
    // it.
    windowTest::Window window;
    tarvon::Layout::LayoutRoot overlay;
};

// Works because the sections of the button row are named after the button texts. Gives null when
// there is no such section or its component is no button, which one test uses to tell a one-button
// dialog from a two-button one.
juce::Button* choiceButton (ChoiceDialog& dialog, const juce::String& text)
{
    auto* section = dialog.layoutRoot.getContentRoot ()->findSection ("*/Buttons/" + text);
    return section != nullptr ? dynamic_cast<juce::Button*> (section->getComponent ()) : nullptr;
}

tarvon::Layout::Section* section (tarvon::Layout::LayoutRoot& root, const juce::String& path)
{
    return root.getContentRoot ()->findSection (path);
}
} // namespace

// Needs no window, since the layout constants are plain strings. The content height is 40 for each
// line, counted by line feeds: "a\nb\nc" has two of them, so three lines and 3 × 40 = 120. The
// headline stays at 27 whatever the text.
TEST (ChoiceDialog, ContentHeightGrowsByFortyPerLine)
{
    struct Case
    {
        const char* text;
        const char* contentHeight;
    };
    for (const auto c : {Case{"one line", "40"}, Case{"two\nlines", "80"}, Case{"a\nb\nc", "120"}})
    {
        SCOPED_TRACE (c.text);
        const auto constants = ChoiceDialog::layoutConstants (c.text);
        EXPECT_EQ (constants.at ("minHeadlineHeight"), "27");
        EXPECT_EQ (constants.at ("minContentHeight"), c.contentHeight);
    }
}

TEST_F (DialogHost, TextWithTwoLineFeedsGetsAHundredTwentyPixelTextSectionAndTitlesInCapitals)
{
    auto dialog = ChoiceDialog::createOkDialog ("Save Userbank", "first\nsecond\nthird");
    show (*dialog);
    // The minimum heights from layoutConstants must come out of the layout as the actual heights:
    // three lines of 40, and 27 for the title.
    EXPECT_EQ (section (dialog->layoutRoot, "*/Text")->bounds.getHeight (), 120);
    EXPECT_EQ (section (dialog->layoutRoot, "*/Title")->bounds.getHeight (), 27);
    auto* title =
        dynamic_cast<juce::Label*> (section (dialog->layoutRoot, "*/Title")->getComponent ());
    ASSERT_NE (title, nullptr);
    EXPECT_EQ (title->getText (), "SAVE USERBANK");
    // The box is 0.4 of the width, in the vertical middle.
    const auto box = section (dialog->layoutRoot, "Content")->bounds;
    // 0.4 × 672 is 268.8, which the layout has to bring to a whole pixel, hence the tolerance of
    // 1. The middle below is an integer division, 503 / 2 = 251.
    EXPECT_NEAR (box.getWidth (), 672 * 0.4, 1.0);
    EXPECT_NEAR (box.getCentreY (), 503 / 2, 1);

    // A dialog window keeps its title as given, unlike the choice dialog. It is never shown here:
    // its sections can be looked up right after construction.
    DialogWindow window ("Sound Settings", false);
    auto* windowTitle = dynamic_cast<juce::Label*> (
        section (window.layoutRoot, "/WINDOWCONTENT/HEADER/TEXT")->getComponent ());
    ASSERT_NE (windowTitle, nullptr);
    EXPECT_EQ (windowTitle->getText (), "Sound Settings");
}

// The first choice ends the loop with 1 and the second with 2; a lone OK counts as a first choice.
TEST_F (DialogHost, ChoicesEndTheDialogWithTheirResults)
{
    struct Case
    {
        const char* click;
        int expected;
    };
    for (const auto c : {Case{"OK", 1}, Case{"Keep", 1}, Case{"Discard", 2}})
    {
        SCOPED_TRACE (c.click);
        auto dialog = juce::String (c.click) == "OK"
                          ? ChoiceDialog::createOkDialog ("Done", "Saved.")
                          : ChoiceDialog::createTwoChoiceDialog ("Unsaved", "Keep the changes?",
                                                                 "Keep", "Discard");
        show (*dialog);
        // Only the two-choice dialog has a "Keep" button, so the order is not checked for the OK
        // case. The first choice must lie left of the second.
        if (auto* keep = choiceButton (*dialog, "Keep"))
        {
            EXPECT_LT (keep->getScreenX (), choiceButton (*dialog, "Discard")->getScreenX ());
        }
        auto* button = choiceButton (*dialog, c.click);
        ASSERT_NE (button, nullptr);
        // Stops here if the button is not on screen, as a click on it would then say nothing about
        // the dialog's result.
        ASSERT_TRUE (button->isShowing ());
        EXPECT_EQ (
            windowTest::runModalLoopAnswering (*dialog, [&] { windowTest::click (*button); }),
            c.expected);
    }
}

TEST_F (DialogHost, AtTheStartSizeTwoChoicesShareAThirdOfTheBoxTwoPixelsApart)
{
    // Worked by hand at 672 × 503: the box is round(0.4 × 672) = 269 wide, 229 inside its
    // 20-pixel padding; the button row is round(0.3 × 229) = 69 wide and 22 high, so two
    // buttons share 69 − 2 = 67 pixels (33 and 34). The button text, 0.8 × 22 high and
    // squeezed to no less than 0.7 of its width, fits only about three characters into
    // 0.8 × 33: longer labels end in an ellipsis at this size.
    auto dialog = ChoiceDialog::createTwoChoiceDialog ("Replace samples", "Replace them?",
                                                       "Replace", "Cancel");
    show (*dialog);
    EXPECT_EQ (section (dialog->layoutRoot, "Content")->bounds.getWidth (), 269);
    EXPECT_EQ (section (dialog->layoutRoot, "*/Buttons")->bounds.getWidth (), 69);
    auto* first = choiceButton (*dialog, "Replace");
    auto* second = choiceButton (*dialog, "Cancel");
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (first->getWidth () + second->getWidth (), 67);
    // With the sum of 67 this pins the split to 33 and 34 without fixing which of the two buttons
    // gets the odd pixel.
    EXPECT_EQ (juce::jmin (first->getWidth (), second->getWidth ()), 33);
    EXPECT_EQ (first->getHeight (), 22);
    EXPECT_EQ (second->getX () - first->getRight (), 2);
}

// The result is read from the button's component ID at the time of the click, not remembered from
// addChoice: the choice is added with 5, yet the ID "17" ends the loop with 17. An ID without
// digits gives 0, the same number as cancelling.
TEST_F (DialogHost, ButtonIdsAreReadAsSignedNumbersWithoutDigitsZero)
{
    struct Case
    {
        const char* id;
        int expected;
    };
    for (const auto c : {Case{"-1", -1}, Case{"17", 17}, Case{"none", 0}})
    {
        SCOPED_TRACE (c.id);
        ChoiceDialog dialog ("Choose", "Pick one.");
        dialog.addChoice ("Pick", 5);
        auto* button = choiceButton (dialog, "Pick");
        button->setComponentID (c.id);
        show (dialog);
        EXPECT_EQ (windowTest::runModalLoopAnswering (dialog, [&] { windowTest::click (*button); }),
                   c.expected);
    }
    // With the ID left alone, addChoice has written its own result there as text, so -1 must
    // survive the way into the string and back with its sign.
    ChoiceDialog dialog ("Choose", "Pick one.");
    dialog.addChoice ("Drop", -1);
    show (dialog);
    auto* drop = choiceButton (dialog, "Drop");
    EXPECT_EQ (drop->getComponentID (), "-1");
    EXPECT_EQ (windowTest::runModalLoopAnswering (dialog, [&] { windowTest::click (*drop); }), -1);
}

TEST_F (DialogHost, EscapeAndCommandQCancelWithZero)
{
    // Command-Q comes in two forms, lower case with its text character and upper case with none,
    // so recognising it may depend neither on the case nor on the character. The command modifier
    // is Ctrl on Windows and Linux.
    const juce::KeyPress keys[] = {
        juce::KeyPress (juce::KeyPress::escapeKey),
        juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 'q'),
        juce::KeyPress ('Q', juce::ModifierKeys::commandModifier, 0),
    };
    for (const auto& key : keys)
    {
        SCOPED_TRACE (key.getTextDescription ());
        auto dialog =
            ChoiceDialog::createTwoChoiceDialog ("Unsaved", "Keep the changes?", "Keep", "Discard");
        show (*dialog);
        // Filled from inside the modal loop, whose own return value only carries the dialog's
        // result. The key must also be reported as used, not merely end the dialog.
        bool used = false;
        EXPECT_EQ (windowTest::runModalLoopAnswering (
                       *dialog, [&] { used = windowTest::pressKey (*dialog, key); }),
                   0);
        EXPECT_TRUE (used);
    }

    // A plain q is no command.
    auto dialog = ChoiceDialog::createOkDialog ("Done", "Saved.");
    EXPECT_FALSE (dialog->keyPressed (juce::KeyPress ('q')));
}

// A dialog that does not close on Escape leaves the key unused, so it travels up to the window's
// listeners. The recorder then ends the dialog with 7, which no choice of this dialog gives, so
// the loop can return and the result proves who ended it.
TEST_F (DialogHost, WithoutCloseOnEscapeTheParentGetsEscape)
{
    struct Recorder : public juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override
        {
            keys.add (key);
            if (dialog != nullptr)
                dialog->exitModalState (7);
            return true;
        }
        juce::Array<juce::KeyPress> keys;
        juce::Component* dialog = nullptr;
    } recorder;
    window.addKeyListener (&recorder);

    auto dialog = ChoiceDialog::createOkDialog ("Done", "Saved.");
    dialog->closeOnEscape = false;
    recorder.dialog = dialog.get ();
    show (*dialog);
    EXPECT_EQ (windowTest::runModalLoopAnswering (
                   *dialog, [&]
                   { windowTest::pressKey (*dialog, juce::KeyPress (juce::KeyPress::escapeKey)); }),
               7);
    ASSERT_EQ (recorder.keys.size (), 1);
    EXPECT_EQ (recorder.keys[0].getKeyCode (), juce::KeyPress::escapeKey);
    // The window belongs to the fixture and outlives the recorder, a local of this test, so the
    // listener has to be taken off before the test returns.
    window.removeKeyListener (&recorder);
}

// The field handles both keys itself: Return ends the dialog with 1 and Escape with 0. Neither
// goes through the OK button, so its click counter must stay at 0, and the typed text must still
// be there afterwards in both cases.
TEST_F (DialogHost, TextDialogReturnAndEscapeInTheFieldWithoutTheOkButton)
{
    struct Case
    {
        int key;
        int expected;
    };
    for (const auto c : {Case{juce::KeyPress::returnKey, 1}, Case{juce::KeyPress::escapeKey, 0}})
    {
        SCOPED_TRACE (c.key);
        TextEditDialog dialog ("Rename", "");
        show (dialog);
        auto* ok = choiceButton (dialog, "OK");
        ASSERT_NE (ok, nullptr);
        int okClicks = 0;
        ok->onClick = [&] { ++okClicks; };
        dialog.textEditor.setText ("Bass loop", true);
        EXPECT_EQ (windowTest::runModalLoopAnswering (
                       dialog, [&] { dialog.textEditor.keyPressed (juce::KeyPress (c.key)); }),
                   c.expected);
        EXPECT_EQ (okClicks, 0);
        EXPECT_EQ (dialog.textEditor.getText (), "Bass loop");
    }

    // A fresh dialog, because the ones above had their OK handler replaced by the counter.
    TextEditDialog dialog ("Rename", "");
    show (dialog);
    auto* ok = choiceButton (dialog, "OK");
    EXPECT_EQ (windowTest::runModalLoopAnswering (dialog, [&] { windowTest::click (*ok); }), 1);
}

TEST_F (DialogHost, AViewBehindThatTakesTheFocusGivesItBackToTheFieldWhileTheDialogIsModal)
{
    // The window gets the system focus back after a dialog opened: the framework hands the
    // focus to the view behind that had it last.
    auto* behind = new juce::TextEditor ("behind");
    behind->setBounds (0, 0, 200, 24);
    window.addAndMakeVisible (behind);
    // The new view was added last and would lie above the overlay. Bringing the overlay forward
    // puts the view behind the dialog; false keeps this from moving the focus.
    overlay.layoutComponent.toFront (false);
    auto* peer = window.getPeer ();
    ASSERT_NE (peer, nullptr);
    const auto focusedOn = [&] (juce::Component& c)
    {
        // Another program's window on the display may take the system focus meanwhile; the
        // framework moves the focus only while this window has it.
        if (!peer->isFocused ())
            peer->grabFocus ();
        return c.hasKeyboardFocus (false);
    };
    // Asks for the focus again on each round until the component has it or three seconds have
    // passed. A true result means that it had the focus at one moment, not that it kept it, so
    // keeping is checked separately.
    const auto takeFocus = [&] (juce::Component& c)
    {
        return sonivo::test::pumpMessagesUntil (
            [&]
            {
                if (!c.hasKeyboardFocus (false))
                    c.grabKeyboardFocus ();
                return focusedOn (c);
            },
            3000);
    };

    TextEditDialog dialog ("Rename", "");
    show (dialog);
    // Makes the dialog modal without running a loop, so the test can go on pumping messages itself
    // and watch the focus move.
    dialog.enterModalState (true);
    EXPECT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return focusedOn (dialog.textEditor); },
                                                  3000))
        << "the field lacked the focus when the dialog opened";

    // Without this step the next check could pass although the field had never lost the focus.
    ASSERT_TRUE (takeFocus (*behind)) << "the view behind could not take the focus at all";
    EXPECT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return focusedOn (dialog.textEditor); },
                                                  3000))
        << "the view behind kept the focus while the dialog was open";

    // Once the dialog has ended, the views behind take the focus and keep it.
    dialog.exitModalState (0);
    ASSERT_TRUE (takeFocus (*behind));
    // Leaves time for a late hand-back to the field to show itself. If another program has taken
    // the system focus by then, the check below accepts that, since the view cannot hold the
    // keyboard focus.
    sonivo::test::pumpMessagesFor (100);
    EXPECT_TRUE (behind->hasKeyboardFocus (false) || !peer->isFocused ());
}

// Without a message the field is itself the component of the Text section, one line of 40 high.
// With a message the section gets two children, Label above Editor, and doubles to 80.
TEST_F (DialogHost, TextDialogPutsTheFieldIntoTextOrUnderItsMessage)
{
    {
        TextEditDialog dialog ("Rename", "");
        show (dialog);
        auto* text = section (dialog.layoutRoot, "*/Text");
        EXPECT_EQ (text->getComponent (), &dialog.textEditor);
        EXPECT_TRUE (text->children.isEmpty ());
        EXPECT_EQ (text->bounds.getHeight (), 40);
        // The field sits inset in its section: 0.2 of the height, 0.15 of the width.
        const auto inner = text->bounds;
        // For a section 40 high this is 0.2 × 40 = 8 pixels. The subtraction works only because
        // section bounds and the field's position are measured from the same origin.
        EXPECT_EQ (dialog.textEditor.getY () - inner.getY (), (int)(0.2f * inner.getHeight ()));
    }
    {
        TextEditDialog dialog ("Rename", "New name of the loop:");
        show (dialog);
        auto* text = section (dialog.layoutRoot, "*/Text");
        EXPECT_EQ (text->bounds.getHeight (), 80);
        auto* labelSection = text->findSection ("Label");
        auto* editorSection = text->findSection ("Editor");
        ASSERT_NE (labelSection, nullptr);
        ASSERT_NE (editorSection, nullptr);
        auto* label = dynamic_cast<juce::Label*> (labelSection->getComponent ());
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getText (), "New name of the loop:");
        EXPECT_EQ (label->getJustificationType (),
                   juce::Justification (juce::Justification::centred));
        EXPECT_EQ (editorSection->getComponent (), &dialog.textEditor);
        // The + 1 lets the label end exactly where the field begins, but not reach into it.
        EXPECT_LT (label->getBottom (), dialog.textEditor.getY () + 1);
    }
}

// The close button gives 0, while the content picks its own result by naming itself as the
// starting point for finding its dialog. Both loops run on the same dialog object, so ending it
// once must leave it usable for another round.
TEST_F (DialogHost, WindowCloseButtonEndsWithZero)
{
    DialogWindow dialog ("Settings", true);
    auto* content = new juce::TextButton ("Apply");
    content->onClick = [content] { tarvon::DialogBase::exitEnclosingDialog (content, 3); };
    dialog.setContentComponent (content, true);
    show (dialog);
    EXPECT_EQ (section (dialog.layoutRoot, "*/WINDOWCONTENT/CONTENT")->getComponent (), content);

    auto* close = dynamic_cast<juce::Button*> (
        section (dialog.layoutRoot, "/WINDOWCONTENT/HEADER/CLOSE")->getComponent ());
    ASSERT_NE (close, nullptr);
    ASSERT_TRUE (close->isShowing ());
    EXPECT_EQ (windowTest::runModalLoopAnswering (dialog, [&] { windowTest::click (*close); }), 0);
    EXPECT_EQ (windowTest::runModalLoopAnswering (dialog, [&] { windowTest::click (*content); }),
               3);
}

// The leaf sits in the inner dialog, which sits in the outer one, and only the outer one is modal.
// Stopping at the nearest enclosing dialog would leave the outer one modal and fail the check.
TEST (DialogBase, ExitEnclosingDialogEndsTheOutermostModalDialog)
{
    tarvon::DialogBase outer;
    auto* inner = new tarvon::DialogBase ();
    outer.addAndMakeVisible (inner);
    auto* leaf = new juce::Component ();
    inner->addAndMakeVisible (leaf);
    outer.enterModalState (false);
    tarvon::DialogBase::exitEnclosingDialog (leaf, 4);
    sonivo::test::pumpMessagesFor (20);
    EXPECT_FALSE (outer.isCurrentlyModal (false));
    // A null starting component is accepted; the test asks no more than that the call returns.
    tarvon::DialogBase::exitEnclosingDialog (nullptr, 4);
    outer.deleteAllChildren ();
}
