#pragma once

#include "audiokit/core/GainAudioSource.h"
#include "audiokit/intonix/MemorizingAudioChain.h"
#include "audiokit/sources/InterpolatedBalanceSource.h"
#include "audiokit/sources/ParamEqSource.h"
#include "audiokit/sources/SliceAwareResampler.h"
#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/DelegatingParameter.h"
#include "controllable/lib/ForwardingChangeListener.h"
#include "controllable/lib/ShortcutValues.h"
#include "engine/core/SonivoSampleAudioSource.h"
#include "engine/core/TimeStretchTypeListener.h"
#include "engine/looptime/EndOfLoopEvent.h"
#include "engine/looptime/EndOfSampleEvent.h"
#include "engine/looptime/LoopTimeHost.h"
#include "engine/looptime/ReverseSliceSequencer.h"
#include "engine/looptime/SingleShotEndEvent.h"
#include "engine/looptime/SliceSequencer.h"
#include "engine/looptime/SonivoLoopTimeline.h"
#include "engine/looptime/TriggerEnvelopeSource.h"

#include <atomic>
#include <memory>

class SonivoEngine;

/** One of the engine's loop slots: a memorizing Intonix chain that plays one sample in time
    with the master tempo. Its chain, root first: the sample source (SonivoSampleAudioSource),
    the slice-aware resampler, the gain source, the smoothed balance, the filter and the
    trigger envelope. Beside it the sample source owns the loop's offline pre-render chain.

    Time: the chain's queue runs on a SonivoLoopTimeline (fractions of the prepared sample)
    and holds the end-of-loop, end-of-sample and single-shot end events and the slice events
    of the loop's slice sequencers ("gain", "balance", "filterFrequency", "filterQ",
    "filterGain", "resamplingRatio", "reverse"). Each combined target is worked out from its
    slice value, its ".xyMode" base and, for "gain" and "resamplingRatio", its ".fine" value.
    The pitch and formant sequencers belong to the pre-render chain and fire while it renders
    (SonivoLoopPreRenderChain); the loop presents their parameters with its own.

    The loop publishes its parameters under its path ("loopN."): its own ("trigger",
    "playing", "soloed", "muted", "outputBus", the ".xyMode" and ".fine" bases of the edits,
    "timeStretchType", "timeEffectType", ...) and, through its chain, every parameter of its
    parts. TimeStretchTypeListener keeps "timeStretchType" in step with the stretch and
    resampling modes.

    Rendering: every block first lets the envelope carry out the trigger changes reported
    since the last one (so a "trigger" written on another thread takes effect here, on the
    audio thread). A playing loop renders its chain and counts the frames in
    "samplesPlayedInLoop". A stop inside the block keeps what was rendered before it (a
    release tail, the end of a one-shot): the envelope silences what follows the end of a
    release, and an event that stops the loop (a one-shot's end) fades out what it played
    last into the silence after it, also into the next block. A stopped loop renders silence
    and returns its timeline to the loop begin through the end-of-loop event, so that the
    mixer can skip it while it is parked there.

    Trigger requests: a writer stores the velocity, then the wanted state (requestTrigger);
    the master chain applies a request whose state differs from "trigger" at its next block.
    Every change of "trigger" the envelope takes up also becomes the request, so that an
    applied change is not undone by a stale request.

    Detached loops: a loop built with its own tempo parameter is not one of the engine's slots
    (the engine's single-loop rendering builds one): it follows that tempo instead of the
    master chain's "masterBpm", joins no trigger-sync grid (a trigger starts it at once) and
    is not counted among the engine's Intonix instances. It still prepares its samples
    through the engine's sample manager and must not outlive the engine.

    Lifecycle: reference counted; built on the message thread by the engine (after its master
    chain) with its memory size; lives as long as the engine.
    Threads: getNextAudioBlock, segmentRendered and rewindSource on the audio thread, where
    "playing", "trigger" and "samplesPlayedInLoop" are read and written through their storage;
    requestTrigger from any thread; the rest on the message thread.
*/
class SonivoLoop : public tvnControllableAudio::MemorizingAudioChain, public LoopTimeHost
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SonivoLoop>;
    using Parameter = tvnControllableAPI::Parameter;

    /** A slot of the engine, or, given its own tempo parameter, a detached loop (see the
        class comment) that holds that parameter while it lives. */
    SonivoLoop (SonivoEngine& engine, int memorySize, Parameter* ownTempo = nullptr);
    ~SonivoLoop () override;

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** Steps the sample back by frames (wrapped into the sample) and takes them off
        "samplesPlayedInLoop"; called when the engine drops memorised frames. Audio thread. */
    virtual void rewindSource (int frames);

    /** Puts the loop where it would be had it played its current sample since its note: the
        frames played since then ("samplesPlayedInLoop") on from the loop begin through the
        loop range, at the sample's length and the resampling ratio. Called when a sample
        comes in while the loop plays. Audio thread. */
    void placeAsPlayedSinceNote ();

    /** Asks for the loop to be switched on or off at the master chain's next block. */
    void requestTrigger (bool on, float velocity) noexcept;

    /** Writes the velocity into "gain.fine" (notifying on a change). Audio thread. */
    void writeVelocity (float velocity);

    /** Asks the cache for the sample frames and the memory the loop's next block of frames
        will most likely read and write; the mixer calls it for the next loop while it renders
        the current one. Only a hint: changes nothing. Audio thread. */
    void prefetchNextBlock (int frames) const noexcept;

    /** When the loop's next block starts with a trigger change, asks the cache for what the
        change reads: the queued events and the slice sequencers. The mixer calls it for the
        next loop while it renders the current one, so that a note-on for many loops at once
        finds each loop's state arriving instead of fetching it piece by piece. Only a hint.
        Audio thread. */
    void prefetchForTriggerChange () const noexcept;

    /** Asks the loop's events that lie at least from and less than to samples ahead for what
        they read when they fire (AudioEventQueue::touchEventsAhead); when the loop end or
        the sample end lies there, also the events at the position the end sends the loop
        back to, which fire in the same block. The mixer asks every loop it renders, each
        about a window of its own a few blocks ahead: a boundary that many loops cross
        together then finds their events in the cache, and the blocks before it share the
        fetch. Only a hint: changes nothing. Audio thread. */
    void touchEventsAhead (int from, int to) const noexcept;

    /** Reads what a note-on of this parked loop reads first: the envelope's trigger state and
        the events at the loop begin with their checks (AudioEventQueue::touchEventsAt). A
        loop waits parked for as long as the user likes while the loops that play stream
        their samples through the caches; the mixer asks its parked loops in turn, so that a
        note-on for many of them at once finds this state in the caches instead of fetching
        it from main memory piece by piece. Changes nothing and never waits. Audio thread. */
    void keepNoteOnStateCached () const noexcept;

    /** Neither playing nor triggered, with its timeline at the loop begin. Audio thread. */
    bool isParkedAtBegin () const noexcept;

    bool isPlaying () const noexcept { return playing.direct->load (std::memory_order_relaxed); }
    bool isTriggered () const noexcept { return trigger.direct->load (std::memory_order_relaxed); }
    int getOutputBus () const noexcept
    {
        return outputBus.direct->load (std::memory_order_relaxed);
    }
    int getSamplesPlayedInLoop () const noexcept { return playedFrames.direct->load (); }

    Parameter* getTriggerParameter () const noexcept { return trigger.def; }
    Parameter* getPlayingParameter () const noexcept { return playing.def; }
    Parameter* getGainFineParameter () const noexcept { return gainFine.def; }
    Parameter* getSoloedParameter () const noexcept { return soloed.def; }
    Parameter* getMutedParameter () const noexcept { return muted.def; }
    /** "intonix.isEnabled", found at the first call. Message thread. */
    Parameter* getIntonixEnabledParameter ();

    SonivoEngine& getEngine () const noexcept { return engine; }
    /** The tempo the loop's sample follows: its own for a detached loop, else the master
        chain's "masterBpm" (null for an engine without a master chain). */
    Parameter* getTempoParameter () const noexcept { return tempoParameter.get (); }
    bool isDetached () const noexcept { return detached; }
    SonivoSampleAudioSource& getSampleSource () const noexcept { return *sampleSource; }
    tvnControllableAudio::SliceAwareResampler& getResampler () const noexcept { return *resampler; }
    SonivoLoopTimeline& getLoopTimeline () const noexcept { return *timeline; }
    EndOfLoopEvent& getEndOfLoopEvent () const noexcept { return *endOfLoop; }
    TriggerEnvelopeSource& getEnvelope () const noexcept { return *envelope; }
    /** The loop's slice sequencers, then the pre-render chain's ("pitchSemitones",
        "formantFactor"). */
    const juce::ReferenceCountedArray<SliceSequencer>& getAllSliceSequencers () const noexcept
    {
        return allSequencers;
    }

    // LoopTimeHost
    std::atomic<int>& samplesPlayedInLoop () noexcept override { return *playedFrames.direct; }
    std::atomic<int>& retriggerPending () noexcept override { return retriggerFlag; }
    int getNumSliceSequencers () const noexcept override { return sliceSequencers.size (); }
    SliceSequencer* getSliceSequencer (int index) const noexcept override
    {
        // No counted reference: the set is fixed once built, and a loop end asks for every
        // sequencer of every loop on the audio thread.
        return sliceSequencers.getObjectPointer (index);
    }
    void skipNextEventCrossfade () noexcept override
    {
        EventCrossfadeAudioChain::skipNextEventCrossfade ();
    }
    void triggerStateSeen (bool on) noexcept override;
    bool isOneShot () const noexcept override { return oneShot.load (std::memory_order_relaxed); }

    std::atomic<bool> triggerRequest{false};
    std::atomic<float> triggerRequestVelocity{1.0f};
    /** Set by requestTrigger, taken by the master chain's next block: only a request made
        since then is applied. Comparing the request with the trigger value alone would undo a
        write to "trigger" made on another thread between the value's change and the request
        following it. */
    std::atomic<bool> triggerRequestPending{false};
    /** The loop's index in the engine, cached by the master chain and the mixer; -1 until
        found. */
    int engineLoopIndex = -1;

protected:
    /** The envelope, the chain's last stage, would silence the pre-render. */
    bool playsSilenceBeforeEvent () const noexcept override;
    void memoryDiscarded (int frames) override { rewindSource (frames); }
    void segmentRendered (int frames) override;
    void fireEvent (tvnControllableAudio::AbstractAudioEvent* event,
                    juce::AudioSource& source) override;
    /** The first piece a note renders completes its fresh start first (see startAfresh). */
    void renderSegment (juce::AudioSource& source, const juce::AudioSourceChannelInfo& info,
                        int numSamples) override;

private:
    class TriggerFollower : public tvnControllableAPI::ParameterChangeListener
    {
    public:
        explicit TriggerFollower (SonivoLoop& l) : loop (l) {}
        void parameterChanged (const juce::ReferenceCountedObjectPtr<Parameter>& p) override
        {
            loop.triggerRequest.store (p->getValue ()->getAsBool ());
        }

    private:
        SonivoLoop& loop;
    };

    /** Keeps the one-shot flag in step with the sample source's "fileName". */
    class FileNameFollower : public tvnControllableAPI::ParameterChangeListener
    {
    public:
        explicit FileNameFollower (SonivoLoop& l) : loop (l) {}
        void parameterChanged (const juce::ReferenceCountedObjectPtr<Parameter>& p) override;

    private:
        SonivoLoop& loop;
    };

    /** After a note-on took the loop to its begin: the loop starts as a new loop with the
        same settings would, whatever played before (the slice values at the begin, smoothed
        values at their targets, no filter or resampler history, no unfinished event fade),
        so that every note of an unchanged loop, and its export, sounds the same. Audio
        thread, at the top of the block.

        The slice values at the begin are left to the slice events there, which fire before
        the note's first frame anyway (a begin inside a slice has had its values written by
        the end-of-loop event that took the loop there), and the smoothed values take their
        targets when the first frame renders (completeFreshStart); a note-on for every loop
        at once so visits each sequencer once, in its event's check or action, instead of
        twice. Only a loop that last played reversed gets its reverse flag here: the event at
        the begin then leaves the read position where the loop end put it. */
    void startAfresh ();

    /** The rest of a fresh start, before anything renders: the slice values at the begin
        (for an event there that fades, whose pre-render must hear them; without an attack,
        an event there may fade), then the smoothed values at their targets and the filter
        without history. */
    void completeFreshStart (bool writeSliceValues);

    /** Writes the sequencer's value of the slice the loop begin lies in (its start
        included); a sequencer being rebuilt is passed over. */
    void writeSliceValueAtBegin (SliceSequencer& sequencer);

    void buildParameters ();
    void buildChain ();
    void buildEvents ();
    void buildSliceSequencers ();
    void buildTimeParameters ();

    SonivoEngine& engine;
    const bool detached;
    Parameter::Ptr tempoParameter;
    SonivoSampleAudioSource::Ptr sampleSource;
    tvnControllableAudio::SliceAwareResampler::Ptr resampler;
    tvnControllableAudio::GainAudioSource::Ptr gainSource;
    tvnControllableAudio::InterpolatedBalanceSource::Ptr balanceSource;
    tvnControllableAudio::ParamEqSource::Ptr filterSource;

    tvnControllableHandle::BoolParamDefHandle trigger{"trigger"}, playing{"playing"},
        freeMode{"freeMode"}, soloed{"soloed"}, muted{"muted"}, wideVivaroMode{"wideVivaroMode"};
    tvnControllableHandle::IntParamDefHandle playedFrames{"samplesPlayedInLoop"};
    tvnControllableHandle::FloatParamDefHandle gainXy{"gain.xyMode"}, gainFine{"gain.fine"},
        balanceXy{"balance.xyMode"}, resamplingRatioXy{"resamplingRatio.xyMode"},
        resamplingRatioFine{"resamplingRatio.fine"}, filterFrequencyXy{"filterFrequency.xyMode"},
        filterGainXy{"filterGain.xyMode"}, filterQXy{"filterQ.xyMode"},
        resamplingSliceSum{"resamplingSliceSum"};
    tvnControllableLib::FloatShortcutValue velocityWriter;
    tvnControllableHandle::StringParamDefHandle colourCode{"colourCode"};
    Parameter::Ptr stretchMode;
    tvnControllableLib::IntShortcutValue lengthReader, positionReader;
    tvnControllableHandle::IntParamDefHandle outputBus{"outputBus"};
    tvnControllableHandle::StringParamDefHandle timeStretchType{"timeStretchType"};
    juce::ReferenceCountedObjectPtr<tvnControllableLib::DelegatingParameter> timeEffectType;
    std::unique_ptr<TimeStretchTypeListener> stretchTypeListener;
    TriggerFollower triggerFollower{*this};
    FileNameFollower fileNameFollower{*this};

    SonivoLoopTimeline::Ptr timeline;
    EndOfLoopEvent::Ptr endOfLoop;
    juce::ReferenceCountedObjectPtr<EndOfSampleEvent> endOfSample;
    juce::ReferenceCountedObjectPtr<SingleShotEndEvent> singleShotEnd;
    TriggerEnvelopeSource::Ptr envelope;
    juce::ReferenceCountedArray<SliceSequencer> sliceSequencers, allSequencers;
    ReverseSliceSequencer* reverseSequencer = nullptr; // one of sliceSequencers
    Parameter::Ptr resamplingSlices, fileName;
    std::unique_ptr<tvnControllableLib::ForwardingChangeListener> sliceSumNotifier;
    std::atomic<int> retriggerFlag{0};
    std::atomic<bool> oneShot{false};

    tvnControllableLib::FloatShortcutValue loopBegin;
    Parameter::Ptr intonixEnabled;

    // A note started the loop afresh and completeFreshStart has not run since.
    bool freshStartPending = false;

    JUCE_DECLARE_NON_COPYABLE (SonivoLoop)
};
