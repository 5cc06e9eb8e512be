#pragma once

#include "engine/core/SampleLoadingJobs.h"
#include "engine/core/SonivoEngine.h"
#include "engine/samples/PreparedSampleKey.h"
#include "engine/samples/SamplePreparationThread.h"
#include "engine/samples/SonivoSampleManager.h"
#include "engine/settings/SonivoSettings.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ToneMeasure.h"
#include "tests/support/WavFiles.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace sonivo::test
{
inline constexpr double pipelineRate = 44100.0;
inline constexpr double sineHz = 440.0;

inline constexpr int twoBars = 176400; // two bars of 4/4 at 120 bpm

/** Stereo audio: a sine under a short click on every beat of the tempo. */
inline juce::AudioBuffer<float> makeBeatAudio (int frames, double bpm, double rate = pipelineRate,
                                               double hz = sineHz)
{
    juce::AudioBuffer<float> audio (2, frames);
    const double beat = rate * 60.0 / bpm;
    for (int i = 0; i < frames; ++i)
    {
        float v = 0.2f * (float)std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);
        const double intoBeat = std::fmod ((double)i, beat);
        if (intoBeat < 24.0)
            v += 0.7f * (1.0f - (float)intoBeat / 24.0f) * ((int)intoBeat % 2 == 0 ? 1.0f : -1.0f);
        audio.setSample (0, i, v);
        audio.setSample (1, i, v);
    }
    return audio;
}

/** The audio as a 32-bit float WAV file's bytes. */
inline juce::MemoryBlock toWav (const juce::AudioBuffer<float>& audio, double rate = pipelineRate)
{
    return sonivo::test::wavBytes (audio, rate);
}

inline juce::File writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio,
                            double rate = pipelineRate)
{
    return writeWavFile (file, audio, rate);
}

/** The folder of generated sample files, in the test's home folder. */
inline juce::File pipelineFolder ()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                      .getChildFile ("pipeline-samples");
    folder.createDirectory ();
    return folder;
}

/** A two-bar loop at 120 bpm, written once. */
inline juce::File loopFile ()
{
    const auto file = pipelineFolder ().getChildFile ("Loop_120_x.wav");
    if (!file.existsAsFile ())
        writeWav (file, makeBeatAudio (twoBars, 120.0));
    return file;
}

/** One bar at 120 bpm (a loop by its name, such as "Tone_120_p") of a steady stereo sine of
    hz at peak, written once into the pipeline folder. A 441 Hz tone fills the bar with a
    whole number of periods, so it loops without a seam. */
inline juce::File oneBarToneLoop (const juce::String& name, double hz, float peak)
{
    const auto file = pipelineFolder ().getChildFile (name + ".wav");
    if (!file.existsAsFile ())
    {
        juce::AudioBuffer<float> audio (2, twoBars / 2);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples (); ++i)
                audio.setSample (c, i,
                                 peak * (float)std::sin (juce::MathConstants<double>::twoPi * hz *
                                                         i / pipelineRate));
        writeWav (file, audio);
    }
    return file;
}

/** An engine (over a library or none) with helpers to load samples into loops and wait for
    the preparation to hand them over. */
struct PipelineEngine
{
    explicit PipelineEngine (SonivoSampleLibrary* library = nullptr)
    {
        engine = new SonivoEngine (library);
    }
    ~PipelineEngine () { engine = nullptr; }

    tvnControllableAPI::Parameter* param (const juce::String& path)
    {
        auto* p = engine->getControllable ()->findParameter (path);
        EXPECT_NE (p, nullptr) << path;
        return p;
    }
    tvnControllableAPI::Parameter* loopParam (int loop, const juce::String& name)
    {
        auto* p = engine->getLoop (loop)->getControllable ()->findParameter (name);
        EXPECT_NE (p, nullptr) << name;
        return p;
    }
    SonivoSampleAudioSource& source (int loop)
    {
        return engine->getLoop (loop)->getSampleSource ();
    }
    SonivoSampleManager& manager () { return *engine->getSampleManager (); }

    bool isSettled (int loop)
    {
        auto* l = engine->getLoop (loop)->getControllable ();
        return !l->findParameter ("adjusting")->getValue ()->getAsBool () &&
               !l->findParameter ("rendering")->getValue ()->getAsBool () &&
               manager ().getPreparationThread ().getNumQueuedJobs () == 0;
    }

    /** Pumps messages until the loop has started and finished a preparation. */
    bool waitUntilSettled (int loop, int timeoutMs = 90000)
    {
        pumpMessagesFor (30);
        return pumpMessagesUntil ([&] { return isSettled (loop); }, timeoutMs);
    }

    /** Sets the loop's file and waits for its sample. */
    bool load (int loop, const juce::String& url)
    {
        loopParam (loop, "fileName")->getValue ()->setFromString (url);
        return waitUntilSettled (loop);
    }

    /** A new tempo as the host gives it: the output tempo, which the master tempo adopts. */
    void setTempo (double bpm)
    {
        param ("master.outputBpm")->getValue ()->setAsDouble (bpm);
        param ("master.masterBpm")->getValue ()->setAsDouble (bpm);
    }

    void setDouble (int loop, const juce::String& name, double value)
    {
        loopParam (loop, name)->getValue ()->setAsDouble (value);
    }
    double getDouble (int loop, const juce::String& name)
    {
        return loopParam (loop, name)->getValue ()->getAsDouble ();
    }

    bool waitForQueue (int timeoutMs = 90000)
    {
        return pumpMessagesUntil (
            [&] { return manager ().getPreparationThread ().getNumQueuedJobs () == 0; }, timeoutMs);
    }

    juce::String renderedKey (int loop, const juce::String& url)
    {
        return makePreparedSampleKey (url, source (loop).getPreRenderChain ().makeCacheKey ());
    }

    SonivoEngine::Ptr engine;
};
} // namespace sonivo::test
