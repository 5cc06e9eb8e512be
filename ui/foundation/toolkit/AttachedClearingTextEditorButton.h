#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A small "X" laid over the right end of a text editor, shown only while the editor holds
    text. A click empties the editor and then, when a key is set, sends that key to the editor
    as if the user had typed it into the empty field.

    Lifecycle: attachTo creates it as a hidden child of the editor; nobody keeps a pointer to
    it. When the editor is deleted the button stops listening to it and forgets it, and a
    ComponentOwnedObjectDeleteHelper deletes the button later on the message thread; from
    then on it never touches the editor again.
    Threads: message thread only. */
class AttachedClearingTextEditorButton : public juce::Component,
                                         public juce::ComponentListener,
                                         public juce::TextEditor::Listener
{
public:
    /** keyToSend with key code 0: only clear. */
    static void attachTo (juce::TextEditor& editor, juce::KeyPress keyToSend);

    ~AttachedClearingTextEditorButton () override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Covers a square of the editor's height (at most its width) at its right end. */
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (juce::Component&) override;
    /** Visible and always on top exactly while the text is not empty. */
    void textEditorTextChanged (juce::TextEditor&) override;

private:
    AttachedClearingTextEditorButton (juce::TextEditor& editor, juce::KeyPress keyToSend);

    /** Null once the editor has announced its deletion. */
    juce::TextEditor* editor;
    juce::KeyPress keyToSend;
};
