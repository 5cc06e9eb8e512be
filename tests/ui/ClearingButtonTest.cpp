/*
 * Follows the button that clears a text field from its placing and showing to its click and its
 * deletion. The tests attach it with attachTo and then look it up among the editor's children. Its
 * visibility follows the text by way of messages, so the tests pump the queue before they look.
 * The last test destroys the editor first and uses the button that is left over.
 */
#include "tests/support/MessagePump.h"
#include "tests/ui/WindowTestSupport.h"
#include "ui/foundation/toolkit/AttachedClearingTextEditorButton.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

using sonivo::test::pumpMessagesUntil;

namespace
{
// Gives the first such child, or null if nothing is attached, which the callers assert against.
AttachedClearingTextEditorButton* findButton (juce::TextEditor& editor)
{
    for (auto* child : editor.getChildren ())
        if (auto* button = dynamic_cast<AttachedClearingTextEditorButton*> (child))
            return button;
    return nullptr;
}

struct ReturnCounter : public juce::TextEditor::Listener
{
    void textEditorReturnKeyPressed (juce::TextEditor& e) override
    {
        ++returns;
        // Kept at the moment of the callback, to show that the field was already empty when the
        // key arrived.
        textAtReturn = e.getText ();
    }
    int returns = 0;
    // Differs from an empty text, so a callback that does not come cannot pass for one that saw an
    // empty field.
    juce::String textAtReturn = "unset";
};
} // namespace

TEST (AttachedClearingTextEditorButton, CoversASquareOfTheHeightAtTheRightEnd)
{
    juce::TextEditor editor;
    AttachedClearingTextEditorButton::attachTo (editor, {});
    auto* button = findButton (editor);
    ASSERT_NE (button, nullptr);
    // Attaching gives the button no bounds yet; the editor's next resize does.
    EXPECT_TRUE (button->getBounds ().isEmpty ());
    // The last child is drawn in front of its siblings and gets the mouse first.
    EXPECT_EQ (editor.getIndexOfChildComponent (button), editor.getNumChildComponents () - 1);

    struct Case
    {
        int w, h;
        juce::Rectangle<int> expected;
    };
    // At 200 × 24 the square starts at 200 - 24 = 176. An editor narrower than its height limits
    // the width, so at 20 × 40 the button covers all of it.
    for (const auto c : {Case{200, 24, {176, 0, 24, 24}}, Case{20, 40, {0, 0, 20, 40}}})
    {
        editor.setSize (c.w, c.h);
        EXPECT_EQ (button->getBounds (), c.expected);
    }
}

TEST (AttachedClearingTextEditorButton, ShownExactlyWhileTheTextIsNotEmpty)
{
    juce::TextEditor editor;
    AttachedClearingTextEditorButton::attachTo (editor, {});
    auto* button = findButton (editor);
    ASSERT_NE (button, nullptr);
    // Leaves time for a pending update that might wrongly show the button.
    sonivo::test::pumpMessagesFor (20);
    EXPECT_FALSE (button->isVisible ());

    editor.setText ("abc", true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return button->isVisible (); }));
    EXPECT_TRUE (button->isAlwaysOnTop ());
    editor.setText ({}, true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return !button->isVisible (); }));
    EXPECT_FALSE (button->isAlwaysOnTop ());
}

TEST (AttachedClearingTextEditorButton, ClickEmptiesTheFieldThenSendsItsKeyOnce)
{
    // Key code 0 stands for no key: the click must still empty the field but send nothing.
    for (const int keyCode : {(int)juce::KeyPress::returnKey, 0})
    {
        SCOPED_TRACE (keyCode);
        windowTest::Window window ({100, 100, 300, 100});
        auto* editor = new juce::TextEditor ();
        window.addAndMakeVisible (editor);
        ReturnCounter counter;
        editor->addListener (&counter);
        AttachedClearingTextEditorButton::attachTo (*editor, juce::KeyPress (keyCode));
        editor->setBounds (10, 10, 200, 24); // the button is placed at the next resize
        auto* button = findButton (*editor);
        editor->setText ("search", true);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return button->isVisible (); }));

        windowTest::click (*button);
        EXPECT_TRUE (editor->isEmpty ());
        EXPECT_TRUE (pumpMessagesUntil ([&] { return !button->isVisible (); }));
        // Waits a fixed time, because a second return key, or one sent for code 0, can only be
        // ruled out by waiting.
        sonivo::test::pumpMessagesFor (50);
        EXPECT_EQ (counter.returns, keyCode != 0 ? 1 : 0);
        if (keyCode != 0)
        {
            EXPECT_EQ (counter.textAtReturn, "");
        }
        // The counter is destroyed before the window, so the editor has to let go of it first.
        editor->removeListener (&counter);
    }
}

TEST (AttachedClearingTextEditorButton, DeletedLaterAndNeverTouchesTheDeletedEditor)
{
    // The editor lives in storage that is overwritten once it is destroyed, so any later use
    // of it by the button reads garbage and crashes.
    alignas (juce::TextEditor) unsigned char storage[sizeof (juce::TextEditor)];
    auto* editor = new (storage) juce::TextEditor ();
    editor->setSize (200, 24);
    AttachedClearingTextEditorButton::attachTo (*editor,
                                                juce::KeyPress (juce::KeyPress::returnKey));
    editor->setText ("abc", true);
    sonivo::test::pumpMessagesFor (20);
    // Becomes null when the button is deleted, which makes the deletion visible to the test.
    juce::Component::SafePointer<juce::Component> button (findButton (*editor));
    ASSERT_NE (button, nullptr);

    // Placement new needs this explicit destructor call; the storage itself stays and can be
    // overwritten.
    editor->~TextEditor ();
    std::memset (storage, 0xdd, sizeof (storage));

    ASSERT_NE (button, nullptr); // not yet: the deletion is posted
    EXPECT_EQ (button->getParentComponent (), nullptr);
    {
        juce::Image image (juce::Image::RGB, 24, 24, true);
        juce::Graphics g (image);
        // Painting and pressing the orphaned button must both work without the editor, as either
        // can happen before the posted deletion runs.
        button->paint (g);
    }
    button->mouseDown (juce::MouseEvent (juce::Desktop::getInstance ().getMainMouseSource (), {},
                                         {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, button, button,
                                         juce::Time::getCurrentTime (), {},
                                         juce::Time::getCurrentTime (), 1, false));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return button == nullptr; }));
}
