#include "engine/core/SonivoMasterChain.h"

#include "audiokit/core/OutputBpmConverter.h"
#include "controllable/api/ParameterDef.h"
#include "controllable/lib/AudioThreadScope.h"
#include "controllable/lib/ForwardToFirstStrategy.h"
#include "controllable/lib/MessageThreadCheck.h"
#include "engine/core/SnapParameterFactory.h"
#include "engine/core/SonivoEngine.h"
#include "engine/settings/SonivoSettings.h"

#include <cmath>

using namespace tvnControllableAudio;

namespace
{
// The two tempi are mirrored into each other, and each write reports back here: tempi this
// close count as the same, so a write that rounding or the bounds keep from changing a
// tempo never starts another round. A millionth of a beat per minute drifts by far less
// than a millisecond in an hour.
constexpr double sameTempoTolerance = 1e-6;

bool isSameTempo (double a, double b)
{
    return std::abs (a - b) <= sameTempoTolerance; // false when either is NaN
}

// Copies a tempo that is a finite number and not already there.
void mirrorTempo (tvnControllableHandle::FloatParamDefHandle& target, double tempo)
{
    if (std::isfinite (tempo) && !isSameTempo (target.value.get (), tempo))
        target.value.set (tempo);
}
} // namespace

SonivoMasterChain::SonivoMasterChain (SonivoEngine& e, SonivoLoopMixer& loopMixer,
                                      SnapParameterFactory& snapFactory)
    : AudioSourceChain (new tvnControllableLib::ForwardToFirstStrategy ()), engine (e),
      mixer (loopMixer)
{
    crossfadeBuffer.clear ();
    preRenderBuffer.clear ();

    timeline = new SonivoMasterTimeline (outputBpm.def, triggerPlayMode.def);
    setTimeline (new tvnControllableLib::ForwardToFirstStrategy (), timeline.get ());
    setRootProvider (&mixer);

    // The second engine generation, as the loops' renderings use: the first one ("Pro")
    // took 2 to 6 dB off a percussive mix, moved its beats by up to 3 ms either way and drifted
    // by about a frame in two thousand, which a mix stretched for a whole song does not hide.
    stretch = new DurmixAudioSource (true);
    stretch->findParameter ("durmixProcMode")->getValue ()->setFromString ("Pro V3");
    appendProvider (stretch.get ());

    limiter = new BlockSizeLimitingSource ();
    limiter->setMaxBlockSize (processingBlockSize);
    appendProvider (limiter.get ());

    gain = new GainAudioSource ();
    gain->findParameter ("detectClipping")->getValue ()->setAsBool (true);
    gain->findParameter ("gain")->getMinimum ()->setAsDouble (0.0001);
    addFilterAudioSource (gain.get (), false);

    triggerPlayMode.defaultValue.set (false);
    controllable->addParameter (triggerPlayMode.def, true);
    triggerPlayMode.def->addListener (this, false);

    triggerPlayModeAvailable.defaultValue.set (true);
    controllable->addParameter (triggerPlayModeAvailable.def, true);

    // 0.0 means "no tempo yet": the tempo rules below let the other tempo fill it in. It is
    // stored before the bounds exist, since writes are clamped to them.
    masterBpm.value.set (0.0);
    masterBpm.minimum.set (30.0);
    masterBpm.maximum.set (300.0);
    controllable->addParameter (masterBpm.def, false);
    masterBpm.def->addListener (this, true);

    outputBpm.value.set (masterBpm.value.get ());
    outputBpm.minimum.set (30.0);
    outputBpm.maximum.set (300.0);
    outputBpm.def->setConverter (new OutputBpmConverter ());
    controllable->addParameter (outputBpm.def, false);
    outputBpm.def->addListener (this, true);

    renderTrigger.defaultValue.set (false);
    controllable->addParameter (renderTrigger.def, false);
    renderTrigger.def->addListener (this, true);

    // The limiter keeps its parameter out of the chain's dispatch; the master chain lists it
    // among its own, so that "master.maxBlockSize" reaches it by path.
    if (auto* limit = dynamic_cast<tvnControllableAPI::ParameterDef*> (limiter->findParameter ("maxBlockSize")))
        controllable->addParameter (limit, true);

    stretchFactorValue.attach (stretch->findParameter ("stretchFactor")->getValue ());
    readAheadValue.attach (stretch->findParameter ("durmixReadAhead")->getValue ());

    if (auto* settings = SonivoSettings::getInstance ())
    {
        realtimeStretchingSetting = settings->enableMasterRealtimeStretching.def;
        realtimeStretchingValue.attach (realtimeStretchingSetting->getValue ());
        realtimeStretchingSetting->addListener (this, false);
    }

    // The last stage starts loops on the trigger-sync grid (one bar in quarters), whose pair
    // it presents as its own parameters.
    syncSource = new TriggerSyncMasterSource (engine, snapFactory, triggerPlayMode.def,
                                              masterBpm.def);
    appendProvider (syncSource.get ());
}

SonivoMasterChain::~SonivoMasterChain ()
{
    masterBpm.def->removeListener (this, true);
    outputBpm.def->removeListener (this, true);
    renderTrigger.def->removeListener (this, true);
    triggerPlayMode.def->removeListener (this, false);
    if (realtimeStretchingSetting != nullptr)
        realtimeStretchingSetting->removeListener (this, false);
}

bool SonivoMasterChain::isRealtimeStretchingOn () const noexcept
{
    return realtimeStretchingValue.isAttached () && realtimeStretchingValue.get ();
}

int SonivoMasterChain::readAheadFrames () const noexcept
{
    // Nearest integer, an exact half to the even neighbour.
    return (int)std::nearbyint (readAheadValue.get ());
}

void SonivoMasterChain::applyTriggerRequests ()
{
    const auto& loops = engine.getLoops ();
    for (int i = 0; i < loops.size (); ++i)
    {
        auto* loop = loops.getObjectPointerUnchecked (i);
        if (!loop->triggerRequestPending.exchange (false, std::memory_order_acquire))
            continue;
        const bool wanted = loop->triggerRequest.load ();
        if (wanted == loop->getTriggerParameter ()->getValue ()->getAsBool ())
            continue;
        const float velocity = loop->triggerRequestVelocity.load ();
        if (loop->engineLoopIndex < 0)
            loop->engineLoopIndex = i;
        engine.setLoopTriggered (loop->engineLoopIndex, wanted, velocity);
    }
}

void SonivoMasterChain::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // Nothing the block changes may write a diagnostic line on this thread (see AudioThreadScope).
    const tvnControllableLib::AudioThreadScope audioThread;
    // Every parameter the block changes asks whether it runs on the message thread; the
    // rendering thread's answer, found without JUCE's lock, holds for the whole block.
    const tvnControllableLib::ScopedMessageThreadCheck threadCheck;
    // A pre-render nested in setLoopTriggered must not apply further requests: they would be
    // applied inside another loop's trigger change and their fades lost.
    if (!renderingCrossfade)
        applyTriggerRequests ();
    AudioSourceChain::getNextAudioBlock (info);
    applyCrossfade (info);
}

void SonivoMasterChain::applyCrossfade (const juce::AudioSourceChannelInfo& info)
{
    if (crossfadeRemaining <= 0)
        return;
    const int r = crossfadeRemaining;
    const int m = juce::jmin (r, info.numSamples);
    const int from = crossfadeLength - r;
    auto& block = *info.buffer;
    const bool blockClear = block.hasBeenCleared ();
    const bool fadeClear = crossfadeBuffer.hasBeenCleared ();
    const int channels = juce::jmin (2, block.getNumChannels ());
    if (!blockClear)
    {
        for (int c = 0; c < channels; ++c)
        {
            block.applyGainRamp (c, info.startSample, m, (float)from / crossfadeLength,
                                 (float)(from + m) / crossfadeLength);
            if (!fadeClear)
                block.addFrom (c, info.startSample, crossfadeBuffer, c, from, m);
        }
    }
    else if (!fadeClear)
    {
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, info.startSample, crossfadeBuffer, c, from, m);
    }
    crossfadeRemaining = r - m;
}

void SonivoMasterChain::armCrossfade (const juce::AudioBuffer<float>& nextFrames)
{
    bool silent = true;
    for (int c = 0; c < 2; ++c)
    {
        if (c < nextFrames.getNumChannels () && !nextFrames.hasBeenCleared ())
        {
            crossfadeBuffer.copyFrom (c, 0, nextFrames, c, 0, crossfadeLength);
            silent = silent && crossfadeBuffer.getMagnitude (c, 0, crossfadeLength) < inaudible;
        }
    }
    if (silent)
    {
        // Nothing sounded that the new mix could click against: it starts as it is, so that a
        // loop started into silence keeps its first frames (its own envelope shapes them).
        crossfadeBuffer.clear ();
        crossfadeRemaining = 0;
        return;
    }
    for (int c = 0; c < 2; ++c)
        crossfadeBuffer.applyGainRamp (c, 0, crossfadeLength, 1.0f, 0.0f);
    crossfadeRemaining = crossfadeLength;
}

void SonivoMasterChain::preRenderCrossfade (bool feedSilence)
{
    const auto position = timeline->getSamplePosition ();
    stretch->feedSilence = feedSilence;
    renderingCrossfade = true;
    preRenderBuffer.clear ();
    getNextAudioBlock (juce::AudioSourceChannelInfo (&preRenderBuffer, 0, crossfadeLength));
    renderingCrossfade = false;
    stretch->feedSilence = false;
    timeline->setSamplePosition (position);
    armCrossfade (preRenderBuffer);
}

int SonivoMasterChain::prepareCrossfadeOut ()
{
    int n = readAheadFrames ();
    if (n < 1)
        return n;

    preRenderCrossfade (true);
    n = readAheadFrames ();
    stretch->reset ();
    return n;
}

void SonivoMasterChain::prepareCrossfadeAhead ()
{
    preRenderCrossfade (false);
    stretch->reset ();
}

void SonivoMasterChain::skipMix (int frames)
{
    const tvnControllableLib::AudioThreadScope audioThread;
    const tvnControllableLib::ScopedMessageThreadCheck threadCheck;
    for (int done = 0; done < frames;)
    {
        const int n = juce::jmin (frames - done, skipBuffer.getNumSamples ());
        mixer.getNextAudioBlock (juce::AudioSourceChannelInfo (&skipBuffer, 0, n));
        done += n;
    }
}

double SonivoMasterChain::getSoundedContent () const noexcept
{
    return (double)mixer.getContentPosition () - readAheadValue.get ();
}

double SonivoMasterChain::lagBehindHostBeat (double beat) noexcept
{
    const double tempo = masterBpm.direct->load (std::memory_order_relaxed);
    if (!isRealtimeStretchingOn () || !(tempo > 0.0))
    {
        beatFollower.forget ();
        return 0.0;
    }
    return beatFollower.lagAt (beat, getSoundedContent (),
                               SonivoMasterTimeline::sampleRate * 60.0 / tempo);
}

void SonivoMasterChain::setStretchFactor (double factor)
{
    if (stretchFactorValue.isAttached ())
        stretchFactorValue.set (factor);
}

void SonivoMasterChain::parameterChanged (
    const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter)
{
    auto* p = parameter.get ();
    const bool realtime = isRealtimeStretchingOn ();
    const bool tempo = p == masterBpm.def || p == outputBpm.def;
    const bool rerender = (p == renderTrigger.def && renderTrigger.value.get ()) ||
                          (p == realtimeStretchingSetting.get () && !realtime);

    const double m = masterBpm.value.get ();
    const double o = outputBpm.value.get ();
    if (tempo)
    {
        if (m != 0.0 && o == 0.0)
        {
            mirrorTempo (outputBpm, m);
            return;
        }
        if (o != 0.0 && m == 0.0)
        {
            mirrorTempo (masterBpm, o);
            return;
        }
        if (realtime && m > 0.0 && o > 0.0)
            setStretchFactor (m / o);
    }

    if (rerender || (tempo && !realtime))
    {
        if (std::isfinite (o) && !isSameTempo (o, m))
        {
            // Only the audio thread switches triggers: the loops stop at the next block.
            engine.requestAllLoopsOff ();
            setStretchFactor (1.0);
            mirrorTempo (masterBpm, o);
        }
        renderTrigger.value.set (false);
    }

    if (p == triggerPlayMode.def && !triggerPlayMode.value.get ())
        engine.requestAllLoopsOff ();
}
