#include "tests/ui/editor/WavelensTestSupport.h"

using namespace sonivo::test;

namespace
{
/** The key area's snap selector over the editor's "activeSnapMode", in a bound main view. */
class SnapSelector : public WavelensFixture
{
protected:
    SnapSelector ()
    {
        box = main->keyAssignmentArea->snapCombo;
        // The box hears of the choices and the value on the message thread.
        pumpMessagesFor (30);
    }
    juce::StringArray items () const
    {
        juce::StringArray out;
        for (int i = 0; i < box->getNumItems (); ++i)
            out.add (box->getItemText (i));
        return out;
    }
    void choose (const juce::String& item)
    {
        const int index = items ().indexOf (item);
        ASSERT_GE (index, 0) << item;
        box->setSelectedItemIndex (index, juce::sendNotificationSync);
        pumpMessagesFor (30);
    }

    juce::ComboBox* box = nullptr;
};

TEST_F (SnapSelector, OffersTheLoopsSnapModesAndShowsTheEditedLoopsMode)
{
    ASSERT_NE (box, nullptr);
    const juce::StringArray expected{"1/1", "1/2", "1/3", "1/4", "1/6", "1/8", "1/12",
                                     "1/16", "1/24", "1/32", "1/48", "1/64", "Off"};
    EXPECT_EQ (items (), expected);
    EXPECT_EQ (box->getText (), text (editLoop (), "loopSnapMode"));
    EXPECT_EQ (box->getText (), "1/16");
    // The converter reads the texts back as the grid's integer.
    auto* active = editor->activeSnapMode.def->getValue ();
    EXPECT_EQ (active->getAsInt (), 16);
    active->setAsInt (1024);
    EXPECT_EQ (active->toString (), "Off");
}

TEST_F (SnapSelector, AChoiceSetsTheEditedLoopsSnapModeAndGrid)
{
    editLoopNumber (2);
    struct Case
    {
        const char* item;
        int mode;
        int snapTimes; // 0: not checked
    };
    const Case cases[] = {{"1/4", 4, 5}, {"1/3", 3, 4}, {"Off", 1024, 0}, {"1/8", 8, 9}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item);
        choose (c.item);
        EXPECT_EQ (param (2, "loopSnapMode")->getValue ()->getAsInt (), c.mode);
        EXPECT_EQ (editor->activeSnapMode.def->getValue ()->toString (), c.item);
        if (c.snapTimes > 0)
        {
            EXPECT_TRUE (pumpMessagesUntil (
                [&] { return param (2, "loopSnapTimes")->getValueList ()->size () == c.snapTimes; }, 2000))
                << param (2, "loopSnapTimes")->getValueList ()->size ();
        }
    }
    // Only the edited loop follows the selector.
    EXPECT_EQ (param (3, "loopSnapMode")->getValue ()->getAsInt (), 16);
}

TEST_F (SnapSelector, TheSelectorFollowsTheEditedLoopAndTheOpenSliceEditor)
{
    param (4, "loopSnapMode")->getValue ()->setFromString ("1/6");
    param (5, "loopSnapMode")->getValue ()->setFromString ("Off");
    const std::pair<int, const char*> cases[] = {{4, "1/6"}, {5, "Off"}, {1, "1/16"}};
    for (const auto& [loop, shown] : cases)
    {
        SCOPED_TRACE (loop);
        editLoopNumber (loop);
        // The newly edited loop keeps its own mode: the previous one is never written back.
        EXPECT_EQ (text (loop, "loopSnapMode"), shown);
        EXPECT_EQ (box->getText (), shown);
        EXPECT_EQ (editor->activeSnapMode.def->getValue ()->toString (), shown);
    }

    // In sequence mode the open slice editor's grid stands behind the selector, in both ways.
    editLoopNumber (1);
    param (1, "gain.snapMode")->getValue ()->setAsInt (32);
    editor->sequenceMode = true;
    editor->setActiveEditors (editor->defaultXyEditor, editor->defaultSliceEditor);
    pumpMessagesFor (30);
    EXPECT_EQ (box->getText (), "1/32");
    choose ("1/12");
    EXPECT_EQ (param (1, "gain.snapMode")->getValue ()->getAsInt (), 12);
    EXPECT_EQ (param (1, "loopSnapMode")->getValue ()->getAsInt (), 16);

    editor->setActiveEditors (nullptr, nullptr);
    editor->sequenceMode = false;
    editor->setActiveEditors (editor->defaultXyEditor, nullptr);
    pumpMessagesFor (30);
    EXPECT_EQ (box->getText (), "1/16");
}
} // namespace
