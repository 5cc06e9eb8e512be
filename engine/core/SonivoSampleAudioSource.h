#pragma once

#include "audiokit/core/MemoryAudioSource.h"
#include "controllable/api/ParameterChangeListener.h"
#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/ShortcutValues.h"

#include "engine/core/ReplaceSampleEvent.h"
#include "engine/core/SonivoLoopPreRenderChain.h"
#include "engine/core/SonivoLoopPreRenderJob.h"
#include "engine/samples/SamplePreparationJob.h"

#include <juce_events/juce_events.h>

#include <atomic>

class SonivoEngine;
class SonivoLoop;
class SonivoSampleManager;

/** The root of every loop's chain: plays the loop's sample from memory and publishes the
    sample's settings under the loop's path.

    Own parameters: "reverse" and "loading" (not saved), "globalReverse", "sourceBpm",
    "relativeBpm" (0.25..4, default 1, nine choices, shown in beats per minute at the output
    tempo by RelativeBpmConverter) and "fileName" (saved). It also presents the pre-render
    chain's "pitchFactor", "stretchFactor", "adjusting", "rendering" (not saved) and
    "pitchSemitones.xyMode" (the whole semitones -12..12 as choices), "pitchSemitones.fine",
    "formantFactor.xyMode" (saved) through forwarding parameters: writing them here writes
    the pre-render chain.

    Loading: a new "fileName" (its tempo read from the name, one-shots by their name) or a
    change of a tempo, of the stretch factor from outside the preparation or of the pitch
    (whole or fine) or formant base marks the source "adjusting"; the timer starts one
    preparation once no change came for 200 ms (201 on the millisecond counter): a cache
    look-up, on a miss a load and the loop's pre-render job. The timer polls every 150 ms;
    once it finds the source adjusting it comes back exactly when the quiet time ends, so a
    preparation starts then and not up to a poll period later; it wakes the preparation thread
    for the look-up. The prepared sample comes back through jobFinished and is swapped in by
    the replace event on the loop's snap grid (at once for a loop that neither plays nor is
    triggered, or a source without audio). A failed load hands over silence. Each change of
    "fileName" starts a new sample generation: what a preparation begun for an earlier one
    finds, loads or renders is dropped, also when it is under way (the rendering ends), so a
    cleared, moved or replaced sample never comes back. The audio thread plays the reversed
    audio when exactly one of "reverse" and "globalReverse" is on.

    Lifecycle: reference counted; built by its loop's constructor, after the engine's master
    chain, and owns the loop's pre-render chain, its pre-render job and its replace event.
    Threads: built on the message thread; parameterChanged on the thread of the change for
    "fileName", "stretchFactor" and "adjusting", else the message thread; timerCallback on the
    message thread; jobFinished on the preparation thread; rendered on the audio thread. The
    audio thread, jobFinished and the replace event meet on the memory source's lock.
*/
class SonivoSampleAudioSource : public tvnControllableAudio::MemoryAudioSource,
                                public tvnControllableAPI::ParameterChangeListener,
                                public SamplePreparationCallback,
                                private juce::Timer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SonivoSampleAudioSource>;

    /** tempo: the tempo the sample is stretched to; null takes the master chain's
        "masterBpm". */
    SonivoSampleAudioSource (SonivoLoop* loop, SonivoEngine* engine,
                             SonivoLoopPreRenderChain* preRenderChain,
                             tvnControllableAPI::Parameter* tempo = nullptr);
    ~SonivoSampleAudioSource () override;

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;
    void parameterChanged (const tvnControllableAPI::Parameter::Ptr& parameter) override;
    /** The loop's pre-render job has run: hands its result over (handOver) for the sample
        generation its input was loaded for. Preparation thread. */
    void jobFinished (PreparedSample::Ptr& sample, int resultCode) override;
    /** Ends a preparation: the sample (possibly null, silence) is scheduled for the replace
        event, unless the preparation no longer counts: its result code is withdrawn, or it
        was made for a sample generation (not 0) that has passed since, as the loop was
        cleared, moved or given another sample. Such a preparation hands nothing over; it only
        lets the next preparation start ("rendering" drops). Clears "loading". Checked and
        scheduled under one lock with the changes of "fileName", so a cleared loop never takes
        the sample it had. Not the audio thread. */
    void handOver (juce::uint32 sampleGeneration, PreparedSample::Ptr& sample, int resultCode);
    /** Starts a preparation when changes have settled (see the class comment). */
    void timerCallback () override;
    /** Starts no further preparation (a detached loop about to be released). */
    void stopPreparing () { stopTimer (); }

    /** Binds the replace event to the loop's "trigger", "playing", "beginLoopFraction",
        "endLoopFraction" and "loopSnapTimes" (those the loop has), queues it on the loop and
        listens to the resampler's "resamplingMode". Called once the loop's chain, timeline
        and end events exist. Message thread. */
    void attachToLoop ();

    /** Swaps pending in as the current sample (see ReplaceSampleEvent): the current one into
        job (released tells whether there was one). The play position
        keeps its place relative to the sample's length, unless the loop plays (playing) and
        swaps one sample for another: then it goes where the loop would be had it played the
        new sample since its note. False, changing nothing, when the job has no free slot.
        Under getLock (). */
    bool swapIn (PreparedSample::Ptr& pending, ReleaseSampleJob& job, bool& released, bool playing);
    /** After a swap, outside getLock (): clears "rendering" and tells the listeners of the read
        position and the length. */
    void announceSwap ();

    /** The tempo written in a sample's file name (characters 5 to 7 of the last path
        component, 7 to 9 when its second character is "_"), or 0. */
    static double getTempoFromFileName (const juce::String& urlOrPath);

    const juce::CriticalSection& getLock () const noexcept { return lock; }
    PreparedSample::Ptr getCurrentSample () const;
    ReplaceSampleEvent& getReplaceEvent () const noexcept { return *replaceEvent; }
    SonivoLoopPreRenderJob& getPreRenderJob () const noexcept { return *preRenderJob; }

    SonivoLoopPreRenderChain& getPreRenderChain () const noexcept { return *preRenderChain; }
    tvnControllableAPI::Parameter* getReadPositionParameter () const noexcept
    {
        return nextReadPosition.def;
    }
    tvnControllableAPI::Parameter* getTotalLengthParameter () const noexcept
    {
        return totalLength.def;
    }

    tvnControllableHandle::BoolParamDefHandle reverse{"reverse"};
    tvnControllableHandle::BoolParamDefHandle globalReverse{"globalReverse"};
    tvnControllableHandle::FloatParamDefHandle sourceBpm{"sourceBpm"};
    tvnControllableHandle::FloatParamDefHandle relativeBpm{"relativeBpm"};
    tvnControllableHandle::BoolParamDefHandle loading{"loading"};
    tvnControllableHandle::StringParamDefHandle fileName{"fileName"};

private:
    /** The timer's poll period, and the quiet time after the last change that a preparation
        waits for. */
    static constexpr int pollMs = 150;
    static constexpr int settleMs = 201;

    /** Restarts the timer with the given period unless it has it already. */
    void pollAt (int milliseconds);
    /** False when the handling ends here (no sample, or the sample already plays). */
    bool fileNameChanged (const juce::String& url);
    void updateStretchFactor ();
    void setAdjusting ();

    SonivoLoop* const loop;
    tvnControllableAPI::Parameter::Ptr masterBpm, outputBpm;
    tvnControllableLib::BoolShortcutValue renderingValue;
    SonivoSampleManager* sampleManager = nullptr;
    SonivoLoopPreRenderChain::Ptr preRenderChain;
    juce::ReferenceCountedObjectPtr<SonivoLoopPreRenderJob> preRenderJob;
    ReplaceSampleEvent::Ptr replaceEvent;
    PreparedSample::Ptr currentSample;
    std::atomic<juce::uint32> lastAdjustingMs{0};
    // Orders the hand-overs against the changes of the sample the loop names.
    juce::CriticalSection handOverLock;
    juce::ReferenceCountedArray<tvnControllableAPI::Parameter> forwarded;
    tvnControllableAPI::Parameter::Ptr stretchFactorTarget, adjustingTarget, resamplingMode;
    juce::Array<tvnControllableAPI::Parameter*> messageThreadSources;

    JUCE_DECLARE_NON_COPYABLE (SonivoSampleAudioSource)
};
