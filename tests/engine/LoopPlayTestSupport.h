#pragma once

#include "tests/engine/SamplePipelineTestSupport.h"

#include <functional>
#include <vector>

namespace sonivo::test
{
/** Two bars at 120 bpm (a loop by its name, such as "Ramp_120_q") of frame i holding
    sound (i), in both channels, written once into the pipeline folder. */
inline juce::File twoBarLoop (const juce::String& name, const std::function<float (int)>& sound)
{
    const auto file = pipelineFolder ().getChildFile (name + ".wav");
    if (!file.existsAsFile ())
    {
        juce::AudioBuffer<float> audio (2, twoBars);
        for (int i = 0; i < twoBars; ++i)
        {
            const float v = sound (i);
            audio.setSample (0, i, v);
            audio.setSample (1, i, v);
        }
        writeWav (file, audio);
    }
    return file;
}

/** A sine of 441 Hz (a whole number of periods in the two bars) at frame i. */
inline double loopSine (int i)
{
    return std::sin (juce::MathConstants<double>::twoPi * 441.0 * i / pipelineRate);
}

/** An engine whose master chain is pulled as a host at 44100 Hz pulls it, with real-time
    master stretching on or off while it lives (the setting is restored afterwards). */
struct LoopPlayer
{
    explicit LoopPlayer (bool realtimeStretching) : setting (realtimeStretching) {}
    ~LoopPlayer ()
    {
        if (prepared)
            e.engine->getAudioSource ()->releaseResources ();
    }

    /** The loops' own tempo stays the master tempo while the master chain stretches in real
        time; otherwise the loops are rendered for the host's tempo. */
    void setTempo (double loopBpm, double hostBpm)
    {
        e.param ("master.masterBpm")->getValue ()->setAsDouble (setting.on ? loopBpm : hostBpm);
        e.param ("master.outputBpm")->getValue ()->setAsDouble (hostBpm);
    }

    /** Starts the loop, returns frames of the left channel from the block it starts in, then
        stops it and lets its release (and the master stretch's tail) pass. */
    std::vector<float> play (int loop, int frames)
    {
        auto* engine = e.engine.get ();
        if (!prepared)
        {
            engine->getAudioSource ()->prepareToPlay (block, pipelineRate);
            prepared = true;
        }
        juce::AudioBuffer<float> out (SonivoEngine::outputChannels, block);
        std::vector<float> played;
        played.reserve ((size_t)frames + block);
        const auto pull = [&] {
            out.clear ();
            engine->getMasterChain ()->getNextAudioBlock (
                juce::AudioSourceChannelInfo (&out, 0, block));
        };
        engine->requestLoopTriggered (loop, true, 1.0f);
        while ((int)played.size () < frames)
        {
            pull ();
            played.insert (played.end (), out.getReadPointer (0), out.getReadPointer (0) + block);
        }
        played.resize ((size_t)frames);
        engine->requestLoopTriggered (loop, false, 1.0f);
        for (int done = 0; done < (int)pipelineRate / 4; done += block)
            pull ();
        return played;
    }

    struct RealtimeSetting
    {
        explicit RealtimeSetting (bool realtime)
            : on (realtime),
              before (SonivoSettings::getInstance ()->enableMasterRealtimeStretching.value.get ())
        {
            SonivoSettings::getInstance ()->enableMasterRealtimeStretching.value.set (on);
        }
        ~RealtimeSetting ()
        {
            SonivoSettings::getInstance ()->enableMasterRealtimeStretching.value.set (before);
        }
        const bool on, before;
    };

    static constexpr int block = 256;
    RealtimeSetting setting; // before the engine, which reads it when built
    PipelineEngine e;
    bool prepared = false;
};
} // namespace sonivo::test
