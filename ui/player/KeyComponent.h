#pragma once

#include "ui/player/BaseLoopComponent.h"

/** One key of the loops view's on-screen keyboard: a loop component that the connector makes
    opaque and visible, white or black by its loop's pitch class.
    Lifecycle and threads: those of BaseLoopComponent. */
class KeyComponent : public BaseLoopComponent
{
public:
    KeyComponent (int loopIndex, SonivoPlayerInstance& player, LoopsViewComponent& owner,
                  bool white);

    void paint (juce::Graphics& g) override;

    /** The fill colour from the loop's state: edit loop, triggered or playing, holding a
        sample, empty. */
    juce::Colour getKeyColour () const;

    const bool white;
};
