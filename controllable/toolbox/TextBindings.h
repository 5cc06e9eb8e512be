#pragma once

#include "controllable/toolbox/ParameterComponentListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tvnControllableToolbox
{
/** A combo box over the parameter's choices (item id = choice index + 1); text typed into an
    editable box that names no choice is written as text. */
class ParameterComboBoxListener : public juce::ComboBox::Listener, public ParameterComponentListener<int>
{
public:
    ParameterComboBoxListener (tvnControllableAPI::Parameter* parameter, int index, juce::ComboBox& box);

    int getValue() const override;
    void setValue (const int& choiceIndex) override;
    void comboBoxChanged (juce::ComboBox* box) override;

private:
    juce::ComboBox& box;
};

/** Parameter to combo box: items from the choices; a value that is no choice shows as text. */
class ComboBoxChangeListener : public ParameterToolboxListener
{
public:
    ComboBoxChangeListener (tvnControllableAPI::Parameter* parameter, int index, juce::ComboBox& box);

    void updateValue (tvnControllableAPI::ParameterValue& value) override;
    void updateChoices (tvnControllableAPI::ParameterValueList& choices) override;

private:
    juce::ComboBox& box;
};

/** An editable label writes its text, then shows the converter's formatting of the result. */
class ParameterLabelListener : public juce::Label::Listener, public ParameterComponentListener<juce::String>
{
public:
    ParameterLabelListener (tvnControllableAPI::Parameter* parameter, int index, juce::Label& label);

    juce::String getValue() const override;
    void setValue (const juce::String& text) override;
    void labelTextChanged (juce::Label* label) override;
    void editorShown (juce::Label*, juce::TextEditor&) override {}
    void editorHidden (juce::Label*, juce::TextEditor&) override {}

private:
    juce::Label& label;
};

/** Parameter to label text. */
class LabelChangeListener : public ParameterToolboxListener
{
public:
    LabelChangeListener (tvnControllableAPI::Parameter* parameter, int index, juce::Label& label);
    void updateValue (tvnControllableAPI::ParameterValue& value) override;

private:
    juce::Label& label;
};

/** Both directions of a text editor binding in one object. Typing completes against the
    parameter's choices (when exactly one choice starts with the typed text, ignoring case)
    but never writes; Return or losing focus writes the text; Escape restores the value. */
class CombinedTextEditorListener : public juce::TextEditor::Listener,
                                   public ParameterComponentListener<juce::String>,
                                   public ParameterToolboxListener
{
public:
    CombinedTextEditorListener (tvnControllableAPI::Parameter* parameter, juce::TextEditor& editor);

    juce::String getValue() const override;
    void setValue (const juce::String& text) override;
    void updateValue (tvnControllableAPI::ParameterValue& value) override;

    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;

private:
    juce::String lastTypedText;
    juce::TextEditor* textEditor;
};
} // namespace tvnControllableToolbox
