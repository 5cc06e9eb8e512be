/*
 * Builds a small playable loop from the engine's timeline, events and trigger envelope, and
 * renders it into a vector whose values tell which sample frame was read. LoopRun prepares the
 * chain, then asks it for blocks; TimeLoop steps the trigger, lets the base chain render, and
 * clears the output while stopped. The events and the envelope reach TimeLoop through LoopTimeHost
 * and share its played-frame count and retrigger flag. LoopRun holds its chain by reference and
 * releases it at the end, so the loop must outlive the run.
 */
#pragma once

#include "audiokit/core/AudioSourceChain.h"
#include "audiokit/core/MemoryAudioSource.h"
#include "controllable/lib/ForwardToFirstStrategy.h"
#include "engine/core/SnapParameterFactory.h"
#include "engine/core/SonivoMasterTimeline.h"
#include "engine/looptime/EndOfLoopEvent.h"
#include "engine/looptime/EndOfSampleEvent.h"
#include "engine/looptime/SingleShotEndEvent.h"
#include "engine/looptime/SliceSequencer.h"
#include "engine/looptime/SonivoLoopTimeline.h"
#include "engine/looptime/TriggerEnvelopeSource.h"
#include "engine/looptime/TriggerSyncMasterSource.h"

#include <atomic>

namespace sonivo::test
{
/** The engine's snap factory behind the loop-time units' interface. */
struct SnapFactoryAdapter : SnapPairFactory
{
    void createSnapParameters (
        const juce::String& timesName, const juce::String& modeName,
        juce::ReferenceCountedObjectPtr<tvnControllableAPI::ParameterDef>& timesOut,
        juce::ReferenceCountedObjectPtr<tvnControllableAPI::ParameterDef>& modeOut) override
    {
        factory.createSnapParameters (timesName, modeName, timesOut, modeOut);
    }
    SnapParameterFactory factory;
};

/** A sample whose frame i holds i / N in both channels, so that the output shows where the
    loop read. */
inline juce::AudioBuffer<float> makePositionRamp (int frames)
{
    juce::AudioBuffer<float> ramp (2, frames);
    // The cast avoids integer division, which would give 0 for every frame. With 1000 frames,
    // frame 250 holds 0.25 and the last one 0.999.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            ramp.setSample (c, i, (float)i / (float)frames);
    return ramp;
}

/** A loop as far as its time goes: a chain over a memory source playing a position ramp, on a
    loop timeline, with the end-of-loop, end-of-sample and single-shot events, the trigger
    envelope as its last stage and the loop's render rules (the top-of-block trigger step,
    silence and parking at the begin while stopped, the frame count). */
class TimeLoop : public tvnControllableAudio::AudioSourceChain, public LoopTimeHost
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TimeLoop>;

    // The order matters: the position and length parameters are looked up in the source, so it
    // comes first, and the single-shot event and the envelope both take a reference to the
    // end-of-loop event.
    TimeLoop (SnapPairFactory& snap, int sampleFrames, TriggerSyncMasterSource* sync = nullptr)
        : AudioSourceChain (new tvnControllableLib::ForwardToFirstStrategy ()),
          sample (makePositionRamp (sampleFrames))
    {
        source = new tvnControllableAudio::MemoryAudioSource ();
        source->setBuffer (&sample, false);
        setRootAudioSource (source.get (), false);
        lengthRatio.value.set (1.0);
        trigger.defaultValue.set (false);
        playing.defaultValue.set (false);
        samplesPlayed.value.set (0);

        timeline = new SonivoLoopTimeline (lengthParameter (), lengthRatio.def);
        setTimeline (new tvnControllableLib::ForwardToFirstStrategy (), timeline.get ());

        endOfLoop = new EndOfLoopEvent (*this, snap, positionParameter (), lengthParameter ());
        addEvent (endOfLoop.get ());
        // Given the position alone, without length and looping parameters, this event reports
        // every wrap as changing the audio.
        endOfSample = new EndOfSampleEvent (positionParameter ());
        addEvent (endOfSample.get ());
        singleShotEnd = new SingleShotEndEvent (*this, *endOfLoop, trigger.def, playing.def,
                                                positionParameter (), lengthParameter ());
        addEvent (singleShotEnd.get ());

        envelope = new TriggerEnvelopeSource (*this, playing.def, trigger.def, *endOfLoop, sync);
        appendProvider (envelope.get ());
        positionReader.attach (positionParameter ()->getValue ());
    }

    tvnControllableAPI::Parameter* positionParameter () const
    {
        return source->findParameter ("nextReadPosition");
    }
    tvnControllableAPI::Parameter* lengthParameter () const
    {
        return source->findParameter ("totalLength");
    }

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        // Runs before playing is read, so a loop triggered since the last block starts in this
        // one.
        envelope->processTriggerChanges ();
        if (playing.direct->load ())
        {
            // The exchange reads and clears the request in one step, so it is handled once and a
            // request set just afterwards stays for a later block. The release is counted from the
            // frames played so far.
            if (pendingRetrigger.exchange (0) != 0)
            {
                envelope->setReleaseStart (samplesPlayed.direct->load ());
                trigger.direct->store (false);
            }
            // Playing is read again afterwards because the loop may stop inside the block. If the
            // trigger is off too, the whole block is cleared, not just its tail: a single shot of
            // 1000 frames in 64-frame blocks is silent from frame 960.
            AudioSourceChain::getNextAudioBlock (info);
            if (!playing.direct->load () && !trigger.direct->load ())
                info.clearActiveBufferRegion ();
            return;
        }
        info.clearActiveBufferRegion ();
        // Firing the loop end parks the loop at its begin. The event leaves a position less than a
        // frame away as it is, so this exact comparison can fire it again in each stopped block.
        if (timeline->getPosition () != endOfLoop->beginLoopFraction.direct->load ())
            endOfLoop->fire ();
    }

    void fireEvent (tvnControllableAudio::AbstractAudioEvent* event, juce::AudioSource& s) override
    {
        // Building the description allocates, so recording must stay off where a test counts
        // allocations.
        if (recordEvents)
            fired.add (event->describe ());
        AudioSourceChain::fireEvent (event, s);
    }

    /** Writes "trigger" as another thread's path binding would. */
    void setTrigger (bool on) { trigger.def->getValue ()->setAsBool (on); }
    bool isPlaying () const { return playing.direct->load (); }
    double position () const { return timeline->getPosition (); }
    int readPosition () const { return positionReader.get (); }

    // Hands out the counter itself, so a write through the reference changes the count that
    // segmentRendered adds to.
    std::atomic<int>& samplesPlayedInLoop () noexcept override { return *samplesPlayed.direct; }
    std::atomic<int>& retriggerPending () noexcept override { return pendingRetrigger; }
    int getNumSliceSequencers () const noexcept override { return sequencers.size (); }
    SliceSequencer* getSliceSequencer (int index) const noexcept override
    {
        return sequencers[index].get ();
    }
    void skipNextEventCrossfade () noexcept override { ++crossfadeSkips; }
    void triggerStateSeen (bool on) noexcept override { requestSeen.store (on); }
    bool isOneShot () const noexcept override { return oneShot; }

    juce::AudioBuffer<float> sample;
    tvnControllableAudio::MemoryAudioSource::Ptr source;
    tvnControllableHandle::BoolParamDefHandle trigger{"trigger"};
    tvnControllableHandle::BoolParamDefHandle playing{"playing"};
    tvnControllableHandle::IntParamDefHandle samplesPlayed{"samplesPlayedInLoop"};
    tvnControllableHandle::FloatParamDefHandle lengthRatio{"resamplingLengthRatio"};
    SonivoLoopTimeline::Ptr timeline;
    EndOfLoopEvent::Ptr endOfLoop;
    juce::ReferenceCountedObjectPtr<EndOfSampleEvent> endOfSample;
    juce::ReferenceCountedObjectPtr<SingleShotEndEvent> singleShotEnd;
    TriggerEnvelopeSource::Ptr envelope;
    juce::ReferenceCountedArray<SliceSequencer> sequencers;
    std::atomic<int> pendingRetrigger{0};
    std::atomic<bool> requestSeen{false};
    int crossfadeSkips = 0;
    bool oneShot = false;
    bool recordEvents = false;
    juce::StringArray fired;
    tvnControllableLib::IntShortcutValue positionReader;

protected:
    void segmentRendered (int frames) override { samplesPlayed.direct->fetch_add (frames); }
};

/** Renders a loop block by block into one long buffer (channel 0 kept). */
struct LoopRun
{
    LoopRun (tvnControllableAudio::AudioSourceChain& chainToUse, int blockSize)
        : chain (chainToUse), block (2, blockSize)
    {
        chain.prepareToPlay (blockSize, 44100.0);
    }
    ~LoopRun () { chain.releaseResources (); }

    /** Renders count blocks and appends channel 0 to out. */
    void render (int count)
    {
        for (int b = 0; b < count; ++b)
        {
            // Without this, frames the chain leaves unwritten would repeat the previous block.
            block.clear ();
            chain.getNextAudioBlock (
                juce::AudioSourceChannelInfo (&block, 0, block.getNumSamples ()));
            // Output index is frames since the run began, across render calls: with 64-frame
            // blocks, out[1000] is frame 40 of block 15. Appending may allocate, so reserve out
            // before counting allocations.
            for (int i = 0; i < block.getNumSamples (); ++i)
                out.push_back (block.getSample (0, i));
        }
    }

    tvnControllableAudio::AudioSourceChain& chain;
    juce::AudioBuffer<float> block;
    std::vector<float> out;
};
} // namespace sonivo::test
