#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The bar below the content: "kestrova" on the left, "v<major>.<minor>.<patch> | developed by
    tarvon" on the right, each in half the width. Transparent. Message thread only. */
class Footer : public juce::Component
{
public:
    Footer ();

    void paint (juce::Graphics& g) override;
    void resized () override;

    /** The credit text built from the build's version constants. */
    static juce::String getCreditText ();

    juce::Label company;
    juce::Label credit;
};
