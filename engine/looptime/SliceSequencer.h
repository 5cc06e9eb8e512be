#pragma once

#include "audiokit/core/AudioEventQueue.h"
#include "controllable/lib/BasicControllable.h"
#include "controllable/lib/ShortcutValues.h"
#include "engine/looptime/FloatValueCombiner.h"
#include "engine/looptime/LockedValueList.h"
#include "engine/looptime/LoopTimeHost.h"

#include <atomic>

/** Varies one parameter of a loop slice by slice: the sample is cut into equal slices by a
    snap grid and each slice carries its own value. The sequencer owns the per-slice values
    (the value list of target + ".slices", whose current value is the value of the slice
    playing), the grid (target + ".snapTimes" / ".snapMode") and one slice event per slice in
    the loop's queue; when the loop reaches a slice start, the slice's event writes its value
    as the current one. A combiner (owned) turns the current slice value into the target.

    It is not the combination itself (see FloatValueCombiner) and does not know the loop.

    Lifecycle: reference counted; built on the message thread with the target, the loop's
    queue and the snap factory; the loop's registration gives it its combiner and calls
    rebuildSliceEvents once. The destructor takes its events out of the queue, which it holds:
    a loop also keeps the sequencers of its pre-render chain and may let them go after that
    chain.
    Threads: a grid change (direct listener, any thread) takes the sequencer's lock, then the
    queue's, and swaps the whole event set under one hold of the queue's lock, so the audio
    thread sees either the old set or the new one. The audio thread (slice events, the loop's
    end event) only ever try-locks the sequencer: while a rebuild runs, it skips its work
    instead of waiting or reading a list being rebuilt. Every edit of the slice values' list
    (a restored state among them) holds the lock too (LockedValueList).
*/
class SliceSequencer : public tvnControllableLib::BasicControllable,
                       public tvnControllableAPI::ParameterChangeListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SliceSequencer>;
    using Parameter = tvnControllableAPI::Parameter;
    using ParameterDef = tvnControllableAPI::ParameterDef;
    using EventPtr = tvnControllableAudio::AbstractAudioEvent::Ptr;

    SliceSequencer (Parameter* target, tvnControllableAudio::AudioEventQueue& queue,
                    SnapPairFactory& snapFactory);
    ~SliceSequencer () override;

    /** Fills an empty slice list with defaults (one per slice), then replaces every slice event
        by one new event per slice. Message thread (or the thread that changed the grid). */
    virtual void rebuildSliceEvents ();

    /** The snap times changed: re-spread the values and rebuild the events. */
    void parameterChanged (const Parameter::Ptr& parameter) override;

    /** Stretches or thins the slice values to the new slice count. Called under the lock. */
    virtual void updateSliceValues ();

    /** A new event for slice index at time, not yet queued. */
    virtual EventPtr createSliceEvent (int index, Parameter* slicesParameter, Parameter* target,
                                       double time);

    /** Takes ownership of the combiner that derives the target from the slice value. */
    void setCombiner (FloatValueCombiner* newCombiner);
    FloatValueCombiner* getCombiner () const noexcept { return combiner.get (); }

    /** Writes value as the current slice value (and into a target without combiner); for a
        bool target a value above 0.5 counts as true. Caller holds the lock. */
    void writeCurrentValue (double value);

    /** The value of the slice that contains position, false when position is a slice start
        (that slice's event writes it) or the slices are being rebuilt. The slice starts are
        the events' times, never the snap-times list, which the snap factory rewrites outside
        this lock. Caller holds the lock. */
    bool findValueInsideSlice (double position, double& value) const;

    /** The value of the slice that contains position, a slice start included (the slice
        that starts there); false only while the slices are being rebuilt or there are none.
        A loop that starts at its begin takes this value before it renders, so that it does
        not ramp there from the value the last playing left. Caller holds the lock. */
    bool findValueAt (double position, double& value) const;

    const juce::CriticalSection& getLock () const noexcept { return lock; }

    /** True when position is the start of the first slice of strictly rising slices, where
        findValueInsideSlice has nothing to write (slice 0's own event writes it). Reads two
        atomics and takes no lock, so a loop end passes such a sequencer by without locking
        it; a value read during a rebuild is as good as the skip a failed try-lock gives.
        Any thread. */
    bool isFirstSliceStart (double position) const noexcept
    {
        return startsRising.load (std::memory_order_acquire) &&
               position == firstStart.load (std::memory_order_relaxed);
    }

    /** Asks the memory system for what a loop end reads first (the lock and the fields beside
        it), so that a loop end touching several sequencers waits for their memory once. Reads
        nothing; any thread. */
    void prefetchForLoopEnd () const noexcept;
    ParameterDef* getSlicesParameter () const noexcept { return slices.get (); }
    ParameterDef* getSnapTimesParameter () const noexcept { return snapTimes.get (); }
    ParameterDef* getSnapModeParameter () const noexcept { return snapMode.get (); }
    Parameter* getTarget () const noexcept { return target.get (); }
    int getNumSliceEvents () const;
    EventPtr getSliceEvent (int index) const;

    /** When true, slice events also write the target itself. */
    bool setTargetDirectly = false;

protected:
    const tvnControllableAudio::AudioEventQueue::Ptr queue;
    juce::CriticalSection lock;
    juce::ReferenceCountedArray<tvnControllableAudio::AbstractAudioEvent> sliceEvents;
    juce::Array<double> sliceStarts; // the events' times, index by index (slice events never move)
    // Kept beside the lock: with strictly rising starts, a position on the first start (a loop
    // begin at the sample start, the usual case) is settled without a look at the starts
    // array, and any other by a binary search. Atomic, so that a loop end can settle that
    // usual case before it takes the lock at all (isFirstSliceStart).
    std::atomic<double> firstStart{0.0};
    std::atomic<bool> startsRising{false};
    juce::ReferenceCountedObjectPtr<ParameterDef> slices;
    juce::ReferenceCountedObjectPtr<LockedValueList> slicesList; // its edits take the lock
    juce::ReferenceCountedObjectPtr<ParameterDef> snapTimes;
    juce::ReferenceCountedObjectPtr<ParameterDef> snapMode;
    Parameter::Ptr target;
    tvnControllableLib::BoolShortcutValue boolTargetWriter, boolSlicesWriter;
    tvnControllableLib::FloatShortcutValue floatTargetWriter, floatSlicesWriter;
    FloatValueCombiner::Ptr combiner;

    /** Rewrites the slices list with newCount entries: entry j is old entry
        int (j / (newCount / old count)) in single precision, so doubling repeats each value
        and halving keeps every second one; an empty list gets defaults. Caller holds the
        lock. */
    void respreadValues (int newCount);

private:
    bool findValue (double position, bool atSliceStart, double& value) const;

    JUCE_DECLARE_NON_COPYABLE (SliceSequencer)
};
