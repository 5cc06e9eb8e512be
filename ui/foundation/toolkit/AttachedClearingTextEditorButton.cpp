#include "ui/foundation/toolkit/AttachedClearingTextEditorButton.h"

#include "ui/foundation/toolkit/ComponentOwnedObjectDeleteHelper.h"

AttachedClearingTextEditorButton::AttachedClearingTextEditorButton (juce::TextEditor& editorToServe,
                                                                    juce::KeyPress key)
    : editor (&editorToServe), keyToSend (key)
{
}

void AttachedClearingTextEditorButton::attachTo (juce::TextEditor& editor, juce::KeyPress keyToSend)
{
    auto* button = new AttachedClearingTextEditorButton (editor, keyToSend);
    tarvon::ComponentOwnedObjectDeleteHelper<AttachedClearingTextEditorButton>::attach (
        editor, button, true);
    editor.addComponentListener (button);
    editor.addListener (button);
    editor.addChildComponent (button, -1);
}

AttachedClearingTextEditorButton::~AttachedClearingTextEditorButton ()
{
    // After the editor's deletion the listeners are already gone and the editor must not be
    // touched.
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        editor->removeListener (this);
    }
}

void AttachedClearingTextEditorButton::mouseDown (const juce::MouseEvent&)
{
    if (editor == nullptr)
        return;
    editor->setText ({}, true);
    if (keyToSend.getKeyCode () != 0)
        editor->keyPressed (keyToSend);
}

void AttachedClearingTextEditorButton::paint (juce::Graphics& g)
{
    if (editor == nullptr)
        return;

    // Colours are looked up on the editor itself, not inherited from its parents.
    g.fillAll (
        editor->findColour (juce::TextEditor::backgroundColourId).withAlpha ((juce::uint8)0xe6));

    const auto textArea =
        getLocalArea (editor, editor->getBorder ().subtractedFrom (editor->getLocalBounds ()))
            .getIntersection (getLocalBounds ());

    g.setColour (editor->findColour (juce::TextEditor::textColourId));
    g.setFont (editor->getFont ().withHeight (0.8f * (float)textArea.getHeight ()));
    g.drawText ("X", textArea.toFloat (), juce::Justification::centredBottom, true);
}

void AttachedClearingTextEditorButton::componentMovedOrResized (juce::Component& component, bool,
                                                                bool)
{
    const int w = component.getWidth (), h = component.getHeight ();
    const int s = juce::jmin (w, h);
    setBounds (w - s, 0, s, h);
}

void AttachedClearingTextEditorButton::componentBeingDeleted (juce::Component&)
{
    if (editor == nullptr)
        return;
    // This arrives from the component base's destructor, when the editor's own members (its
    // text listener list among them) are already destroyed: only the component part is left
    // to unregister from.
    editor->removeComponentListener (this);
    editor = nullptr;
}

void AttachedClearingTextEditorButton::textEditorTextChanged (juce::TextEditor& changed)
{
    const bool hasText = changed.getText ().isNotEmpty ();
    setVisible (hasText);
    setAlwaysOnTop (hasText);
}
