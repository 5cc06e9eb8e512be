/*
 * Builds on the base dialog's finished layout: the constructor lifts the message label out of the
 * "Text" section, then puts the text field there, either alone or in a new section below the
 * label. The field reports Return and Escape to the dialog itself, which ends with the matching
 * result.
 */
#include "ui/foundation/toolkit/TextEditDialog.h"

#include "ui/foundation/toolkit/AttachedClearingTextEditorButton.h"

namespace tarvon
{
TextEditDialog::TextEditDialog (const juce::String& title, const juce::String& text)
    : ChoiceDialog (title, text)
{
    textEditor.setName ({});
    textEditor.addListener (this);
    textEditor.setMultiLine (false);
    // With this off, Return is reported to the listener and not inserted as a line break.
    textEditor.setReturnKeyStartsNewLine (false);
    textEditor.setReadOnly (false);
    textEditor.setScrollbarsShown (false);
    textEditor.setCaretVisible (true);
    textEditor.setPopupMenuEnabled (false);
    const std::pair<int, juce::uint32> colours[] = {
        {juce::TextEditor::textColourId, 0xffbfbbb0},
        {juce::TextEditor::backgroundColourId, 0xff292a2b},
        {juce::TextEditor::focusedOutlineColourId, 0x00000000},
        {juce::TextEditor::outlineColourId, 0xffbfbbb0},
        {juce::TextEditor::highlightedTextColourId, 0xff292a2b},
        {juce::TextEditor::highlightColourId, 0xffbfbbb0},
        {juce::CaretComponent::caretColourId, 0xffbfbbb0},
        {juce::Label::outlineColourId, 0xffbfbbb0},
    };
    for (const auto& [id, argb] : colours)
        textEditor.setColour (id, juce::Colour (argb));
    textEditor.setText ({}, true);
    textEditor.setBorder (juce::BorderSize<int> (2));
    AttachedClearingTextEditorButton::attachTo (textEditor, {});

    auto* textSection = layoutRoot.getContentRoot ()->findSection ("*/Text");
    // Without a "Text" section the constructor ends here, before the field is placed and "OK" is
    // added.
    if (textSection == nullptr)
        return;

    // Take the message label out of "Text" without deleting it.
    std::unique_ptr<juce::Label> label;
    if (textSection->getComponent () == messageLabel && messageLabel != nullptr)
    {
        // The section is detached by hand: it stops listening to the label, then forgets it and
        // gives up ownership. Otherwise it would still own a label that now belongs to the local
        // pointer.
        messageLabel->removeComponentListener (textSection);
        if (auto* parent = messageLabel->getParentComponent ())
            parent->removeChildComponent (messageLabel);
        textSection->component = nullptr;
        textSection->ownsComponent = false;
        label.reset (messageLabel);
    }
    // The label now belongs to the local pointer, and later to a section or to nobody, so the base
    // class must not reach it through this member.
    messageLabel = nullptr;

    auto* fieldSection = textSection;
    if (text.isNotEmpty ())
    {
        const int minimum = textSection->getSizeLimits ().minHeight;
        // Two rows now share the section, so a minimum of 30 becomes 60. A minimum of 0 stays 0.
        textSection->setMinimumHeight (minimum > 0 ? 2 * minimum : 0);
        auto* labelSection = textSection->addChildSection ("Label");
        label->setJustificationType (juce::Justification::centred);
        labelSection->attachComponent (label.release (), true);
        fieldSection = textSection->addChildSection ("Editor");
    }
    // Without a message the label is deleted here, when `label` goes.

    fieldSection->attachComponent (&textEditor, false);
    fieldSection->addResizeCallback (
        [] (Layout::Section& section)
        {
            // Recomputed on each resize. A section of 200 x 50 gets insets of 30 at the sides and
            // 10 above and below, which leaves a field of 140 x 30.
            const auto size = section.getContentSize ().toFloat ();
            const int vertical = (int)(0.2f * size.getHeight ());
            const int horizontal = (int)(0.15f * size.getWidth ());
            section.componentInsets =
                juce::BorderSize<int> (vertical, horizontal, vertical, horizontal);
        });

    addChoice ("OK", 1);
}

TextEditDialog::~TextEditDialog ()
{
    // The dialog listens to its own member, so it unhooks itself before the field is destroyed.
    textEditor.removeListener (this);
}

void TextEditDialog::textEditorReturnKeyPressed (juce::TextEditor&)
{
    exitEnclosingDialog (this, 1);
}

void TextEditDialog::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    exitEnclosingDialog (this, 0);
}
} // namespace tarvon
