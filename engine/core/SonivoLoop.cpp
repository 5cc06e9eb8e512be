#include "engine/core/SonivoLoop.h"

#include "audiokit/core/AudioEventTimeline.h"
#include "controllable/api/ValueRole.h"
#include "controllable/lib/ForwardToFirstStrategy.h"
#include "controllable/lib/ParameterValueListImpl.h"
#include "controllable/lib/DynamicParameterValues.h"
#include "engine/core/SonivoEngine.h"
#include "engine/looptime/LoopValueCombination.h"
#include "engine/looptime/OneShotSampleName.h"
#include "engine/looptime/ResamplingSliceSequencer.h"
#include "engine/looptime/ResamplingSliceSumProvider.h"
#include "engine/looptime/SliceEvent.h"
#include "engine/settings/OutputBusValueConverter.h"

#include <utility>

using namespace tvnControllableAudio;

namespace
{
constexpr int numOutputBuses = 16;
// -3 dB, kept at the single-precision value that saved states hold.
constexpr double defaultGainXy = (double)0.70794576f;

void setRange (tvnControllableHandle::FloatParamDefHandle& handle, double value, double minimum,
               double maximum)
{
    handle.defaultValue.set (value);
    handle.minimum.set (minimum);
    handle.maximum.set (maximum);
}

/** "timeEffectType": presents the resampling mode, but is not saved itself (the mode is,
    under its own name), so its transient flag is its own rather than its target's. */
class TimeEffectTypeParameter : public tvnControllableLib::DelegatingParameter
{
public:
    using DelegatingParameter::DelegatingParameter;
    bool isTransient () const override { return AbstractParameter::isTransient (); }
};

/** Copies default, value and bounds of a chain parameter onto its ".xyMode" base. */
void copyRange (tvnControllableHandle::FloatParamDefHandle& handle,
                tvnControllableAPI::Parameter* from)
{
    handle.defaultValue.set (from->getDefaultValue ()->getAsDouble ());
    handle.value.set (from->getValue ()->getAsDouble ());
    handle.minimum.set (from->getMinimum ()->getAsDouble ());
    handle.maximum.set (from->getMaximum ()->getAsDouble ());
}
} // namespace

SonivoLoop::SonivoLoop (SonivoEngine& owner, int memorySize, Parameter* ownTempo)
    : MemorizingAudioChain (new tvnControllableLib::ForwardToFirstStrategy (), memorySize),
      engine (owner), detached (ownTempo != nullptr)
{
    if (detached)
        tempoParameter = ownTempo;
    else if (auto* master = engine.getMasterChain ())
        tempoParameter = master->masterBpm.def;
    if (!detached)
        setLoopOwner (&engine);
    buildChain ();
    buildEvents ();
    buildParameters ();
    buildSliceSequencers ();
    buildTimeParameters ();
    trigger.def->addListener (&triggerFollower, true);
    fileName = sampleSource->findParameter ("fileName");
    fileName->addListener (&fileNameFollower, true);
    fileNameFollower.parameterChanged (fileName);
    // Last: the sample hand-over binds to the loop's range and snap grid and joins its queue.
    sampleSource->attachToLoop ();
}

SonivoLoop::~SonivoLoop ()
{
    fileName->removeListener (&fileNameFollower, true);
    trigger.def->removeListener (&triggerFollower, true);
    sliceSumNotifier = nullptr;
    stretchTypeListener = nullptr; // before the parameters it listens to
    timeEffectType = nullptr;
    // The forwarded parameters end at parameters of the sample source and its pre-render
    // chain: they are released while those still live.
    controllable = nullptr;
}

void SonivoLoop::buildChain ()
{
    auto* preRender = new SonivoLoopPreRenderChain (*this);
    sampleSource = new SonivoSampleAudioSource (this, &engine, preRender, tempoParameter.get ());
    setRootAudioSource (sampleSource.get (), false);
    positionReader.attach (sampleSource->getReadPositionParameter ()->getValue ());
    lengthReader.attach (sampleSource->getTotalLengthParameter ()->getValue ());

    resampler = new SliceAwareResampler (sampleSource->getReadPositionParameter (),
                                         sampleSource->getTotalLengthParameter ());
    appendProvider (resampler.get ());

    gainSource = new GainAudioSource ();
    addFilterAudioSource (gainSource.get (), false);
    balanceSource = new InterpolatedBalanceSource ();
    appendProvider (balanceSource.get ());
    filterSource = new ParamEqSource ();
    appendProvider (filterSource.get ());

    // The queue keeps the resampler's event and moves onto the loop's own time axis.
    timeline = new SonivoLoopTimeline (sampleSource->getTotalLengthParameter (),
                                       resampler->findParameter ("resamplingLengthRatio"));
    getEventQueue ()->setTimeline (timeline.get ());
    // Its "currentTime" is the loop's place under the loop's path ("loop3.currentTime",
    // "editLoop.currentTime") for the views. The path costs one change report per playing loop
    // and block, which only the message thread reads.
    controllables.add (timeline.get ());
}

void SonivoLoop::buildEvents ()
{
    auto* position = sampleSource->getReadPositionParameter ();
    auto* length = sampleSource->getTotalLengthParameter ();
    endOfLoop = new EndOfLoopEvent (*this, engine.getSnapFactory (), position, length);
    addEvent (endOfLoop.get ());
    endOfSample =
        new EndOfSampleEvent (position, length, sampleSource->findParameter ("sourceLooping"));
    addEvent (endOfSample.get ());
    singleShotEnd =
        new SingleShotEndEvent (*this, *endOfLoop, trigger.def, playing.def, position, length);
    addEvent (singleShotEnd.get ());

    auto* master = engine.getMasterChain ();
    // The sync list belongs to the audio thread: a detached loop, rendered elsewhere, stays off it.
    envelope = new TriggerEnvelopeSource (
        *this, playing.def, trigger.def, *endOfLoop,
        master != nullptr && !detached ? &master->getSyncSource () : nullptr);
    appendProvider (envelope.get ());
    loopBegin.attach (endOfLoop->beginLoopFraction.def->getValue ());
}

void SonivoLoop::buildSliceSequencers ()
{
    auto& queue = *getEventQueue ();
    auto& snap = engine.getSnapFactory ();
    const LoopValueCombination::RegisterSaved registerSaved = [this] (
                                                                  tvnControllableAPI::ParameterDef* p)
    { controllable->addParameter (p, false); };
    auto add = [&] (SliceSequencer* sequencer, tvnControllableHandle::FloatParamDefHandle& base,
                    tvnControllableAPI::ParameterDef* fine, double d, double lo, double hi,
                    const LoopTempoInputs& tempo = {})
    {
        LoopValueCombination::addSliceSequencer (registerSaved, sliceSequencers, sequencer,
                                                 base.def, fine, d, lo, hi, tempo);
    };

    add (new SliceSequencer (gainSource->findParameter ("gain"), queue, snap), gainXy,
         gainFine.def, 1.0, 0.0, 2.0);
    add (new SliceSequencer (balanceSource->findParameter ("balance"), queue, snap), balanceXy,
         nullptr, 0.0, -1.0, 1.0);
    add (new SliceSequencer (filterSource->findParameter ("filterFrequency"), queue, snap),
         filterFrequencyXy, nullptr, 1.0, 0.25, 4.0);
    add (new SliceSequencer (filterSource->findParameter ("filterQ"), queue, snap), filterQXy,
         nullptr, 1.0, 0.125, 8.0);
    add (new SliceSequencer (filterSource->findParameter ("filterGain"), queue, snap),
         filterGainXy, nullptr, 0.5, 0.0, 1.0);

    LoopTempoInputs tempo;
    tempo.resamplingMode = resampler->findParameter ("resamplingMode");
    tempo.sourceBpm = sampleSource->findParameter ("sourceBpm");
    tempo.relativeBpm = sampleSource->findParameter ("relativeBpm");
    tempo.masterBpm = tempoParameter.get ();
    auto* resampling = new ResamplingSliceSequencer (resampler->findParameter ("resamplingRatio"),
                                                     queue, snap, *resampler);
    add (resampling, resamplingRatioXy, resamplingRatioFine.def, 1.0, 0.125, 8.0, tempo);
    resamplingSlices = resampling->getSlicesParameter ();

    // The reverse flags: no combiner, their events write "reverse" themselves.
    auto* reverse = new ReverseSliceSequencer (
        sampleSource->findParameter ("reverse"), queue, snap,
        sampleSource->getTotalLengthParameter (), sampleSource->getReadPositionParameter ());
    sliceSequencers.add (reverse);
    reverseSequencer = reverse;
    reverse->rebuildSliceEvents ();
    resampler->setSliceReverseFlags (reverse->getSlicesParameter (), &reverse->getLock ());

    // "resamplingSliceSum" is computed from the resampling slices at every read.
    tvnControllableAPI::ParameterValue::Ptr sum (new tvnControllableLib::DynamicFloatParameterValue (
        resamplingSliceSum.def, tvnControllableAPI::ValueRole::current,
        new ResamplingSliceSumProvider (resamplingSlices.get ()), true));
    resamplingSliceSum.def->replaceValue (resamplingSliceSum.def->getValue (), sum.get ());
    sliceSumNotifier = std::make_unique<tvnControllableLib::ForwardingChangeListener> (
        resamplingSlices.get (), resamplingSliceSum.def, false);

    // The loop's sequencers, then the pre-render chain's: all of them reachable under the
    // loop's path. Only the loop's own fire in the loop's queue.
    for (auto* sequencer : sliceSequencers)
        allSequencers.add (sequencer);
    for (auto* sequencer : sampleSource->getPreRenderChain ().getSliceSequencers ())
        allSequencers.add (sequencer);
    for (auto* sequencer : allSequencers)
        controllables.add (sequencer);
}

void SonivoLoop::FileNameFollower::parameterChanged (
    const juce::ReferenceCountedObjectPtr<Parameter>& p)
{
    loop.oneShot.store (isOneShotSampleName (p->getValue ()->toString ()));
}

void SonivoLoop::triggerStateSeen (bool on) noexcept
{
    triggerRequestVelocity.store (1.0f);
    triggerRequest.store (on);
}

void SonivoLoop::buildParameters ()
{
    for (auto* flag : {&trigger, &playing, &freeMode, &soloed, &muted, &wideVivaroMode})
        flag->defaultValue.set (false);
    controllable->addParameter (trigger.def, true); // a saved state never starts loops
    controllable->addParameter (playing.def, true);
    controllable->addParameter (freeMode.def, false);
    controllable->addParameter (soloed.def, false);
    controllable->addParameter (muted.def, false);
    controllable->addParameter (wideVivaroMode.def, false);

    setRange (gainXy, defaultGainXy, 0.0, 2.0);
    gainFine.minimum.set (0.0);
    gainFine.maximum.set (1.0);
    gainFine.defaultValue.set (1.0);
    velocityWriter.attach (gainFine.def->getValue ());
    setRange (balanceXy, 0.0, -1.0, 1.0);
    setRange (resamplingRatioXy, 1.0, 0.125, 8.0);
    setRange (resamplingRatioFine, 1.0, 0.5, 1.5);
    copyRange (filterFrequencyXy, filterSource->findParameter ("filterFrequency"));
    copyRange (filterQXy, filterSource->findParameter ("filterQ"));
    setRange (filterGainXy, 0.5, 0.0, 1.0);

    controllable->addParameter (gainFine.def, true);
    controllable->addParameter (resamplingRatioFine.def, false);
    controllable->addParameter (resamplingSliceSum.def, true);

    playedFrames.value.set (0);
    controllable->addParameter (playedFrames.def, true);
    colourCode.defaultValue.set ("0");
    controllable->addParameter (colourCode.def, false);

    stretchMode =
        sampleSource->getPreRenderChain ().getStretchSource ().findParameter ("durmixProcMode");
    if (auto* mode = dynamic_cast<tvnControllableAPI::ParameterDef*> (stretchMode.get ()))
        controllable->addParameter (mode, false);

    outputBus.defaultValue.set (0);
    outputBus.minimum.set (0);
    // No maximum: a state may name a bus past the last pair (one saved where there were
    // more), which is kept as it is and heard on the first pair, as any bus the host lacks.
    for (int bus = 0; bus < numOutputBuses; ++bus)
        outputBus.choices.add (bus);
    outputBus.def->setConverter (new OutputBusValueConverter ());
    controllable->addParameter (outputBus.def, false);
}

void SonivoLoop::buildTimeParameters ()
{
    // "Pitch Speed" sits after the first two stretch modes.
    auto* modes = stretchMode->getChoices ();
    for (int i = 0; i < modes->size (); ++i)
    {
        if (i == 2)
            timeStretchType.choices.add (TimeStretchTypeListener::pitchSpeedText);
        timeStretchType.choices.add (modes->getItem (i)->toString ());
    }
    timeStretchType.defaultValue.set (stretchMode->getDefaultValue ()->toString ());
    controllable->addParameter (timeStretchType.def, true);

    auto* resamplingMode = resampler->findParameter ("resamplingMode");
    stretchTypeListener = std::make_unique<TimeStretchTypeListener> (
        timeStretchType.def, stretchMode.get (), resamplingMode);
    stretchTypeListener->parameterChanged (timeStretchType.def);

    timeEffectType = new TimeEffectTypeParameter ("timeEffectType", resamplingMode);
    juce::ReferenceCountedObjectPtr<tvnControllableLib::ParameterValueListImpl> effects (
        new tvnControllableLib::ParameterValueListImpl (timeEffectType.get (),
                                                        tvnControllableAPI::ValueRole::choices));
    for (int mode : {1, 2, 0})
        effects->addInt (mode);
    timeEffectType->setOwnChoices (effects.get ());
    controllable->addParameter (timeEffectType.get (), true);
}

tvnControllableAPI::Parameter* SonivoLoop::getIntonixEnabledParameter ()
{
    if (intonixEnabled == nullptr)
        intonixEnabled = controllable->findParameter ("intonix.isEnabled");
    return intonixEnabled.get ();
}

bool SonivoLoop::isParkedAtBegin () const noexcept
{
    return !isPlaying () && !isTriggered () && getTimeline ()->getPosition () == loopBegin.get ();
}

void SonivoLoop::prefetchNextBlock (int frames) const noexcept
{
    sampleSource->prefetchNextFrames (frames);
    prefetchMemory (frames);
}

void SonivoLoop::prefetchForTriggerChange () const noexcept
{
    if (!envelope->hasTriggerChangePending ())
        return;
    getEventQueue ()->prefetchEvents ();
    for (auto* sequencer : sliceSequencers)
        sequencer->prefetchForLoopEnd ();
}

void SonivoLoop::keepNoteOnStateCached () const noexcept
{
    // Both are side-effect free reads the note-on makes first.
    [[maybe_unused]] const bool pending = envelope->hasTriggerChangePending ();
    [[maybe_unused]] const bool silent = envelope->rendersSilenceForCrossfade ();
    getEventQueue ()->touchEventsAt (loopBegin.get ());
}

void SonivoLoop::touchEventsAhead (int from, int to) const noexcept
{
    // Nothing in the window (what a steady block meets): the end events are queued events
    // too, so the end cannot lie there either.
    auto& queue = *getEventQueue ();
    if (!queue.touchEventsAhead (from, to))
        return;

    const tvnControllableAudio::AudioEventTimeline::Distances distances (*getTimeline ());
    const auto liesAhead = [&] (const tvnControllableAudio::AbstractAudioEvent& event)
    {
        const double time = event.getTime ();
        if (!distances.isAhead (time))
            return false;
        const int d = distances.samplesUntil (time);
        return d >= from && d < to;
    };
    if (endOfLoop->isActive () && liesAhead (*endOfLoop))
        queue.touchEventsAt (loopBegin.get ());
    else if (liesAhead (*endOfSample))
        queue.touchEventsAt (0.0);
}

void SonivoLoop::requestTrigger (bool on, float velocity) noexcept
{
    triggerRequestVelocity.store (velocity);
    triggerRequest.store (on);
    triggerRequestPending.store (true, std::memory_order_release);
}

void SonivoLoop::writeVelocity (float velocity)
{
    velocityWriter.set ((double)velocity);
}

void SonivoLoop::segmentRendered (int frames)
{
    playedFrames.direct->fetch_add (frames, std::memory_order_relaxed);
}

bool SonivoLoop::playsSilenceBeforeEvent () const noexcept
{
    return envelope->rendersSilenceForCrossfade ();
}

void SonivoLoop::fireEvent (AbstractAudioEvent* event, juce::AudioSource& source)
{
    // Only the plain slice event says so (the reverse and resampler kinds move the read
    // position): a virtual question, asked for every event at a note's begin of every loop.
    if (freshStartPending && event->onlyWritesValue ())
    {
        // A slice value at the note's begin, which startAfresh leaves to this event: written
        // before the note's first frame, as if at the note-on, so without a fade of its own.
        // A skip the note-on asked for stays for the event it was meant for.
        const bool skipAsked = std::exchange (skipNextCrossfade, true);
        MemorizingAudioChain::fireEvent (event, source);
        skipNextCrossfade = skipAsked;
    }
    else
    {
        // Another event at the begin may fade (without an attack the loop is not silent
        // there): its pre-render hears the note's start as it will be.
        if (freshStartPending && !playsSilenceBeforeEvent ())
            completeFreshStart (true);
        MemorizingAudioChain::fireEvent (event, source);
    }
}

void SonivoLoop::renderSegment (juce::AudioSource& source, const juce::AudioSourceChannelInfo& info,
                                int numSamples)
{
    // The events at the begin have fired: the values they leave are in place.
    if (freshStartPending)
        completeFreshStart (false);
    MemorizingAudioChain::renderSegment (source, info, numSamples);
}

void SonivoLoop::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // Trigger changes reported since the last block (on any thread) are carried out here.
    if (envelope->processTriggerChanges ())
        startAfresh ();
    if (!isPlaying ())
    {
        info.clearActiveBufferRegion ();
        // An event that stopped the loop late in the last block fades out here.
        finishFadeIntoSilence (info);
        // What it played before its next note is silence: its jumps' fades take none of it.
        forgetPlayed ();
        if (getTimeline ()->getPosition () != loopBegin.get ())
            endOfLoop->fire (); // back to the loop begin, where the loop stays parked
        return;
    }
    if (retriggerFlag.exchange (0) != 0)
    {
        envelope->setReleaseStart (playedFrames.direct->load ());
        trigger.direct->store (false);
    }
    MemorizingAudioChain::getNextAudioBlock (info);
}

void SonivoLoop::startAfresh ()
{
    // A loop that last played reversed takes its begin's reverse flag now, as a new loop
    // holds it: the event there then leaves the read position where the loop end put it
    // unless that slice is reversed. A loop playing forward needs nothing: the event moves
    // the position only into a reversed slice, as it would for a new loop.
    if (!reverseSequencer->playsForward ())
        writeSliceValueAtBegin (*reverseSequencer);
    // A note starts from silence at its own settings: the resampler forgets the audio it
    // last held, and a fade of an event the last playing left unfinished is dropped.
    resampler->forgetHistory ();
    crossfadeRemaining = 0;
    freshStartPending = true;
    // A sample made for another tempo than the loop's now is not heard at this note.
    sampleSource->noteStarts ();
}

void SonivoLoop::completeFreshStart (bool writeSliceValues)
{
    freshStartPending = false;
    if (writeSliceValues)
        for (auto* sequencer : sliceSequencers)
            writeSliceValueAtBegin (*sequencer);
    // The note's own velocity and values at once, nothing ramping from what the last
    // playing left, and a filter that does not ring on what it last held.
    gainSource->jumpToTarget ();
    balanceSource->jumpToTarget ();
    filterSource->resetToTargets ();
}

void SonivoLoop::writeSliceValueAtBegin (SliceSequencer& sequencer)
{
    // Never waits: a sequencer being rebuilt keeps its value (its events write it).
    const juce::ScopedTryLock held (sequencer.getLock ());
    double value = 0.0;
    if (held.isLocked () && sequencer.findValueAt (loopBegin.get (), value))
        sequencer.writeCurrentValue (value);
}

void SonivoLoop::placeAsPlayedSinceNote ()
{
    const double scale = timeline->getTimeScale ();
    if (scale > 0.0)
        endOfLoop->moveTo (
            endOfLoop->positionAfter ((double)playedFrames.direct->load () * scale));
}

void SonivoLoop::rewindSource (int frames)
{
    if (positionReader.isAttached ())
    {
        const int length = lengthReader.get ();
        if (frames < 1 || length < 1)
            return;
        const auto wrapped = ((juce::int64)positionReader.get () + length - frames) % length;
        positionReader.set ((int)(wrapped < 0 ? wrapped + length : wrapped));
    }
    playedFrames.direct->fetch_sub (frames, std::memory_order_relaxed);
}
