#pragma once

#include "audiokit/core/AudioEvent.h"
#include "audiokit/core/AudioEventTimeline.h"
#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/ShortcutValues.h"
#include "engine/looptime/LoopTimeHost.h"

/** Keeps a loop inside its loop range. Its time is the loop end ("endLoopFraction"); when
    the loop reaches it, it applies a pending next range (set through "nextBeginLoop",
    "nextEndLoop", "nextLoopLength", so range edits land exactly at a loop end), moves the
    timeline and the sample source's read position to the loop begin and writes, for every
    slice sequencer of the loop, the value of the slice that contains the begin (no slice
    event fires inside a slice).

    A range set directly ("beginLoopFraction" / "endLoopFraction", as a restored state does)
    is adopted as the next range at the next loop end. Ranges may wrap: an end not above the
    begin plays to the sample end and on from 0; an end of 0 is the sample end; a begin of 1
    counts as 0.

    The event owns the loop's range parameters and its snap pair ("loopSnapTimes",
    "loopSnapMode"), whose grid the next-range parameters offer as their choices.

    Lifecycle: reference counted; built by the loop after its sample source and added to the
    loop's queue; active while "loopingEnabled" is true. Priority 3.
    Threads: perform on the audio thread; "endLoopFraction" and "nextBeginLoop" are followed
    directly (re-timing takes the queue's lock), "nextLoopLength" on the message thread.
*/
class EndOfLoopEvent : public tvnControllableAudio::AbstractAudioEvent,
                       public tvnControllableAPI::ParameterChangeListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<EndOfLoopEvent>;
    using Parameter = tvnControllableAPI::Parameter;

    EndOfLoopEvent (LoopTimeHost& loop, SnapPairFactory& snapFactory, Parameter* nextReadPosition,
                    Parameter* totalLength);
    ~EndOfLoopEvent () override;

    juce::String describe () override;
    bool isActive () const override;
    void perform () override;

    /** False when performing would change nothing: no range to apply, the timeline within
        a frame of the begin, the read position on the begin frame and every slice
        sequencer's begin on its first slice start (a loop over the whole sample, which the
        end-of-sample event has just sent to frame 0). True otherwise. */
    bool changesAudio () const override;
    /** True when the read position leaves the frame it is on for the (possibly new) begin. */
    bool movesPlayPosition () const override;
    void parameterChanged (const Parameter::Ptr& parameter) override;

    /** Where the loop stands after moving on by advance (fractions of the sample) from its
        begin through its range: round the range as often as it fits while looping, else at
        most to the range's end. Audio thread. */
    double positionAfter (double advance) const noexcept;

    /** Moves the loop to position inside its range as its end moves it to its begin: the
        timeline, the sample source's read position and the value of every slice sequencer's
        slice there. Audio thread. */
    void moveTo (double position);

    tvnControllableHandle::BoolParamDefHandle loopingEnabled{"loopingEnabled"};
    tvnControllableHandle::FloatParamDefHandle nextBeginLoop{"nextBeginLoop"};
    tvnControllableHandle::FloatParamDefHandle nextEndLoop{"nextEndLoop"};
    tvnControllableHandle::FloatParamDefHandle nextLoopLength{"nextLoopLength"};
    tvnControllableHandle::FloatParamDefHandle beginLoopFraction{"beginLoopFraction"};
    tvnControllableHandle::FloatParamDefHandle endLoopFraction{"endLoopFraction"};
    juce::ReferenceCountedObjectPtr<tvnControllableAPI::ParameterDef> loopSnapTimes, loopSnapMode;

private:
    void applyNextRange ();
    /** The begin applyNextRange leaves "beginLoopFraction" at. */
    double beginAfterNextRange () const noexcept;
    /** The queue's timeline when it lies a frame or more away from begin, else null: within
        one output frame the loop is at its begin already. */
    tvnControllableAudio::AudioEventTimeline* timelineAwayFrom (double begin) const;
    /** The read position of begin in a sample of length frames. */
    static int frameAt (double begin, int length) noexcept;
    void writeSliceValuesAt (double position);

    LoopTimeHost& loop;
    tvnControllableLib::FloatShortcutValue nextEndWriter;
    tvnControllableLib::IntShortcutValue positionWriter, lengthReader;
    double appliedBegin = 0.0, appliedEnd = 0.0;
};
