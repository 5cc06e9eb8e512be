/*
 * Drives real JUCE widgets and parameters against each other through a
 * ControllableComponentConnector. A test adds parameters to the fixture's controllable, connects
 * widgets to them, then changes one side and checks the other. Parameter changes, including the
 * first update after connecting, reach a widget through the message loop, so tests pump messages
 * until the expected state appears. Sliders, toggles, combo boxes and labels changed with a
 * synchronous notification write to their parameter at once, whereas button clicks and the Return
 * key are waited for. Widgets are locals of the test body, so they must be disconnected before
 * they are destroyed.
 */
#include "controllable/lib/BasicControllable.h"
#include "controllable/lib/ParameterTypeBool.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "controllable/lib/ParameterTypeString.h"
#include "controllable/toolbox/ControllableComponentConnector.h"
#include "controllable/toolbox/FileChooserTextEditor.h"
#include "tests/controllable/TestAudioProcessor.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

using namespace tvnControllableLib;
using namespace tvnControllableToolbox;
using tvnControllableAPI::Parameter;
using sonivo::test::pumpMessagesFor;
using sonivo::test::pumpMessagesUntil;

namespace
{
/** A controllable and a connector; widgets are real JUCE components without a window. */
class WidgetBinding : public ::testing::Test
{
protected:
    WidgetBinding() : controllable (new BasicControllable()), connector (new ControllableComponentConnector()) {}

    /** Disconnects when the test body ends, before its widgets are destroyed. */
    struct DisconnectOnExit
    {
        ControllableComponentConnector& connector;
        // Locals are destroyed in reverse order of declaration, so the guard has to be declared
        // after the widgets. Declared before them, it would run when they are already gone.
        ~DisconnectOnExit() { connector.disconnectAll(); }
    };

    // Creates a parameter and hands it to the controllable. Tests keep just the raw pointer and
    // rely on the controllable to hold the parameter until the fixture is torn down.
    Parameter* add (tvnControllableAPI::ParameterType& type, const juce::String& name)
    {
        auto* parameter = type.createParameter (name);
        controllable->addParameter (parameter, false);
        return parameter;
    }

    // Members are destroyed in reverse order, so the connector is released before the controllable
    // it was connected to.
    juce::ReferenceCountedObjectPtr<BasicControllable> controllable;
    ControllableComponentConnector::Ptr connector;
};

/** Records the paths that the custom hook is asked about, in order. */
class RecordingConnector : public ControllableComponentConnector
{
public:
    // Returning false declines the component and leaves it to the standard binding, so recording
    // does not stop the slider from being bound. The suffix "=found" marks a path for which the
    // walk passed in a parameter.
    bool connectCustomComponent (tvnControllableAPI::Controllable*, juce::Component* component, const juce::String& prefix,
                                 Parameter* parameter) override
    {
        asked.add (prefix + component->getName() + (parameter != nullptr ? "=found" : ""));
        return false;
    }
    juce::StringArray asked;
};

juce::MouseEvent makeClick (juce::Component& component, juce::ModifierKeys modifiers)
{
    // One time serves as both event time and press time, and the last arguments say one click and
    // no drag, so the event reads as a press and release on the spot.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, modifiers, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &component, &component, now, {}, now, 1, false);
}
} // namespace

TEST_F (WidgetBinding, TreeWalkBindsChildrenFirstAndSelectsListElements)
{
    auto* slices = add (*ParameterTypeFloat::instance, "loop2.gain");
    // The list element at index 1 is 0.2, the value the slider named "gain[1]" has to pick up
    // later.
    for (double v : { 0.1, 0.2, 0.3 })
        slices->getValueList()->addDouble (v);
    add (*ParameterTypeFloat::instance, "a.b");

    juce::Component root, loop2, a, b, unnamed;
    juce::Slider element;
    element.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0); // no inner label to walk into
    // Component names joined by dots form the parameter path: "loop2" and "gain[1]" lead to
    // element 1 of the value list of "loop2.gain".
    loop2.setName ("loop2");
    element.setName ("gain[1]");
    a.setName ("a");
    b.setName ("b");
    root.addAndMakeVisible (loop2);
    loop2.addAndMakeVisible (element);
    root.addAndMakeVisible (a);
    a.addAndMakeVisible (b);
    root.addAndMakeVisible (unnamed);

    juce::ReferenceCountedObjectPtr<RecordingConnector> recording (new RecordingConnector());
    const DisconnectOnExit guard { *recording };
    recording->connectTree (controllable.get(), &root, {});
    // Each child is asked about before its parent, and siblings follow in the order they were
    // added. The unnamed component yields an empty path, hence the trailing comma. "a.b" finds a
    // parameter, but its component is a plain one and gets no binding.
    EXPECT_EQ (recording->asked.joinIntoString (","), "loop2.gain[1]=found,loop2,a.b=found,a,");
    ASSERT_EQ (recording->getNumBindings(), 1); // only the slider is a bindable kind

    ASSERT_TRUE (pumpMessagesUntil ([&] { return element.getValue() == 0.2; }));
    // The edit must land in the list element alone; the parameter's main value stays 0.
    element.setValue (0.25, juce::sendNotificationSync);
    EXPECT_EQ (slices->getValueList()->getItem (1)->getAsDouble(), 0.25);
    EXPECT_EQ (slices->getValue()->getAsDouble(), 0.0);
    recording->disconnectAll();
}

TEST_F (WidgetBinding, SliderGetsRangeAndIntervalAndShowsClampedValues)
{
    auto* level = add (*ParameterTypeFloat::instance, "level");
    level->getMinimum()->setAsDouble (-80.0);
    level->getMaximum()->setAsDouble (6.0);
    auto* steps = add (*ParameterTypeInt::instance, "steps");
    steps->getMinimum()->setAsInt (1);
    steps->getMaximum()->setAsInt (16);

    juce::Slider levelSlider, stepsSlider;
    const DisconnectOnExit guard { *connector };
    // With index -1 the widget drives the parameter's main value and not an element of its value
    // list.
    connector->connectComponent (level, &levelSlider, -1);
    connector->connectComponent (steps, &stepsSlider, -1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return levelSlider.getMinimum() == -80.0 && stepsSlider.getMaximum() == 16.0; }));
    // The interval is a hundred-thousandth of the range: (6 - -80) / 100000 = 0.00086. The int
    // parameter steps by 1.
    EXPECT_NEAR (levelSlider.getInterval(), 0.00086, 1e-12);
    EXPECT_EQ (stepsSlider.getInterval(), 1.0);

    // Widening the slider's own range keeps JUCE from limiting the 50, so the clamp has to come
    // from the parameter. The slider is then set back to 6 within the same call.
    levelSlider.setRange (-100.0, 100.0, 0.0); // a drag beyond the parameter's maximum
    levelSlider.setValue (50.0, juce::sendNotificationSync);
    EXPECT_EQ (level->getValue()->getAsDouble(), 6.0);
    EXPECT_EQ (levelSlider.getValue(), 6.0);
}

TEST_F (WidgetBinding, ASliderOverChoicesMovesByChoiceIndex)
{
    auto* ratio = add (*ParameterTypeFloat::instance, "ratio");
    for (double choice : { 0.5, 1.0, 2.0 })
        ratio->getChoices()->addDouble (choice);
    ratio->getValue()->setAsDouble (1.0);
    juce::Slider slider;
    const DisconnectOnExit guard { *connector };
    connector->connectComponent (ratio, &slider, -1);
    // Three choices give the positions 0 to 2. Position 1 is the choice 1.0 and position 2 the
    // choice 2.0, so index and value coincide there; just the last step, where position 0 gives
    // 0.5, tells them apart.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return slider.getMaximum() == 2.0 && slider.getValue() == 1.0; }));
    EXPECT_EQ (slider.getInterval(), 1.0);

    slider.setValue (2.0, juce::sendNotificationSync);
    EXPECT_EQ (ratio->getValue()->getAsDouble(), 2.0);
    slider.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (ratio->getValue()->getAsDouble(), 0.5);
}

TEST_F (WidgetBinding, ComboBoxHoldsOneItemPerChoiceAndShowsOtherValuesAsText)
{
    auto* style = add (*ParameterTypeString::instance, "style");
    for (const char* choice : { "Pop", "Rock", "Polka" })
        style->getChoices()->addString (choice);
    style->getValue()->setFromString ("Rock");

    juce::ComboBox box;
    const DisconnectOnExit guard { *connector };
    connector->connectComponent (style, &box, 2); // the index is ignored by combo boxes
    // Item ids are the choice index plus one, because JUCE uses id 0 for "nothing selected".
    // "Rock" at index 1 therefore has id 2.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return box.getNumItems() == 3 && box.getSelectedId() == 2; }));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (box.getItemId (i), i + 1);

    box.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (style->getValue()->toString(), "Polka");

    style->getValue()->setFromString ("Jazz");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return box.getText() == "Jazz"; }));
    // "Jazz" is not among the choices, so the box shows the text without any item being selected.
    EXPECT_EQ (box.getSelectedId(), 0);
}

TEST_F (WidgetBinding, ChoiceButtonStepsAndWrapsToTheFirstChoice)
{
    auto* style = add (*ParameterTypeString::instance, "style");
    for (const char* choice : { "Pop", "Rock", "Polka" })
        style->getChoices()->addString (choice);
    juce::TextButton button;
    const DisconnectOnExit guard { *connector };
    connector->connectComponent (style, &button, -1);

    struct Case
    {
        const char* before;
        const char* after;
    };
    // The rows cover a step to the next choice, the wrap from the last one, and a value outside
    // the list, which goes to the first choice.
    for (const auto& c : { Case { "Pop", "Rock" }, Case { "Polka", "Pop" }, Case { "Jazz", "Pop" } })
    {
        SCOPED_TRACE (c.before);
        style->getValue()->setFromString (c.before);
        // triggerClick() posts the click instead of running it, so the new value arrives only once
        // messages are pumped. The button's text follows separately and gets its own wait.
        button.triggerClick();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return style->getValue()->toString() == c.after; }));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return button.getButtonText() == c.after; }));
    }
}

TEST_F (WidgetBinding, TextEditorCompletesAgainstChoicesAndWritesOnReturn)
{
    auto* style = add (*ParameterTypeString::instance, "style");
    for (const char* choice : { "Pop", "Rock", "Polka" })
        style->getChoices()->addString (choice);
    style->getValue()->setFromString ("Pop");
    juce::TextEditor editor;
    juce::Label label;
    const DisconnectOnExit guard { *connector };
    connector->connectComponent (style, &editor, -1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.getText() == "Pop"; }));

    editor.setText ("", true);
    // Completion reacts to the change through the message loop, so it needs time to run. A fixed
    // wait also suits the check after "po", where nothing is expected to happen and there is no
    // state to wait for.
    pumpMessagesFor (20);
    editor.setText ("po", true);
    pumpMessagesFor (20);
    EXPECT_EQ (editor.getText(), "po"); // Pop and Polka both match

    editor.setText ("", true);
    pumpMessagesFor (20);
    editor.setText ("r", true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.getText() == "Rock"; }));
    // The completed part "ock" is selected, from 1 up to but not including 4, so further typing
    // replaces it.
    EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (1, 4));
    EXPECT_EQ (style->getValue()->toString(), "Pop"); // typing never writes

    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return style->getValue()->toString() == "Rock"; }));

    auto* tempo = add (*ParameterTypeFloat::instance, "tempo");
    connector->connectComponent (tempo, &label, -1);
    label.setText ("120.50", juce::sendNotificationSync);
    EXPECT_EQ (tempo->getValue()->getAsDouble(), 120.5);
    EXPECT_EQ (label.getText(), "120.5"); // shown with the converter's formatting
}

TEST_F (WidgetBinding, CommandClickWithoutDragResetsToTheDefault)
{
    auto* gain = add (*ParameterTypeFloat::instance, "gain");
    gain->getDefaultValue()->setAsDouble (0.5);
    gain->getValue()->setAsDouble (0.9);
    juce::Slider slider;
    // The listener is called directly with made-up events, so this test needs no connector and no
    // message pumping.
    SliderResetMouseListener reset (gain);

    reset.mouseUp (makeClick (slider, juce::ModifierKeys()));
    EXPECT_EQ (gain->getValue()->getAsDouble(), 0.9);
    reset.mouseUp (makeClick (slider, juce::ModifierKeys (juce::ModifierKeys::commandModifier)));
    EXPECT_EQ (gain->getValue()->getAsDouble(), 0.5);
}

TEST_F (WidgetBinding, DisconnectAllRemovesEveryListenerAndTwiceIsHarmless)
{
    auto* gain = add (*ParameterTypeFloat::instance, "gain");
    auto* style = add (*ParameterTypeString::instance, "style");
    style->getChoices()->addString ("Pop");
    juce::Slider slider;
    juce::ToggleButton toggle;
    juce::ComboBox box;
    juce::Label label;
    FileChooserTextEditor chooser;
    const DisconnectOnExit guard { *connector };
    connector->connectComponent (gain, &slider, -1);
    connector->connectComponent (gain, &toggle, -1);
    connector->connectComponent (style, &box, -1);
    connector->connectComponent (style, &label, -1);
    connector->connectComponent (style, &chooser, -1);
    // Bindings are counted per widget, not per parameter: two on gain and three on style.
    EXPECT_EQ (connector->getNumBindings(), 5);
    EXPECT_TRUE (gain->hasListeners());

    connector->disconnectAll();
    EXPECT_EQ (connector->getNumBindings(), 0);
    EXPECT_FALSE (gain->hasListeners());
    EXPECT_FALSE (style->hasListeners());
    connector->disconnectAll();
    EXPECT_EQ (connector->getNumBindings(), 0);

    // A slider left connected would write its value into gain here; 0 shows that the path from
    // widget to parameter is cut as well.
    slider.setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (gain->getValue()->getAsDouble(), 0.0);
    pumpMessagesFor (30); // the binding notifications posted earlier find no listeners
}

TEST_F (WidgetBinding, AutomatedParametersAreEditedThroughTheHostParameter)
{
    // The processor is local to the test, while the parameters belong to the fixture and outlive
    // it. That is why the automation handles are released at the end of the body, while the
    // processor still exists.
    sonivo::test::TestAudioProcessor processor;
    auto* gain = add (*ParameterTypeFloat::instance, "gain");
    gain->getMinimum()->setAsDouble (0.0);
    gain->getMaximum()->setAsDouble (2.0);
    gain->createAutomationHandle (&processor, "gain", nullptr);
    auto* mute = add (*ParameterTypeBool::instance, "mute");
    mute->createAutomationHandle (&processor, "mute", nullptr);

    juce::Slider slider;
    juce::ToggleButton toggle;
    const DisconnectOnExit guard { *connector };
    connector->connectComponent (gain, &slider, -1);
    connector->connectComponent (mute, &toggle, -1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return slider.getMaximum() == 2.0; }));

    slider.setValue (1.5, juce::sendNotificationSync);
    // The host side holds a normalised value from 0 to 1: 1.5 in the range 0 to 2 is 0.75. The
    // parameter itself still reads 1.5.
    EXPECT_NEAR (processor.find ("gain")->getValue(), 0.75f, 1e-6);
    EXPECT_NEAR (gain->getValue()->getAsDouble(), 1.5, 1e-6);

    toggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (processor.find ("mute")->getValue(), 1.0f);
    EXPECT_TRUE (mute->getValue()->getAsBool());

    gain->releaseAutomationHandle();
    mute->releaseAutomationHandle();
}

TEST_F (WidgetBinding, AChosenFileIsCommittedToTheBoundParameter)
{
    auto* path = add (*ParameterTypeString::instance, "path");
    FileChooserTextEditor chooser;
    const DisconnectOnExit guard { *connector };
    connector->connectComponent (path, &chooser, -1);
    EXPECT_EQ (chooser.textEditor->getName(), "file name text editor");
    EXPECT_EQ (chooser.browseButton->getButtonText(), "...");
    // The test never sets a size, so it runs the layout by hand before checking the bounds.
    chooser.resized();
    EXPECT_EQ (chooser.browseButton->getBounds(), juce::Rectangle<int> (264, 2, 34, 28));

    // getChildFile() only builds a path, so the file need not exist. The space in the name checks
    // that the path arrives whole.
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("take 1.wav");
    pumpMessagesFor (30); // the binding's first update arrives before the user can choose
    chooser.applyChosenFile (file);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return path->getValue()->toString() == file.getFullPathName(); }));
    EXPECT_EQ (chooser.textEditor->getText(), file.getFullPathName());
}
