#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The message over the pitch correction editor while no further loop may turn pitch
    correction on: a dark disc with two paragraphs. It has no mouse handlers; lying on top,
    it takes the clicks inside its disc so the controls below cannot be used.

    Lifecycle: owned by the editor, added and removed as the limit applies.
    Threads: message thread only. */
class IntonixMaxInstancesOverlay : public juce::Component
{
public:
    static const juce::String message;

    void paint (juce::Graphics& g) override;

    /** The disc, inset by 1/17 of the size on every side. */
    juce::Rectangle<float> getDiscArea () const;
    /** Where the message is fitted: the disc area inset by a tenth of its width. */
    juce::Rectangle<int> getTextBox () const;
};
