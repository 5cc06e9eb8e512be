#include "engine/core/SonivoLoop.h"

#include "audiokit/core/AudioEventTimeline.h"
#include "controllable/api/ValueRole.h"
#include "controllable/lib/ForwardToFirstStrategy.h"
#include "controllable/lib/ParameterValueListImpl.h"
#include "engine/core/SonivoEngine.h"
#include "engine/settings/OutputBusValueConverter.h"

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

SonivoLoop::SonivoLoop (SonivoEngine& owner, int memorySize)
    : MemorizingAudioChain (new tvnControllableLib::ForwardToFirstStrategy (), memorySize),
      engine (owner)
{
    setLoopOwner (&engine);
    buildChain ();
    buildParameters ();
    buildTimeParameters ();
    trigger.def->addListener (&triggerFollower, true);
    // Last: the sample hand-over binds to the loop's range and snap grid and joins its queue.
    sampleSource->attachToLoop ();
}

SonivoLoop::~SonivoLoop ()
{
    trigger.def->removeListener (&triggerFollower, true);
    stretchTypeListener = nullptr; // before the parameters it listens to
    timeEffectType = nullptr;
    // The forwarded parameters end at parameters of the sample source and its pre-render
    // chain: they are released while those still live.
    controllable = nullptr;
}

void SonivoLoop::buildChain ()
{
    auto* preRender = new SonivoLoopPreRenderChain (*this);
    sampleSource = new SonivoSampleAudioSource (this, &engine, preRender);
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

    controllable->addParameter (gainXy.def, false);
    controllable->addParameter (gainFine.def, true);
    controllable->addParameter (balanceXy.def, false);
    controllable->addParameter (resamplingRatioXy.def, false);
    controllable->addParameter (resamplingRatioFine.def, false);
    controllable->addParameter (filterFrequencyXy.def, false);
    controllable->addParameter (filterQXy.def, false);
    controllable->addParameter (filterGainXy.def, false);
    controllable->addParameter (resamplingSliceSum.def, true);

    samplesPlayedInLoop.value.set (0);
    controllable->addParameter (samplesPlayedInLoop.def, true);
    colourCode.defaultValue.set ("0");
    controllable->addParameter (colourCode.def, false);

    stretchMode =
        sampleSource->getPreRenderChain ().getStretchSource ().findParameter ("durmixProcMode");
    if (auto* mode = dynamic_cast<tvnControllableAPI::ParameterDef*> (stretchMode.get ()))
        controllable->addParameter (mode, false);

    outputBus.defaultValue.set (0);
    outputBus.minimum.set (0);
    outputBus.maximum.set (numOutputBuses - 1);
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

void SonivoLoop::bindLoopBegin (Parameter* beginLoopFraction, AbstractAudioEvent* event)
{
    if (beginLoopFraction != nullptr)
        loopBegin.attach (beginLoopFraction->getValue ());
    endOfLoopEvent = event;
}

bool SonivoLoop::isParkedAtBegin () const noexcept
{
    return !isPlaying () && !isTriggered () && getTimeline ()->getPosition () == loopBegin.get ();
}

void SonivoLoop::requestTrigger (bool on, float velocity) noexcept
{
    triggerRequestVelocity.store (velocity);
    triggerRequest.store (on);
}

void SonivoLoop::writeVelocity (float velocity)
{
    velocityWriter.set ((double)velocity);
}

void SonivoLoop::segmentRendered (int frames)
{
    samplesPlayedInLoop.direct->fetch_add (frames, std::memory_order_relaxed);
    // A piece rendered after the stop (an event between pieces ends the loop) starts the
    // part of the block that must be silent.
    if (stopFrame < 0 && !isPlaying () && !isTriggered ())
        stopFrame = framesInBlock;
    framesInBlock += frames;
}

void SonivoLoop::returnToLoopBegin ()
{
    if (endOfLoopEvent != nullptr)
    {
        endOfLoopEvent->fire ();
        return;
    }
    getTimeline ()->setPosition (loopBegin.get ());
    sampleSource->setNextReadPosition (0);
}

void SonivoLoop::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (!isPlaying ())
    {
        info.clearActiveBufferRegion ();
        if (getTimeline ()->getPosition () != loopBegin.get ())
            returnToLoopBegin ();
        return;
    }

    // Frames replayed from memory come first; the chain renders the rest.
    const int served = juce::jmin (getPendingFrames (), getMemorizedFrames (), info.numSamples);
    framesInBlock = served;
    stopFrame = -1;
    MemorizingAudioChain::getNextAudioBlock (info);
    if (isPlaying () || isTriggered ())
        return;

    // Stopped in this block: what was rendered before the stop stays (a release tail or the
    // end of a one-shot), only the rest is silenced.
    const int keep = stopFrame < 0 ? info.numSamples : juce::jmin (stopFrame, info.numSamples);
    if (keep < info.numSamples)
        info.buffer->clear (info.startSample + keep, info.numSamples - keep);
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
    samplesPlayedInLoop.direct->fetch_sub (frames, std::memory_order_relaxed);
}
