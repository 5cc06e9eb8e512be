#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text-only toggle: "[x] " and its text, in the default font of height 14, no box and no
    background. The "x" is always laid out, orange when on and transparent when off, so the
    text never moves when the state changes. Each click toggles it. Message thread only. */
class CheckboxButton : public juce::TextButton
{
public:
    explicit CheckboxButton (const juce::String& text);

    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    /** The three runs that are drawn: "[", the cross, "] " and the text. */
    juce::AttributedString makeText () const;
};
