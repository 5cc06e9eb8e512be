#pragma once

#include "ui/foundation/toolkit/ChoiceDialog.h"

namespace tarvon
{
/** A choice dialog with a single-line text field (with a clear button) for entering a name:
    "OK" or Return in the field end it with 1, Escape in the field with 0. With a message, the
    message sits centred above the field; without, the field takes the message's place.

    The code that shows the dialog puts the initial text into textEditor before showing it and
    reads the answer from it afterwards, until the dialog is deleted. Message thread only. */
class TextEditDialog : public ChoiceDialog, public juce::TextEditor::Listener
{
public:
    TextEditDialog (const juce::String& title, const juce::String& text);
    ~TextEditDialog () override;

    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

    juce::TextEditor textEditor;
};
} // namespace tarvon
