#pragma once

#include "controllable/api/ParameterDef.h"

#include <atomic>

class SliceSequencer;

/** What a loop offers the parts that keep its time: the end events, the trigger envelope and
    the slice sequencers. The loop slot implements it; tests implement it with a small chain.

    Threads: the counters are atomics read and written on the audio thread (and cleared by the
    loop); the sequencer list is fixed after construction; skipNextEventCrossfade and
    triggerStateSeen are called on the audio thread.
*/
class LoopTimeHost
{
public:
    virtual ~LoopTimeHost () = default;

    /** The raw storage of "samplesPlayedInLoop": frames rendered since the last start. */
    virtual std::atomic<int>& samplesPlayedInLoop () noexcept = 0;

    /** Set by the envelope at a note-off; the loop's next block consumes it. */
    virtual std::atomic<int>& retriggerPending () noexcept = 0;

    /** The loop's slice sequencers in creation order (fixed once the loop is built). */
    virtual int getNumSliceSequencers () const noexcept = 0;
    virtual SliceSequencer* getSliceSequencer (int index) const noexcept = 0;

    /** Renders the next fired event of the loop's chain without its cross-fade. */
    virtual void skipNextEventCrossfade () noexcept = 0;

    /** The envelope saw "trigger" become on: the loop's trigger request follows it, with the
        velocity back at 1. */
    virtual void triggerStateSeen (bool on) noexcept = 0;

    /** True for a sample played once (its file name's last component holds "_s_" or ends in
        "_s"); such a loop never joins the trigger-sync list. */
    virtual bool isOneShot () const noexcept = 0;
};

/** Makes a snap pair (snap-times and snap-mode parameters) whose times list follows the mode.
    The engine's snap parameter factory is the one implementation in the program. */
class SnapPairFactory
{
public:
    virtual ~SnapPairFactory () = default;

    virtual void createSnapParameters (
        const juce::String& timesName, const juce::String& modeName,
        juce::ReferenceCountedObjectPtr<tvnControllableAPI::ParameterDef>& timesOut,
        juce::ReferenceCountedObjectPtr<tvnControllableAPI::ParameterDef>& modeOut) = 0;
};
