#pragma once

#include "ui/player/BaseLoopComponent.h"
#include "ui/player/WavelensCursor.h"

class SonivoEngine;

/** One pad of the loops view's pad grid: a loop component with a tooltip that also follows its
    loop's reversal snap times and keeps its reversed slices.
    Lifecycle: that of BaseLoopComponent; it joins the listener list of "reverse.snapTimes"
    at construction and leaves it in its destructor.
    Threads: message thread only. */
class PadComponent : public BaseLoopComponent, public juce::SettableTooltipClient
{
public:
    PadComponent (int loopIndex, SonivoPlayerInstance& player, LoopsViewComponent& owner);
    ~PadComponent () override;

    void updateState () override;

    /** Rebuilds the ring waveform image, the letter outlines and the cursor bounds. */
    void updateLayout ();

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void visibilityChanged () override;
    void paint (juce::Graphics& g) override;
    void resized () override;

    /** Whether a point lies inside the ring (the circle inscribed in the cursor's bounds). */
    bool isInsideRing (juce::Point<int> point) const;

    juce::Image waveformImage;
    juce::String sampleTitle;
    juce::Path keyNamePath, soloPath, mutePath, titlePath;
    WavelensCursor* cursor = nullptr;

    /** Values the pad computes from its loop, kept between repaints. */
    juce::ValueTree valueCache{"PadVarCache"};
    /** The pad draws inside an area inset by this fraction of its smaller side on each edge. */
    float marginFraction = 0.12931034f;
    SonivoEngine& engine;
    SonivoLoop& padLoop;
    juce::ReferenceCountedObjectPtr<Parameter> reverseSnapTimes;
    juce::ReferenceCountedObjectPtr<Parameter> reverseSlices;
};

/** Whether a point lies in a path's bounds grown by margin on every side. */
bool isInsidePathHotArea (const juce::Path& path, juce::Point<int> point, float margin);

/** Flips a loop's solo (or mute) bit in the engine's loop mixer, which writes the change
    back into the loop's "soloed" ("muted"). */
void toggleLoopSoloed (SonivoEngine& engine, int loopIndex);
void toggleLoopMuted (SonivoEngine& engine, int loopIndex);
