#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A browser area whose own class is built separately (the filter, sync and prelisten
    areas): it stands in under the area's name and draws that name on the area colour, so the
    screen can lay it out now. Lifecycle: owned by the browser screen. Threads: message thread
    only. */
class PendingBrowserArea : public juce::Component
{
public:
    explicit PendingBrowserArea (const juce::String& areaName) : juce::Component (areaName) {}

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff222324));
        g.setColour (juce::Colour (0xffb9b9a4));
        g.setFont (juce::jlimit (6.0f, 14.0f, getHeight () * 0.6f));
        g.drawText (getName (), getLocalBounds ().reduced (4, 0), juce::Justification::centredLeft,
                    true);
    }
};
