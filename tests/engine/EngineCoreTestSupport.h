#pragma once

#include "audiokit/core/MemoryAudioSource.h"
#include "engine/core/SonivoEngine.h"
#include "engine/settings/SonivoSettings.h"

#include <cmath>

namespace sonivo::test
{
/** An engine over no sample library, with real-time master stretching set as asked and a
    generated 441 Hz sine playing in the sample source of the first loops. */
struct EngineFixture
{
    explicit EngineFixture (bool realtimeStretching = true, int loopsWithSignal = 8)
    {
        SonivoSettings::getInstance ()->enableMasterRealtimeStretching.value.set (
            realtimeStretching);
        engine = new SonivoEngine (nullptr);
        signal.setSize (2, 1 << 15);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < signal.getNumSamples (); ++i)
                signal.setSample (c, i,
                                  0.25f * (float)std::sin (2.0 * juce::MathConstants<double>::pi *
                                                           441.0 * i / 44100.0));
        for (int i = 0; i < loopsWithSignal; ++i)
        {
            auto& source = engine->getLoop (i)->getSampleSource ();
            source.setBuffer (&signal, false);
            source.findParameter ("sourceLooping")->getValue ()->setAsBool (true);
            setPlaying (i, true);
        }
    }

    /** Starts or stops a loop the way its envelope and end events do, by its "playing". */
    void setPlaying (int loop, bool on)
    {
        engine->getLoop (loop)->getPlayingParameter ()->getValue ()->setAsBool (on);
    }

    ~EngineFixture ()
    {
        if (prepared)
            engine->getAudioSource ()->releaseResources ();
        engine = nullptr;
    }

    tvnControllableAPI::Parameter* param (const juce::String& path)
    {
        return engine->getControllable ()->findParameter (path);
    }
    void setBpm (double master, double output)
    {
        param ("master.masterBpm")->getValue ()->setAsDouble (master);
        param ("master.outputBpm")->getValue ()->setAsDouble (output);
    }
    void prepare (int block = 512, double rate = 44100.0)
    {
        engine->getAudioSource ()->prepareToPlay (block, rate);
        prepared = true;
        out.setSize (SonivoEngine::outputChannels, block);
    }
    /** Pulls one block from the master chain (the 44100 Hz side). */
    void renderMaster (int frames)
    {
        out.clear ();
        engine->getMasterChain ()->getNextAudioBlock (
            juce::AudioSourceChannelInfo (&out, 0, frames));
    }
    bool trigger (int loop)
    {
        return engine->getLoop (loop)->getTriggerParameter ()->getValue ()->getAsBool ();
    }

    juce::AudioBuffer<float> signal, out;
    SonivoEngine::Ptr engine;
    bool prepared = false;
};
} // namespace sonivo::test
