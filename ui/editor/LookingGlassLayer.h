#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A translucent dark disc over the waveform, shown by the editor while a parameter editor is
    open. Transparent to clicks. Threads: message thread only. */
class LookingGlassLayer : public juce::Component
{
public:
    LookingGlassLayer ();
    void paint (juce::Graphics& g) override;
};
