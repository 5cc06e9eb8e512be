// The sample pipeline rows of the engine benchmark: the wait after a tempo change, the offline
// render speed per stretch mode, a disk-cache hit, and one loop's rendering again and again.

#include "bench/engine/PipelineRows.h"

#include "bench/BenchClocks.h"
#include "bench/engine/BenchSupport.h"
#include "engine/core/SampleLoadingJobs.h"
#include "engine/samples/PreparedSampleKey.h"
#include "engine/samples/SamplePreparationThread.h"
#include "engine/samples/SonivoSampleManager.h"
#include "engine/settings/ProcessorCores.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

namespace engineBench
{
namespace
{
using benchClock::threadSeconds;
using benchClock::wallMillis;

long pageFaultsOfThisThread ()
{
    rusage usage{};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

/** Loop 0 of a new engine at the given stretch, its sample loaded from a generated loop file,
    ready for its pre-render job to run on this thread. Loop 0 has no sample of its own, so its
    timer starts nothing meanwhile. */
struct LoadedLoopZero
{
    LoadedLoopZero (const juce::File& folder, double stretchFactor)
        : engine (new SonivoEngine (nullptr)),
          url (writeLoopFile (folder, 0)),
          load (url, engine->getSampleManager (), nullptr)
    {
        engine->getLoop (0)->getControllable ()->findParameter ("stretchFactor")->getValue ()
            ->setAsDouble (stretchFactor);
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (50);
        load.perform (engine->getSampleManager ());
    }

    SonivoEngine::Ptr engine;
    juce::String url;
    LoadFromFileJob load;
};

/** The key of the rendering loop i's settings and the URL ask for now. */
juce::String wantedKey (SonivoEngine& engine, int i, const juce::String& url)
{
    return makePreparedSampleKey (
        url, engine.getLoop (i)->getSampleSource ().getPreRenderChain ().makeCacheKey ());
}

bool playsKey (SonivoEngine& engine, int i, const juce::String& key)
{
    const auto current = engine.getLoop (i)->getSampleSource ().getCurrentSample ();
    return current != nullptr && current->key == key;
}

bool loopsHaveKeys (SonivoEngine& engine, int loops, const juce::StringArray& urls)
{
    for (int i = 0; i < loops; ++i)
        if (!playsKey (engine, i, wantedKey (engine, i, urls[i])))
            return false;
    return engine.getSampleManager ()->getPreparationThread ().getNumQueuedJobs () == 0;
}

void setTempo (SonivoEngine& engine, double bpm)
{
    auto* parameters = engine.getControllable ();
    parameters->findParameter ("master.outputBpm")->getValue ()->setAsDouble (bpm);
    parameters->findParameter ("master.masterBpm")->getValue ()->setAsDouble (bpm);
}

} // namespace

void printPipeline (const juce::File& folder)
{
    folder.createDirectory ();
    {
        SonivoEngine::Ptr probe (new SonivoEngine (nullptr));
        std::printf ("\nSample pipeline (4 s stereo loops at 120 bpm; %d cores available, the "
                     "preparation thread and %d helpers):\n",
                     ProcessorCores::getAvailable (),
                     probe->getSampleManager ()->getPreparationThread ().getNumHelpers ());
    }
    for (int loops : {8, 72})
    {
        SonivoEngine::Ptr engine (new SonivoEngine (nullptr));
        juce::StringArray urls;
        for (int i = 0; i < loops; ++i)
            urls.add (writeLoopFile (folder, i));
        setTempo (*engine, 100.0);
        for (int i = 0; i < loops; ++i)
            engine->getLoop (i)
                ->getControllable ()
                ->findParameter ("fileName")
                ->getValue ()
                ->setFromString (urls[i]);
        pumpUntil ([&] { return loopsHaveKeys (*engine, loops, urls); });

        // With real-time master stretching off (the default), a new tempo stops the loops
        // and renders each sample again; each loop's wait ends when it plays its new one.
        auto& thread = engine->getSampleManager ()->getPreparationThread ();
        const double start = wallMillis ();
        const double cpuStart = processCpuMillis ();
        setTempo (*engine, 125.0);
        // Worked out once: the keys are text made from every setting, too slow to make again
        // and again while the loops prepare.
        juce::StringArray keys;
        for (int i = 0; i < loops; ++i)
            keys.add (wantedKey (*engine, i, urls[i]));
        std::vector<double> waits ((size_t)loops, -1.0);
        int playing = 0;
        pumpUntil (
            [&]
            {
                for (int i = 0; i < loops; ++i)
                    if (waits[(size_t)i] < 0.0 && playsKey (*engine, i, keys[i]))
                    {
                        waits[(size_t)i] = wallMillis () - start;
                        ++playing;
                    }
                return playing == loops;
            });
        pumpUntil ([&] { return thread.getNumQueuedJobs () == 0; });
        const double idle = wallMillis () - start;
        const double cpu = processCpuMillis () - cpuStart;
        std::sort (waits.begin (), waits.end ());
        // Processor time spread over the available cores next to the wall-clock wait tells
        // whether the wait is work or idle gaps.
        std::printf ("  tempo 100 -> 125 bpm, %2d loops: all play their new renderings after %6.0f ms "
                     "(goal < %4.0f ms; the first after %4.0f ms, half after %5.0f ms; the 201 ms "
                     "of settling included); queue idle after %6.0f ms; %6.0f ms of processor "
                     "time meanwhile, %5.0f ms per available core\n",
                     loops, waits.back (), loops <= 8 ? 500.0 : 2000.0, waits.front (),
                     waits[waits.size () / 2], idle, cpu,
                     cpu / juce::jmax (1, ProcessorCores::getAvailable ()));
    }

    // Render speed per stretch mode, on loop 0's own chain and job, on this thread. No
    // rendering of these settings is pooled yet.
    LoadedLoopZero loopZero (folder, 1.2);
    auto& engine = loopZero.engine;
    auto& manager = *engine->getSampleManager ();
    const auto& url = loopZero.url;
    auto& load = loopZero.load;
    auto* loop = engine->getLoop (0)->getControllable ();
    auto& source = engine->getLoop (0)->getSampleSource ();
    auto& chain = source.getPreRenderChain ();
    auto& job = source.getPreRenderJob ();
    auto* mode = loop->findParameter ("durmixProcMode");
    double renderMs = 0.0, renderedSeconds = 0.0;
    juce::String renderedKey;
    for (int m = 0; m < mode->getChoices ()->size (); ++m)
    {
        mode->getValue ()->assign (*mode->getChoices ()->getItem (m));
        chain.setRawSample (url, load.result);
        const double start = wallMillis ();
        job.perform (&manager);
        const double elapsed = wallMillis () - start;
        if (job.result == nullptr)
            continue;
        const double seconds = job.result->forwardBuffer->getNumSamples () / internalRate;
        std::printf ("  pre-render, mode %-14s %6.1fx real time (%.1f s in %.0f ms)\n",
                     mode->getValue ()->toString ().toRawUTF8 (), seconds * 1000.0 / elapsed,
                     seconds, elapsed);
        renderMs = elapsed;
        renderedSeconds = seconds;
        renderedKey = job.result->key;
        manager.saveToDiskCache (job.result, false);
        job.result = nullptr;
    }

    // The last rendering is on disk now and gone from memory: read it back.
    const double start = wallMillis ();
    auto hit = manager.lookup (renderedKey);
    const double hitMs = wallMillis () - start;
    std::printf ("  disk-cache hit: %.1f ms for %.1f s of audio, %.1fx faster than rendering it "
                 "(goal >= 10x)\n",
                 hitMs, renderedSeconds, renderMs / juce::jmax (0.001, hitMs));
    hit = nullptr;
    load.result = nullptr;
    chain.setRawSample ({}, nullptr);
}

/** One loop's offline rendering (2 s at 120 bpm stretched to 125 bpm) done again and again on
    this thread, as the preparation does it: processor time, wall time and page faults of each
    pass. For profiling the rendering on its own. */
void printRenderings (const juce::File& folder, int times)
{
    folder.createDirectory ();
    LoadedLoopZero loopZero (folder, 0.96);
    auto& engine = loopZero.engine;
    auto& manager = *engine->getSampleManager ();
    const auto& url = loopZero.url;
    auto& load = loopZero.load;
    auto& source = engine->getLoop (0)->getSampleSource ();
    auto& chain = source.getPreRenderChain ();
    auto& job = source.getPreRenderJob ();
    for (int i = 0; i < times; ++i)
    {
        chain.setRawSample (url, load.result);
        const double start = wallMillis ();
        const double cpu = threadSeconds ();
        const long faults = pageFaultsOfThisThread ();
        job.perform (&manager);
        std::printf ("  rendering %d: %6.1f ms of processor time, %6.1f ms wall clock, %ld page "
                     "faults\n",
                     i + 1, 1000.0 * (threadSeconds () - cpu), wallMillis () - start,
                     pageFaultsOfThisThread () - faults);
        job.result = nullptr;
    }
    chain.setRawSample ({}, nullptr);
}

} // namespace engineBench
