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
#include <cstring>
#include <limits>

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

    Tempo: each sample handed over carries the stretch factor it was made for. A note that
    starts while the current sample was made for another factor than the loop's tempo asks
    for (the master tempo moved on the audio thread, or a preparation for the new factor is
    still under way) plays silent, its position running on, until the sample for the factor
    asked for comes in (the replace event places it where the note would be) or the factor
    returns to the sample's own: a note is never heard at a stale tempo. A loop that already
    plays when the tempo changes keeps sounding until the new sample replaces its sample.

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
        the sample it had. stretchFactor: the factor the sample was made for (NaN: none).
        Not the audio thread. */
    void handOver (juce::uint32 sampleGeneration, PreparedSample::Ptr& sample, int resultCode,
                   double stretchFactor);

    /** A note of the loop starts (audio thread, from the loop's first block of the note):
        when the current sample was made for another stretch factor than the loop's tempo
        asks for now, the source plays silent until it has the sample for that factor. */
    void noteStarts () noexcept;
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
        pendingStretchFactor is the factor pending was made for. Under getLock (). */
    bool swapIn (PreparedSample::Ptr& pending, double pendingStretchFactor, ReleaseSampleJob& job,
                 bool& released, bool playing);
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

    /** What the stretch factor is computed from: the sample's and the master tempo, the
        loop's tempo ratio and its resampling mode. Any thread. */
    struct TempoInputs
    {
        double source = 0.0, relative = 0.0, master = 0.0;
        int mode = 0;
        bool operator== (const TempoInputs& o) const noexcept
        {
            // Bit for bit, so that a value that is not a number equals itself.
            return std::memcmp (&source, &o.source, sizeof (double)) == 0 &&
                   std::memcmp (&relative, &o.relative, sizeof (double)) == 0 &&
                   std::memcmp (&master, &o.master, sizeof (double)) == 0 && mode == o.mode;
        }
    };
    TempoInputs readTempoInputs () const noexcept;
    /** The stretch factor the inputs ask for ("stretchFactor" is 1 in the beat-synchronised
        mode and without a tempo). */
    static double stretchFactorFor (const TempoInputs& inputs) noexcept;
    /** Publishes the inputs that "stretchFactor" was last computed from (after writing it). */
    void settleTempoInputs (const TempoInputs& inputs) noexcept;
    /** The current sample was made for the stretch factor that the tempo inputs ask for now:
        "stretchFactor" holds the sample's factor and was computed from the inputs as they
        are. Any thread. */
    bool sampleFitsTempo () const noexcept;
    /** While a note waits for the sample of its tempo: silences the block, or, once the
        sample fits, fades it in over its first frames and stops waiting. Audio thread. */
    void waitForSampleOfTempo (const juce::AudioSourceChannelInfo& info) noexcept;

    SonivoLoop* const loop;
    tvnControllableAPI::Parameter::Ptr masterBpm, outputBpm;
    tvnControllableLib::BoolShortcutValue renderingValue;
    SonivoSampleManager* sampleManager = nullptr;
    SonivoLoopPreRenderChain::Ptr preRenderChain;
    juce::ReferenceCountedObjectPtr<SonivoLoopPreRenderJob> preRenderJob;
    ReplaceSampleEvent::Ptr replaceEvent;
    PreparedSample::Ptr currentSample;
    // The factor the current sample was made for (NaN: none, or a buffer given directly);
    // written under the lock.
    std::atomic<double> currentStretchFactor{std::numeric_limits<double>::quiet_NaN ()};
    // The inputs "stretchFactor" was last computed from, and the readers of the inputs.
    std::atomic<double> settledSourceBpm{0.0}, settledRelativeBpm{0.0}, settledMasterBpm{0.0};
    std::atomic<int> settledMode{0};
    tvnControllableLib::FloatShortcutValue sourceBpmNow, relativeBpmNow, masterBpmNow,
        stretchFactorNow;
    tvnControllableLib::IntShortcutValue resamplingModeNow;
    // A note waits for the sample of its tempo (audio thread).
    std::atomic<bool> silentUntilSampleFits{false};
    std::atomic<juce::uint32> lastAdjustingMs{0};
    // Orders the hand-overs against the changes of the sample the loop names.
    juce::CriticalSection handOverLock;
    juce::ReferenceCountedArray<tvnControllableAPI::Parameter> forwarded;
    tvnControllableAPI::Parameter::Ptr stretchFactorTarget, adjustingTarget, resamplingMode;
    juce::Array<tvnControllableAPI::Parameter*> messageThreadSources;

    JUCE_DECLARE_NON_COPYABLE (SonivoSampleAudioSource)
};
