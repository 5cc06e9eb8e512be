#pragma once

#include "audiokit/core/AudioEvent.h"
#include "controllable/api/ParameterChangeListener.h"
#include "controllable/lib/ShortcutValues.h"
#include "engine/samples/PreparedSample.h"
#include "engine/samples/ReleaseSampleJob.h"

#include <array>
#include <atomic>

class SamplePreparationThread;
class SonivoSampleAudioSource;

/** Swaps a newly prepared sample into a loop's sample source at a musical moment: the first
    snap time at or after the loop's position (the loop begin when that lies at or beyond a
    set loop end; 0 without one), or at once when the loop starts or stops ("playing"
    changes) while a swap waits. A loop that plays goes where it would be had it played the
    new sample since its note (on the note's grid at the tempo the sample was prepared for);
    otherwise the play position keeps its place relative to the sample's length. The replaced
    sample leaves through the release job at the front of the preparation queue, never freed
    here. Priority 3; active while a swap waits.

    Lifecycle: one per sample source, made by it and reused for every hand-over; bound to the
    loop's parameters and queued on the loop by the source's attachToLoop. disconnect (from the
    source's destructor) leaves it inert.
    Threads: schedule and perform under the source's lock; perform on the audio thread (from
    the loop's render), on the preparation thread (a stopped loop) or on the thread that
    changed "playing". Nothing here allocates or frees sample memory. The snap grid is read
    from a copy that the grid's own rewrites refresh (a direct listener of "loopSnapTimes"),
    never from the list while another thread may rewrite it.
*/
class ReplaceSampleEvent : public tvnControllableAudio::AbstractAudioEvent,
                           public tvnControllableAPI::ParameterChangeListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ReplaceSampleEvent>;
    using Parameter = tvnControllableAPI::Parameter;

    ReplaceSampleEvent (SonivoSampleAudioSource& source, SamplePreparationThread* thread);
    ~ReplaceSampleEvent () override;

    /** Binds the readers to the loop's parameters (any may be null: unbound reads 0) and
        listens to "playing". Message thread, before rendering. */
    void bindLoop (Parameter* trigger, Parameter* playing, Parameter* beginLoopFraction,
                   Parameter* endLoopFraction, Parameter* loopSnapTimes);

    /** Stops listening and forgets the source. */
    void disconnect ();

    juce::String describe () override;
    bool isActive () const override { return replacePending.load (); }
    void perform () override;
    void parameterChanged (const Parameter::Ptr& parameter) override;

    /** Makes sample (possibly null) the pending one and arms the event for the time that the
        position gives; returns the sample pending before, for the caller to drop outside
        the source's lock. stretchFactor: the factor the sample was made for, handed to the
        source with it. Under the source's lock. */
    PreparedSample::Ptr schedule (PreparedSample::Ptr sample, double stretchFactor, double position);

    /** Neither "trigger" nor "playing" reads true. */
    bool isLoopIdle () const;

    /** The swap time for position p, loop range b..e and the snap-time list. */
    static double computeTime (double p, double b, double e,
                               tvnControllableAPI::ParameterValueList* snapTimes);
    /** The same for the first count entries of times. */
    static double computeTime (double p, double b, double e, const double* times, int count);

    ReleaseSampleJob& getReleaseJob () noexcept { return *releaseJob; }
    bool hasPendingSample () const noexcept { return pendingSample != nullptr; }

private:
    std::atomic<SonivoSampleAudioSource*> source;
    SamplePreparationThread* const thread;
    tvnControllableLib::BoolShortcutValue triggerReader, playingReader;
    tvnControllableLib::FloatShortcutValue beginReader, endReader;
    /** Copies the snap grid; on the thread that rewrote it (its only writer). */
    void copySnapGrid ();

    // The grid as its last rewrite left it: schedule runs on the preparation thread while
    // the message thread may rewrite the list (a new "loopSnapMode"), so it reads this copy.
    static constexpr int maxSnapTimes = 129;
    Parameter::Ptr snapTimes;
    std::array<double, maxSnapTimes> snapGrid{};
    int snapGridSize = 0;
    juce::CriticalSection snapGridLock;
    Parameter::Ptr playingParameter;
    PreparedSample::Ptr pendingSample;
    double pendingStretchFactor = 0.0; // with pendingSample
    juce::CriticalSection handOverLock; // guards pendingSample once the source is gone
    std::atomic<bool> replacePending{false};
    juce::ReferenceCountedObjectPtr<ReleaseSampleJob> releaseJob;

    JUCE_DECLARE_NON_COPYABLE (ReplaceSampleEvent)
};
