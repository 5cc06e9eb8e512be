// SonivoEngine::renderLoopToFile, as the "Export Modified" task and the drag-out run it: a
// 10 s loop (five bars at 120 bpm, 24-bit WAV) rendered at an output tempo that differs from
// the master tempo, so that every render prepares the sample anew (offline stretch, with the
// preparation's settling wait) before it writes the file at a 48 kHz host rate. Figures are
// the rendered file's seconds per wall-clock second, preparation included (goal >= 5x real
// time). The peer row renders the same loop at the master tempo, where the playing loop's
// prepared sample is found in the sample pool: the difference is what the new preparation
// costs. Not a test: nothing here asserts.

#include "bench/BenchClocks.h"
#include "bench/plugin/HostedBenchSupport.h"
#include "engine/core/SonivoEngine.h"
#include "engine/samples/SamplePreparationThread.h"
#include "engine/samples/SonivoSampleManager.h"
#include "engine/settings/SonivoSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace
{
constexpr double hostRate = 48000.0;
constexpr double masterTempo = 120.0;
constexpr int runs = 3;

void pumpUntil (const std::function<bool ()>& done, int limitMs)
{
    const auto end = benchClock::wallMillis () + limitMs;
    while (!done () && benchClock::wallMillis () < end)
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (5);
}

/** Renders loop 0 and returns the file's seconds per wall second (0 on failure). */
double timeRender (SonivoEngine& engine)
{
    const auto start = benchClock::wallMillis ();
    const auto path = engine.renderLoopToFile (*engine.getLoop (0));
    const double seconds = (benchClock::wallMillis () - start) / 1000.0;
    if (path.isEmpty ())
        return 0.0;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (juce::File (path).createInputStream ().release (), true));
    const double audioSeconds = reader != nullptr ? (double)reader->lengthInSamples / hostRate : 0.0;
    juce::File (path).deleteFile ();
    return audioSeconds / seconds;
}

void printRow (const char* name, const double (&ratios)[runs], const double* peer)
{
    double sum = 0.0, worst = ratios[0];
    for (double r : ratios)
    {
        sum += r;
        worst = std::min (worst, r);
    }
    std::printf ("%-44s %6.1fx real time (worst %5.1fx)", name, sum / runs, worst);
    if (peer != nullptr)
        std::printf ("  goal >= 5x; %.2f of the cached render's speed", (sum / runs) / *peer);
    std::printf ("\n");
}
} // namespace

int main ()
{
    const auto home = useTemporaryHome ("sonivo-bench-render");

    {
        juce::ScopedJuceInitialiser_GUI juce;
        juce::MessageManager::getInstance ()->setCurrentThreadAsMessageThread ();
        auto* settings = SonivoSettings::getInstance ();
        // The mix is stretched in real time, so the master tempo stays while the output
        // tempo moves: the playing loop keeps its sample, the render needs a new one.
        settings->enableMasterRealtimeStretching.value.set (true);

        const auto folder = juce::File (home.string ()).getChildFile ("loops");
        folder.createDirectory ();
        const auto file = folder.getChildFile ("Loop_120_render.wav");
        writeChordLoop (file, masterTempo, 110.0, 5.0);

        SonivoEngine::Ptr engine (new SonivoEngine (nullptr));
        engine->getAudioSource ()->prepareToPlay (512, hostRate);
        auto* controllable = engine->getControllable ();
        controllable->findParameter ("master.masterBpm")->getValue ()->setAsDouble (masterTempo);
        auto* loop = engine->getLoop (0)->getControllable ();
        loop->findParameter ("fileName")->getValue ()->setFromString (file.getFullPathName ());
        auto* length = loop->findParameter ("totalLength");
        auto* adjusting = loop->findParameter ("adjusting");
        auto* rendering = loop->findParameter ("rendering");
        pumpUntil (
            [&]
            {
                return length->getValue ()->getAsInt () > 0 && !adjusting->getValue ()->getAsBool () &&
                       !rendering->getValue ()->getAsBool ();
            },
            60000);
        if (length->getValue ()->getAsInt () == 0)
        {
            std::printf ("the loop did not load\n");
            return 1;
        }

        std::printf ("renderLoopToFile of a 10 s loop at 120 bpm, 48 kHz host rate, %d runs\n",
                     runs);
        auto* output = controllable->findParameter ("master.outputBpm");
        double cached[runs], fresh[runs];
        for (int i = 0; i < runs; ++i)
        {
            output->getValue ()->setAsDouble (masterTempo);
            juce::MessageManager::getInstance ()->runDispatchLoopUntil (20);
            cached[i] = timeRender (*engine);
        }
        for (int i = 0; i < runs; ++i)
        {
            // A tempo no render used before: nothing in the pool or the disk cache fits.
            output->getValue ()->setAsDouble (100.0 + i);
            juce::MessageManager::getInstance ()->runDispatchLoopUntil (20);
            fresh[i] = timeRender (*engine);
        }
        double cachedMean = 0.0;
        for (double r : cached)
            cachedMean += r / runs;
        printRow ("at the master tempo (prepared sample reused)", cached, nullptr);
        printRow ("at a new output tempo (new preparation)", fresh, &cachedMean);

        engine->getAudioSource ()->releaseResources ();
        engine = nullptr;
        SonivoSettings::deleteInstance ();
    }
    std::filesystem::remove_all (home);
    return 0;
}
