#include "engine/core/SonivoEngine.h"

#include "controllable/toolbox/XmlStateSerializer.h"
#include "engine/samples/SampleCacheSettings.h"
#include "engine/samples/SamplePreparationThread.h"
#include "engine/samples/SonivoSampleManager.h"
#include "engine/settings/SonivoSettings.h"

juce::StringArray SonivoEngine::keyNames;

SonivoEngine::SonivoEngine (SonivoSampleLibrary* sampleLibrary) : library (sampleLibrary)
{
    auto* settings = SonivoSettings::getInstance ();
    jassert (settings != nullptr);
    prelistenChain = new SonivoPrelistenChain (library);
    sampleManager =
        std::make_unique<SonivoSampleManager> (library, SampleCacheSettings::from (*settings));

    snapFactory = std::make_unique<SnapParameterFactory> ();
    loopMixer = new SonivoLoopMixer (loops);
    dispatcher = new SonivoEngineDispatcher (*this);

    masterChain = new SonivoMasterChain (*this, loopMixer.get (), *snapFactory);
    loopMixer->attachTempo (masterChain->masterBpm.def);
    loopMixer->attachRealtimeStretchingSetting (settings->enableMasterRealtimeStretching.def);
    loopMixer->attachPrelisten (prelistenChain.get (), &masterChain->getSyncSource (),
                                settings->prelistenLevel.def, settings->prelistenOutputBus.def);

    for (int i = 0; i < numLoops; ++i)
    {
        SonivoLoop::Ptr loop (new SonivoLoop (*this, loopMemorySize));
        loop->engineLoopIndex = i;
        loops.add (loop);
        dispatcher->addLoopControllable (loop->getControllable ());
        auto* triggerValue = loopTriggerValues.add (new tvnControllableLib::BoolShortcutValue ());
        triggerValue->attach (loop->getControllable ()->findParameter ("trigger")->getValue ());
    }

    defaultLoopState = std::make_unique<juce::XmlElement> (
        tvnControllableToolbox::saveControllableToXml (loops.getFirst ()->getControllable ()));

    outputSource = std::make_unique<tvnControllableAudio::SampleRateConverter> (masterChain.get (),
                                                                                outputChannels);

    if (keyNames.isEmpty ())
    {
        const juce::StringArray notes{"C",  "C#", "D",  "D#", "E",  "F",
                                      "F#", "G",  "G#", "A",  "A#", "B"};
        for (int n = 0; n < numLoops; ++n)
            keyNames.add (notes[n % 12] + juce::String (n / 12 + 1));
    }
}

SonivoEngine::~SonivoEngine ()
{
    // Jobs refer to the loops' sources and chains: no job may run once those go.
    sampleManager->getPreparationThread ().stopThread (10000);
    loopTriggerValues.clear ();
    dispatcher = nullptr;
    loopMixer->releaseResources ();
    outputSource = nullptr; // it pulls the master chain
    masterChain = nullptr;
    loops.clear ();
    snapFactory = nullptr;
    sampleManager = nullptr;
    defaultLoopState = nullptr;
    loopMixer = nullptr;
    prelistenChain = nullptr;
}

juce::AudioSource* SonivoEngine::getAudioSource ()
{
    return outputSource.get ();
}

tvnControllableAPI::Controllable* SonivoEngine::getControllable ()
{
    return dispatcher.get ();
}

void SonivoEngine::rewindOtherLoops (SonivoLoop* triggered, int frames)
{
    if (frames < 1)
        return;
    for (auto* loop : loops)
        if (loop != triggered && loop->getMemorySize () > 0 &&
            loop->getMemorizedFrames () >= frames)
            loop->rewindMemory (frames);
}

void SonivoEngine::prepareLoopRestart (SonivoLoop* loop)
{
    const int n = masterChain->prepareCrossfadeOut ();
    rewindOtherLoops (loop, n);
    if (loop != nullptr)
        loop->discardMemory (juce::jmax (0, n));
}

void SonivoEngine::setLoopTriggered (int loopIndex, bool on, float velocity)
{
    if ((unsigned)loopIndex >= (unsigned)loopTriggerValues.size ())
        return;
    auto* triggerValue = loopTriggerValues.getUnchecked (loopIndex);
    if (triggerValue->get () == on)
        return;

    auto* loop = loops.getObjectPointerUnchecked (loopIndex);
    prepareLoopRestart (loop);

    // The Intonix chain base carries out the restart (note-on) and the release fade
    // (note-off); a note-on during the fade is taken up by its render.
    if (on)
    {
        loop->writeVelocity (velocity);
        loop->requestRestart ();
    }
    else
    {
        loop->armRestart ();
    }
    triggerValue->set (on);
}

void SonivoEngine::requestLoopTriggered (int loopIndex, bool on, float velocity) noexcept
{
    if (juce::isPositiveAndBelow (loopIndex, loops.size ()))
        loops.getObjectPointerUnchecked (loopIndex)->requestTrigger (on, velocity);
}

void SonivoEngine::requestAllLoopsOff () noexcept
{
    for (auto* loop : loops)
        loop->requestTrigger (false, 1.0f);
}

bool SonivoEngine::isSettingFlagOff (bool force)
{
    if (force)
        return false;
    auto* settings = SonivoSettings::getInstance ();
    return settings != nullptr && !settings->enableMasterRealtimeStretching.value.get ();
}

bool SonivoEngine::loopHasSample (int loopIndex)
{
    auto* loop = loops[loopIndex].get ();
    if (loop == nullptr)
        return false;
    auto* totalLength = loop->getControllable ()->findParameter ("totalLength");
    return totalLength != nullptr && totalLength->getValue ()->getAsInt () >= 1;
}

int SonivoEngine::countOtherLoopsWithIntonixOn (
    const tvnControllableAudio::IntonixAudioChain& asking)
{
    int count = 0;
    for (auto* loop : loops)
        if (loop != &asking)
            if (auto* enabled = loop->getIntonixEnabledParameter ())
                if (enabled->getValue ()->getAsBool ())
                    ++count;
    return count;
}

int SonivoEngine::getMaxIntonixInstanceCount ()
{
    auto* settings = SonivoSettings::getInstance ();
    return settings != nullptr ? settings->maxIntonixInstanceCount.value.get () : 0;
}

juce::String SonivoEngine::getKeyName (int loopIndex)
{
    return keyNames[loopIndex];
}
