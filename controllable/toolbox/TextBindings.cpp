/*
 * Ties combo boxes, labels and text editors to parameters, with the value object doing the
 * conversion between text and value. The combo box and label each have one listener for user edits
 * and another for parameter changes, while the text editor has both in one object. After an edit
 * is written, the control is usually refilled from the value, so that it shows the stored result
 * and not the raw input. Refills on these paths send no notification, which keeps a displayed
 * value from coming back as a new edit.
 */
#include "controllable/toolbox/TextBindings.h"

namespace tvnControllableToolbox
{
using namespace tvnControllableAPI;

ParameterComboBoxListener::ParameterComboBoxListener (Parameter* parameter, int index, juce::ComboBox& b)
    : ParameterComponentListener<int> (parameter, index), box (b)
{
}

int ParameterComboBoxListener::getValue() const
{
    auto* value = getValueObject();
    return value != nullptr ? value->getChoiceIndex() : -1;
}

void ParameterComboBoxListener::setValue (const int& choiceIndex)
{
    auto* value = getValueObject();
    auto choice = getParameter()->getChoices()->getItem (choiceIndex);
    if (value != nullptr && choice != nullptr)
        value->assign (*choice);
}

void ParameterComboBoxListener::comboBoxChanged (juce::ComboBox*)
{
    // JUCE returns -1 when the box's text belongs to no item, as with free text in an editable
    // box.
    const int i = box.getSelectedItemIndex();
    auto* parameter = getParameter();
    auto* choices = parameter->getChoices();
    auto* value = getValueObject();
    const bool isChoice = i >= 0 && i < choices->size();

    if (isAutomated())
    {
        auto* type = parameter->getType();
        if (! type->isFloat() && ! type->isInt())
            return;
        auto* handle = getAutomationHandle();
        // Not a valid choice: report the current value, so that the parameter keeps it.
        auto reported = isChoice ? choices->getItem (i) : ParameterValue::Ptr (value);
        if (reported == nullptr)
            return;
        // Picking an item is a single step, so the gesture opens and closes around one value.
        handle->beginChangeGesture();
        if (type->isFloat())
            handle->setValueNotifyingHost (reported->getAsDouble());
        else
            handle->setIntValueNotifyingHost (reported->getAsInt());
        handle->endChangeGesture();
        return;
    }

    if (value == nullptr)
        return;
    if (isChoice)
    {
        // An unset value is written even when its index already agrees, so that picking an item
        // always gives it a value.
        if (value->isUnset() || value->getChoiceIndex() != i)
            setValue (i);
        box.setSelectedItemIndex (value->getChoiceIndex(), juce::dontSendNotification);
    }
    else
    {
        // There is no index to go by here, so the value object interprets the typed text itself.
        value->setFromString (box.getText());
    }
}

ComboBoxChangeListener::ComboBoxChangeListener (Parameter* parameter, int index, juce::ComboBox& b)
    : ParameterToolboxListener (parameter, index), box (b)
{
}

void ComboBoxChangeListener::updateChoices (ParameterValueList& choices)
{
    // Clearing with a notification would reach comboBoxChanged as if the user had edited the box.
    // A box that is not editable shows no selection afterwards until updateValue runs.
    box.clear (juce::dontSendNotification);
    for (int i = 0; i < choices.size(); ++i)
        box.addItem (choices.getItem (i)->toString(), i + 1);
}

void ComboBoxChangeListener::updateValue (ParameterValue& value)
{
    // JUCE keeps item id 0 for no selection, hence the shift by one: choice 0 is selected as id 1.
    const int i = value.getChoiceIndex();
    if (i >= 0)
        box.setSelectedId (i + 1, juce::dontSendNotification);
    else
        box.setText (value.toString(), juce::dontSendNotification);
}

ParameterLabelListener::ParameterLabelListener (Parameter* parameter, int index, juce::Label& l)
    : ParameterComponentListener<juce::String> (parameter, index), label (l)
{
}

juce::String ParameterLabelListener::getValue() const
{
    auto* value = getValueObject();
    return value != nullptr ? value->toString() : juce::String();
}

void ParameterLabelListener::setValue (const juce::String& text)
{
    if (auto* value = getValueObject())
        value->setFromString (text);
}

void ParameterLabelListener::labelTextChanged (juce::Label*)
{
    // The label is refilled even when nothing was written, so an entry that the value did not take
    // over, or formats differently, is replaced by the value's own text.
    writeIfChanged (label.getText());
    if (auto* value = getValueObject())
        label.setText (value->toString(), juce::dontSendNotification);
}

LabelChangeListener::LabelChangeListener (Parameter* parameter, int index, juce::Label& l)
    : ParameterToolboxListener (parameter, index), label (l)
{
}

void LabelChangeListener::updateValue (ParameterValue& value)
{
    label.setText (value.toString(), juce::dontSendNotification);
}

CombinedTextEditorListener::CombinedTextEditorListener (Parameter* parameter, juce::TextEditor& editor)
    : ParameterComponentListener<juce::String> (parameter, -1),
      ParameterToolboxListener (parameter, -1),
      textEditor (&editor)
{
}

juce::String CombinedTextEditorListener::getValue() const
{
    auto* value = getValueObject();
    return value != nullptr ? value->toString() : juce::String();
}

void CombinedTextEditorListener::setValue (const juce::String& text)
{
    if (auto* value = getValueObject())
        value->setFromString (text);
}

void CombinedTextEditorListener::updateValue (ParameterValue& value)
{
    const auto text = value.toString();
    // An editor that already shows the text is not touched. Otherwise false suppresses the change
    // message, so textEditorTextChanged does not take the new text for typing.
    if (textEditor->getText() != text)
        textEditor->setText (text, false);
}

void CombinedTextEditorListener::textEditorTextChanged (juce::TextEditor& editor)
{
    auto* choices = getParameter()->getChoices();
    const auto text = editor.getText();
    const int n = text.length();
    const int m = lastTypedText.length();
    // Completes only when the text has grown, or when a single character replaces a text of
    // another length, such as "S" typed over "Triangle". After "Si" was completed to "Sine",
    // deleting the highlighted "ne" leaves length 2 against a remembered 2, so the ending is not
    // put straight back.
    if (choices->size() > 0 && (n > m || (n == 1 && m != 1)))
    {
        const auto typed = text.toLowerCase();
        juce::StringArray matches;
        for (auto* choice : choices->getItems())
            if (choice->toString().toLowerCase().startsWith (typed))
                matches.add (choice->toString());
        // With the choices "Saw" and "Sine", "s" matches both and changes nothing, while "si"
        // leaves one match.
        if (matches.size() == 1)
        {
            editor.setText (matches[0], false);
            // Highlights just the added part, characters 2 to 4 for "si" and "Sine", so that the
            // next key typed replaces it.
            editor.setHighlightedRegion ({ n, matches[0].length() });
        }
    }
    // Remembers what was typed and not the completed text; otherwise the next character would look
    // shorter than the last text and completion would stop.
    lastTypedText = text;
}

void CombinedTextEditorListener::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    auto* value = getValueObject();
    // Return followed by a loss of focus ends here the second time, without another write or
    // gesture.
    if (value == nullptr || editor.getText() == value->toString())
        return;
    // The write comes before the report, because the host is given the number that the value
    // object made of the text.
    writeIfChanged (editor.getText());
    if (isAutomated())
    {
        auto* handle = getAutomationHandle();
        auto* type = getParameter()->getType();
        handle->beginChangeGesture();
        if (type->isFloat())
            handle->setValueNotifyingHost (value->getAsDouble());
        else if (type->isInt())
            handle->setIntValueNotifyingHost (value->getAsInt());
        else if (type->isBool())
            handle->setBoolValueNotifyingHost (value->getAsBool());
        handle->endChangeGesture();
    }
    editor.setText (value->toString(), false);
    editor.moveCaretToEnd();
}

void CombinedTextEditorListener::textEditorEscapeKeyPressed (juce::TextEditor& editor)
{
    // Passing true sends the change message, so textEditorTextChanged also sees the restored text
    // and lastTypedText follows it.
    if (auto* value = getValueObject())
        editor.setText (value->toString(), true);
}

void CombinedTextEditorListener::textEditorFocusLost (juce::TextEditor& editor)
{
    // Moving the caret drops the highlight of a completion. The completed text then counts as
    // entered, just as it does with Return.
    editor.moveCaretToEnd();
    textEditorReturnKeyPressed (editor);
}
} // namespace tvnControllableToolbox
