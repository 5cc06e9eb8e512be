/*
 * Carries widget changes over to loop parameters: a click, the end of a slider drag or a combo box
 * choice becomes a value that goes out through the LoopParameterWriter. The button and combo box
 * listeners hold their parameter themselves, while the slider listener asks the slider for its
 * own. The owner is a raw, optional pointer, so when given it has to outlive the listener.
 */
#include "ui/editor/MultiSelectionListeners.h"

MultiSelectionButtonListener::MultiSelectionButtonListener (tvnControllableAPI::Parameter* p,
                                                            LoopParameterWriter* o)
    : parameter (p), owner (o)
{
}

void MultiSelectionButtonListener::buttonClicked (juce::Button* button)
{
    if (parameter == nullptr || button == nullptr)
        return;
    const bool state = button->getToggleState ();
    // Without an owner there is no selection to reach, so only the listener's own parameter is
    // set.
    if (owner != nullptr)
        owner->setLoopParameterValue (parameter.get (), state);
    else
        parameter->getValue ()->setAsBool (state);
}

MultiSelectionSliderListener::MultiSelectionSliderListener (LoopParameterWriter* o, bool mark)
    : owner (o), markAdjusting (mark)
{
}

void MultiSelectionSliderListener::sliderDragEnded (ContinuousIncrementalSlider* slider)
{
    auto* parameter = slider != nullptr ? slider->getParameter () : nullptr;
    if (parameter == nullptr)
        return;
    LoopParameterWriter::write (owner, parameter, parameter->getValue ()->getAsDouble ());
    if (markAdjusting && owner != nullptr)
        owner->markAdjusting ();
}

MultiSelectionComboBoxListener::MultiSelectionComboBoxListener (LoopParameterWriter* o,
                                                                tvnControllableAPI::Parameter* p, bool mark)
    : owner (o), parameter (p), markAdjusting (mark)
{
}

void MultiSelectionComboBoxListener::comboBoxChanged (juce::ComboBox* box)
{
    if (box == nullptr || parameter == nullptr)
        return;
    const int index = box->getSelectedItemIndex ();
    // The index is -1 when the box shows text that matches none of its items, as after typing into
    // an editable box; such text goes through the converter instead.
    if (index >= 0)
    {
        if (owner != nullptr)
            owner->setLoopParameterChoiceIndex (parameter.get (), index);
        else if (auto choice = parameter->getChoices ()->getItem (index))
            parameter->getValue ()->assign (*choice);
    }
    else
    {
        double value = 0.0;
        // Text the converter cannot read is not written.
        if (auto* converter = parameter->getConverter ();
            converter != nullptr && converter->textToDouble (box->getText (), value) == 0)
            LoopParameterWriter::write (owner, parameter.get (), value);
    }
    // Comes after the write, and also runs when typed text was unreadable and nothing was written.
    if (markAdjusting && owner != nullptr)
        owner->markAdjusting ();
    if (auto* component = dynamic_cast<juce::Component*> (owner))
        component->repaint ();
}
