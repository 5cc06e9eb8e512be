#pragma once

#include "controllable/api/ParameterChangeListener.h"
#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/ShortcutValues.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SonivoLoop;

/** A miniature keyboard of all 72 loop keys in the key assignment area: keys that hold a
    sample are drawn lighter, the octave shown by the pad view is framed in orange, and a
    release on a key selects that key's octave. It owns the int parameter
    "selectedViewOctave"; the key area listens to the same parameter and moves the pad view.

    Lifecycle: built by the key area with no engine; the component connector appends one
    LoopState per engine loop when it binds the view (until then every key is empty). The
    destructor leaves the octave parameter and deletes the loop states last to first.
    Threads: message thread only; the parameters notify through their message-thread lists. */
class OctaveSelector : public juce::Component,
                       public juce::SettableTooltipClient,
                       public tvnControllableAPI::ParameterChangeListener
{
public:
    /** The companion of one loop: reads the loop's "totalLength" to tell whether the key
        holds a sample and repaints the selector when that length changes.
        Lifecycle: made by the connector, owned by the selector's loopStates; the destructor
        leaves the "totalLength" listeners. Threads: message thread only. */
    class LoopState : public tvnControllableAPI::ParameterChangeListener
    {
    public:
        /** Looks up the loop's "totalLength" (if any), listens to it on the message thread and
            reads it; without the parameter the state reads its fallback and is never told. */
        LoopState (int loopIndex, OctaveSelector* owner, SonivoLoop* loop);
        ~LoopState () override;

        void parameterChanged (const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&
                                   parameter) override;

        /** True when the loop's total length is above 0. */
        bool hasSample () const;

        int loopIndex;
        tvnControllableLib::IntShortcutValue totalLength;
        OctaveSelector* owner;
        SonivoLoop* loop;

    private:
        tvnControllableAPI::Parameter* findTotalLength () const;
    };

    OctaveSelector ();
    ~OctaveSelector () override;

    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized () override;
    void parameterChanged (
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter) override;

    /** The key under a point (left and top edges inside, right and bottom outside), or -1. */
    int findKeyAt (juce::Point<float> position) const;

    static constexpr juce::uint32 whiteKeyUsedColour = 0xFF414444;
    static constexpr juce::uint32 whiteKeyEmptyColour = 0xFF2A2B2D;
    static constexpr juce::uint32 blackKeyUsedColour = 0xFFADABA2;
    static constexpr juce::uint32 blackKeyEmptyColour = 0xFF363739;
    static constexpr juce::uint32 labelColour = 0xFFBFBBB0;
    static constexpr juce::uint32 octaveFrameColour = 0xFFFF5C00;

    juce::OwnedArray<LoopState> loopStates;
    int keysPerOctave = 12;
    int numOctaves = 6;
    tvnControllableHandle::IntParamDefHandle selectedOctave{"selectedViewOctave"};
    juce::Array<juce::Rectangle<float>> keyBounds;

private:
    bool keyHasSample (int key) const;
    void drawOctaveLabel (juce::Graphics& g, int key, juce::Rectangle<float> bounds) const;
    juce::Rectangle<float> keyOrEmpty (int key) const;

    JUCE_DECLARE_NON_COPYABLE (OctaveSelector)
};
