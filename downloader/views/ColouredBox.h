#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A plain rectangle of one colour; the downloader uses it for its 3-px lines.
    Threads: message thread only. */
class ColouredBox : public juce::Component
{
public:
    explicit ColouredBox (juce::Colour colour);

    void paint (juce::Graphics& g) override;

private:
    const juce::Colour colour;
};
