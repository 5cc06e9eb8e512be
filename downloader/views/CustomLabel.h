#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A framework label that draws its text with a 10-px margin, in one line, and a 1-px outline
    in its outline colour; no background. Disabled (itself or a parent), text and outline are
    drawn at half alpha. Threads: message thread only. */
class CustomLabel : public juce::Label
{
public:
    CustomLabel ();

    void paint (juce::Graphics& g) override;
};
