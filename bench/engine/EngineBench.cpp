// The engine as a host runs it: 72 loops, each playing a generated two-bar stereo sample
// (120 bpm, 4 s) from memory through its chain with a "12dB" low-pass, no Intonix, summed by
// the mixer into their output buses and pulled through the master chain and the output
// converter in 128-frame blocks on a rendering thread of its own while the main thread runs the
// message loop, as in a host (a block rendered on the message thread would post its change
// reports through the message queue instead of the lock-free route the audio thread takes,
// and time system calls no host's audio thread makes). Each row is timed block by block (thread CPU
// time) and printed as multiples of real time, µs per block against the block's deadline,
// the worst block, the allocations made while rendering (must be 0) and the page faults the
// rendering thread took meanwhile (memory first written on the audio thread; should be 0).
//
// The peer does the same audio work with plain JUCE sources: per loop a looping
// juce::MemoryAudioSource, a juce::ResamplingAudioSource at ratio 1, a gain and a
// juce::IIRFilter low-pass per channel, added into the loop's pair of a 32-channel block.
//
// The sample pipeline: the time from a tempo change until 8 and 72 loops (each with a sample
// file of its own) have swapped in their new renderings on the one preparation thread; the
// offline render speed per stretch mode in multiples of real time; and a disk-cache hit
// against rendering the same sample again.
//
// Notes inside blocks: every block some loops switch on or off at frames spread over the block,
// which is rendered in pieces split at those frames as the processor does, against the same
// notes applied at the block's start (what notes cost before they took effect at their own
// frame): the cost of splitting.
//
// It also prints the construction time of a whole engine including the dispatcher's first
// parameter list (hosts build plug-ins while scanning) and the heap taken per loop.
// Not a test: nothing here asserts.

#include "bench/BenchClocks.h"
#include "engine/core/SampleLoadingJobs.h"
#include "engine/core/SonivoEngine.h"
#include "engine/samples/PreparedSampleKey.h"
#include "engine/samples/SamplePreparationThread.h"
#include "engine/samples/SonivoSampleManager.h"
#include "engine/settings/SonivoSettings.h"
#include "tests/support/AllocationCounter.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <thread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double internalRate = 44100.0;
constexpr int numLoops = SonivoEngine::numLoops;
constexpr int twoBars = 4 * 44100; // 8 beats at 120 bpm
constexpr double secondsPerRow = 10.0;

using benchClock::threadSeconds;
using benchClock::wallMillis;

std::size_t heapInUse ()
{
    return mallinfo2 ().uordblks;
}

long pageFaultsOfThisThread ()
{
    rusage usage{};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

/** Two bars of a chord of three sines with a decaying click on every beat, per loop its own
    root so that no two loops are alike. */
juce::AudioBuffer<float> makeTwoBars (int loop)
{
    juce::AudioBuffer<float> b (2, twoBars);
    const double root = 110.0 * std::pow (2.0, (loop % 24) / 12.0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < twoBars; ++i)
        {
            const double t = i / internalRate;
            const double beat = std::fmod (t, 0.5);
            double v = 0.0;
            for (double ratio : {1.0, 1.25, 1.5})
                v += std::sin (2.0 * juce::MathConstants<double>::pi * root * ratio * t + c);
            v = 0.05 * v + 0.2 * std::exp (-beat * 60.0) * std::sin (2.0 * 3.14159 * 2000.0 * t);
            b.setSample (c, i, (float)v);
        }
    return b;
}

/** Runs the work on a thread of its own, the rendering thread, while this (the message)
    thread delivers what the engine posts to it; returns when the work has finished. */
template <typename Work> auto onRenderingThread (Work&& work)
{
    std::atomic<bool> done{false};
    decltype (work ()) result{};
    std::thread renderer (
        [&]
        {
            result = work ();
            done = true;
        });
    while (!done)
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (2);
    renderer.join ();
    return result;
}

struct Timing
{
    double total = 0.0, worst = 0.0;
    int blocks = 0, frames = 0;
    std::size_t allocations = 0;
    long pageFaults = 0;
    int worstRepeat = -1; // note-on rows: the repetition whose block was the worst
    std::vector<double> noteOnBlocks; // note-on rows: the block of each note-on, in seconds
};

void printRow (const char* name, const Timing& t, double rate, const Timing* peer,
               const char* peerName = "the peer's time")
{
    const double audio = t.frames / rate;
    const double deadline = 1.0e6 * (t.frames / (double)t.blocks) / rate;
    const double mean = 1.0e6 * t.total / t.blocks;
    std::printf ("%-44s %7.1fx realtime  %8.1f us/block (%5.1f%% of %6.0f us)  worst %8.1f us "
                 "(%5.1f%%)  allocations %zu  page faults %ld",
                 name, audio / t.total, mean, 100.0 * mean / deadline, deadline, 1.0e6 * t.worst,
                 100.0e6 * t.worst / deadline, t.allocations, t.pageFaults);
    if (t.worstRepeat >= 0)
        std::printf ("  worst in repetition %d", t.worstRepeat + 1);
    if (!t.noteOnBlocks.empty ())
    {
        // The typical note-on block beside the worst: the worst of a few dozen blocks on a
        // shared machine also holds whatever else the core was doing at that moment.
        auto blocks = t.noteOnBlocks;
        std::nth_element (blocks.begin (), blocks.begin () + (long)blocks.size () / 2, blocks.end ());
        const double median = blocks[blocks.size () / 2];
        std::printf ("  median note-on block %.1f us (%.1f%%)", 1.0e6 * median,
                     100.0e6 * median / deadline);
        // The first note-on after preparing finds every loop's state out of the cache; the
        // later ones show what the same work costs once it has been done before.
        if (t.noteOnBlocks.size () > 1)
        {
            const double later =
                *std::max_element (t.noteOnBlocks.begin () + 1, t.noteOnBlocks.end ());
            std::printf ("  first note-on %.1f us (%.1f%%), worst later one %.1f us (%.1f%%)",
                         1.0e6 * t.noteOnBlocks.front (),
                         100.0e6 * t.noteOnBlocks.front () / deadline, 1.0e6 * later,
                         100.0e6 * later / deadline);
        }
    }
    if (peer != nullptr)
        std::printf ("  %.2fx %s", t.total / peer->total, peerName);
    std::printf ("\n");
}

/** An engine with 72 playing loops as the benchmark describes, prepared for the host. */
struct BenchEngine
{
    BenchEngine (bool realtimeStretching, double hostRate, int block)
        : rate (hostRate), blockSize (block)
    {
        SonivoSettings::getInstance ()->enableMasterRealtimeStretching.value.set (
            realtimeStretching);
        engine = new SonivoEngine (nullptr);
        auto* dispatcher = engine->getControllable ();
        dispatcher->findParameter ("master.masterBpm")->getValue ()->setAsDouble (100.0);
        dispatcher->findParameter ("master.outputBpm")
            ->getValue ()
            ->setAsDouble (realtimeStretching ? 125.0 : 100.0);
        for (int i = 0; i < numLoops; ++i)
        {
            auto* buffer = samples.add (new juce::AudioBuffer<float> (makeTwoBars (i)));
            auto* loop = engine->getLoop (i);
            loop->getSampleSource ().setBuffer (buffer, false);
            auto* loopParameters = loop->getControllable ();
            loopParameters->findParameter ("filterType")->getValue ()->setFromString ("Low");
            loopParameters->findParameter ("filterSlope")->getValue ()->setFromString ("12dB");
            loopParameters->findParameter ("filterFrequency")->getValue ()->setAsDouble (2000.0);
            loopParameters->findParameter ("outputBus")->getValue ()->setAsInt (i % 16);
            loop->getPlayingParameter ()->getValue ()->setAsBool (true);
        }
        // Let the message-thread reactions to the settings above run before rendering.
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (100);
        engine->getAudioSource ()->prepareToPlay (blockSize, rate);
        out.setSize (SonivoEngine::outputChannels, blockSize);
    }
    ~BenchEngine ()
    {
        engine->getAudioSource ()->releaseResources ();
        engine = nullptr;
    }

    Timing run (double seconds)
    {
        return onRenderingThread ([&] { return render (seconds); });
    }

    /** Every loop stopped, then repeatedly: a note-on for every loop at once (through the
        trigger requests, as MIDI arrives), the note-on block and the three after it timed,
        then a note-off for all and the release rendered untimed, while the message thread
        delivers the change reports. */
    Timing runNoteOns (int repeats)
    {
        return onRenderingThread ([&] { return renderNoteOns (repeats); });
    }

    /** Every loop playing; in every block notesPerBlock loops in turn switch (a note-on, or a
        note-off for a loop switched on before), each at its own frame spread over the block,
        and the block is rendered in pieces split at those frames as the processor does. With
        atBlockStart the same notes are all applied before the block, which is rendered whole:
        what notes cost before they took effect at their own frame. */
    Timing runNotesInBlocks (double seconds, int notesPerBlock, bool atBlockStart)
    {
        return onRenderingThread (
            [&] { return renderNotesInBlocks (seconds, notesPerBlock, atBlockStart); });
    }

private:
    /** Times the blocks of the seconds of audio after 50 blocks of warm-up (smoothing ramps,
        first blocks), each rendered by renderBlock with its index. */
    template <typename RenderBlock> Timing timeBlocks (double seconds, RenderBlock&& renderBlock)
    {
        for (int i = 0; i < 50; ++i)
            engine->getAudioSource ()->getNextAudioBlock (
                juce::AudioSourceChannelInfo (&out, 0, blockSize));
        Timing t;
        const int blocks = (int)(seconds * rate / blockSize);
        sonivo::test::AllocationCounter counter;
        const long faultsBefore = pageFaultsOfThisThread ();
        for (int i = 0; i < blocks; ++i)
        {
            const double start = threadSeconds ();
            renderBlock (i);
            const double used = threadSeconds () - start;
            t.total += used;
            t.worst = std::max (t.worst, used);
        }
        t.allocations = counter.count ();
        t.pageFaults = pageFaultsOfThisThread () - faultsBefore;
        t.blocks = blocks;
        t.frames = blocks * blockSize;
        return t;
    }

    Timing renderNotesInBlocks (double seconds, int notesPerBlock, bool atBlockStart)
    {
        auto* source = engine->getAudioSource ();
        std::vector<bool> on ((std::size_t)numLoops, false);
        return timeBlocks (
            seconds,
            [&] (int i)
            {
                int rendered = 0;
                for (int j = 0; j < notesPerBlock; ++j)
                {
                    const int frame = atBlockStart ? 0 : (j + 1) * blockSize / (notesPerBlock + 1);
                    if (frame > rendered)
                    {
                        source->getNextAudioBlock (
                            juce::AudioSourceChannelInfo (&out, rendered, frame - rendered));
                        rendered = frame;
                    }
                    const auto loop = (std::size_t) ((i * notesPerBlock + j) % numLoops);
                    on[loop] = !on[loop];
                    engine->setLoopTriggered ((int)loop, on[loop], 1.0f);
                }
                source->getNextAudioBlock (
                    juce::AudioSourceChannelInfo (&out, rendered, blockSize - rendered));
            });
    }

    Timing render (double seconds)
    {
        auto* source = engine->getAudioSource ();
        const juce::AudioSourceChannelInfo info (&out, 0, blockSize);
        return timeBlocks (seconds, [&] (int) { source->getNextAudioBlock (info); });
    }

    Timing renderNoteOns (int repeats)
    {
        auto* source = engine->getAudioSource ();
        const juce::AudioSourceChannelInfo info (&out, 0, blockSize);
        for (auto* loop : engine->getLoops ())
            loop->getPlayingParameter ()->getValue ()->setAsBool (false);
        Timing t;
        t.noteOnBlocks.reserve ((std::size_t)repeats); // nothing allocates while counted
        for (int r = 0; r < repeats; ++r)
        {
            for (int i = 0; i < 20; ++i)
                source->getNextAudioBlock (info);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            sonivo::test::AllocationCounter counter;
            const long faultsBefore = pageFaultsOfThisThread ();
            for (int i = 0; i < numLoops; ++i)
                engine->requestLoopTriggered (i, true, 1.0f);
            for (int b = 0; b < 4; ++b)
            {
                const double start = threadSeconds ();
                source->getNextAudioBlock (info);
                const double used = threadSeconds () - start;
                t.total += used;
                if (b == 0)
                    t.noteOnBlocks.push_back (used);
                if (used > t.worst)
                {
                    t.worst = used;
                    t.worstRepeat = r;
                }
                ++t.blocks;
            }
            t.pageFaults += pageFaultsOfThisThread () - faultsBefore;
            t.allocations += counter.count ();
            engine->requestAllLoopsOff ();
        }
        t.frames = t.blocks * blockSize;
        return t;
    }

public:
    double rate;
    int blockSize;
    SonivoEngine::Ptr engine;
    juce::OwnedArray<juce::AudioBuffer<float>> samples;
    juce::AudioBuffer<float> out;
};

/** The same audio work with plain JUCE sources. */
Timing runPeer (int blockSize, double seconds)
{
    struct Voice
    {
        explicit Voice (int loop)
            : sample (makeTwoBars (loop)), memory (sample, false, true),
              resampler (&memory, false, 2)
        {
            resampler.setResamplingRatio (1.0);
            for (auto& f : filters)
                f.setCoefficients (juce::IIRCoefficients::makeLowPass (internalRate, 2000.0, 0.5));
        }
        juce::AudioBuffer<float> sample;
        juce::MemoryAudioSource memory;
        juce::ResamplingAudioSource resampler;
        juce::IIRFilter filters[2];
    };
    std::vector<std::unique_ptr<Voice>> voices;
    for (int i = 0; i < numLoops; ++i)
    {
        voices.push_back (std::make_unique<Voice> (i));
        voices.back ()->resampler.prepareToPlay (blockSize, internalRate);
    }
    juce::AudioBuffer<float> scratch (2, blockSize), out (SonivoEngine::outputChannels, blockSize);

    auto block = [&]
    {
        out.clear ();
        for (int i = 0; i < numLoops; ++i)
        {
            auto& v = *voices[(size_t)i];
            v.resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&scratch, 0, blockSize));
            scratch.applyGain (0.7f);
            for (int c = 0; c < 2; ++c)
            {
                v.filters[c].processSamples (scratch.getWritePointer (c), blockSize);
                out.addFrom (2 * (i % 16) + c, 0, scratch, c, 0, blockSize);
            }
        }
    };
    for (int i = 0; i < 50; ++i)
        block ();
    Timing t;
    t.blocks = (int)(seconds * internalRate / blockSize);
    sonivo::test::AllocationCounter counter;
    const long faultsBefore = pageFaultsOfThisThread ();
    for (int i = 0; i < t.blocks; ++i)
    {
        const double start = threadSeconds ();
        block ();
        const double used = threadSeconds () - start;
        t.total += used;
        t.worst = std::max (t.worst, used);
    }
    t.allocations = counter.count ();
    t.pageFaults = pageFaultsOfThisThread () - faultsBefore;
    t.frames = t.blocks * blockSize;
    return t;
}

/** Writes loop n's two bars as a 16-bit WAV named with the tempo; returns its path. */
juce::String writeLoopFile (const juce::File& folder, int loop)
{
    const auto file = folder.getChildFile ("Loop_120_" + juce::String (loop) + ".wav");
    if (!file.existsAsFile ())
    {
        const auto audio = makeTwoBars (loop);
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream ().release ());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get (), internalRate, 2, 16, {}, 0));
        stream.release (); // the writer owns it
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples ());
    }
    return file.getFullPathName ();
}

void pumpUntil (const std::function<bool ()>& done)
{
    while (!done ())
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (2);
}

bool loopsHaveKeys (SonivoEngine& engine, int loops, const juce::StringArray& urls)
{
    for (int i = 0; i < loops; ++i)
    {
        auto& source = engine.getLoop (i)->getSampleSource ();
        const auto current = source.getCurrentSample ();
        const auto wanted =
            makePreparedSampleKey (urls[i], source.getPreRenderChain ().makeCacheKey ());
        if (current == nullptr || current->key != wanted)
            return false;
    }
    return engine.getSampleManager ()->getPreparationThread ().getNumQueuedJobs () == 0;
}

void setTempo (SonivoEngine& engine, double bpm)
{
    auto* parameters = engine.getControllable ();
    parameters->findParameter ("master.outputBpm")->getValue ()->setAsDouble (bpm);
    parameters->findParameter ("master.masterBpm")->getValue ()->setAsDouble (bpm);
}

void printPipeline (const juce::File& folder)
{
    folder.createDirectory ();
    std::printf ("\nSample pipeline (one preparation thread, 4 s stereo loops at 120 bpm):\n");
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

        const double start = wallMillis ();
        setTempo (*engine, 125.0);
        pumpUntil ([&] { return loopsHaveKeys (*engine, loops, urls); });
        const double elapsed = wallMillis () - start;
        std::printf ("  tempo 100 -> 125 bpm until %2d loops play their new renderings: %8.0f ms "
                     "(%.0f ms per loop, the 200 ms settling included)\n",
                     loops, elapsed, (elapsed - 200.0) / loops);
    }

    // Render speed per stretch mode, on loop 0's own chain and job, on this thread. Loop 0
    // has no sample of its own, so its timer starts nothing meanwhile and no rendering of
    // these settings is pooled yet.
    SonivoEngine::Ptr engine (new SonivoEngine (nullptr));
    auto& manager = *engine->getSampleManager ();
    const auto url = writeLoopFile (folder, 0);
    auto* loop = engine->getLoop (0)->getControllable ();
    loop->findParameter ("stretchFactor")->getValue ()->setAsDouble (1.2);
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (50);

    LoadFromFileJob load (url, &manager, nullptr);
    load.perform (&manager);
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

/** Notes inside blocks, split at their frames, against the same notes at the block start in
    the same run: the cost of the split. */
void printNotesInBlocks (double seconds = secondsPerRow / 2)
{
    const struct
    {
        double rate;
        int block, notes;
    } rows[] = {{internalRate, 128, 2}, {internalRate, 512, 8}, {48000.0, 512, 8}};
    for (const auto& r : rows)
    {
        Timing atStart, inside;
        {
            BenchEngine e (false, r.rate, r.block);
            atStart = e.runNotesInBlocks (seconds, r.notes, true);
        }
        {
            BenchEngine e (false, r.rate, r.block);
            inside = e.runNotesInBlocks (seconds, r.notes, false);
        }
        char name[96];
        std::snprintf (name, sizeof (name),
                       "notes at the block start, %.1f kHz, %d frames, %d a block", r.rate / 1000.0,
                       r.block, r.notes);
        printRow (name, atStart, r.rate, nullptr);
        std::snprintf (name, sizeof (name),
                       "notes at their own frames, %.1f kHz, %d frames, %d a block",
                       r.rate / 1000.0, r.block, r.notes);
        printRow (name, inside, r.rate, &atStart, "the time at the block start");
    }
}

void printConstruction ()
{
    std::printf ("\nConstruction of an engine with 72 loops and the dispatcher's first list:\n");
    for (int run = 0; run < 3; ++run)
    {
        const std::size_t heapBefore = heapInUse ();
        const double start = wallMillis ();
        SonivoEngine::Ptr engine (new SonivoEngine (nullptr));
        const int parameters = engine->getControllable ()->getParameters ().size ();
        const double elapsed = wallMillis () - start;
        const std::size_t built = heapInUse () - heapBefore;
        const double prepareStart = wallMillis ();
        engine->getAudioSource ()->prepareToPlay (128, internalRate);
        const double prepareTime = wallMillis () - prepareStart;
        const std::size_t prepared = heapInUse () - heapBefore;
        std::printf ("  run %d: %7.1f ms (goal < 300 ms), %d parameters by path; heap per loop "
                     "%.0f KiB built, %.0f KiB prepared for 128-frame blocks (the sample "
                     "itself not counted: %.0f KiB for two bars); first prepare %.0f ms\n",
                     run + 1, elapsed, parameters, built / 1024.0 / numLoops,
                     prepared / 1024.0 / numLoops, 2.0 * twoBars * sizeof (float) / 1024.0,
                     prepareTime);
        engine->getAudioSource ()->releaseResources ();
    }
}
} // namespace

int main (int argc, char** argv)
{
    // "pipeline" runs the sample pipeline rows only; "blocks" only the peer, the steady and
    // the note-on rows at 128 frames (quick comparisons, profiling); "noteons" only the
    // 128-frame note-on row, on an engine that has played nothing before, as in the full run;
    // "notes" only the rows with notes inside blocks; "steady" with a number of seconds the
    // steady 44.1 kHz 128 and 512 and 48 kHz 128-frame rows and the notes rows, that long each
    // (to count instructions under callgrind); "construction" only the construction rows.
    const bool pipelineOnly = argc > 1 && std::string (argv[1]) == "pipeline";
    const bool blocksOnly = argc > 1 && std::string (argv[1]) == "blocks";
    const bool noteOnsOnly = argc > 1 && std::string (argv[1]) == "noteons";
    const bool constructionOnly = argc > 1 && std::string (argv[1]) == "construction";
    const bool notesOnly = argc > 1 && std::string (argv[1]) == "notes";
    const bool steadyOnly = argc > 1 && std::string (argv[1]) == "steady";
    // Keep the settings file and the render cache out of the user's folders.
    const auto home =
        std::filesystem::temp_directory_path () / ("sonivo-bench-" + std::to_string (getpid ()));
    std::filesystem::create_directories (home);
    setenv ("HOME", home.c_str (), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        juce::MessageManager::getInstance ()->setCurrentThreadAsMessageThread ();

        if (constructionOnly)
        {
            printConstruction ();
        }
        else if (notesOnly)
        {
            printNotesInBlocks ();
        }
        else if (steadyOnly)
        {
            // Short rows for counting instructions under callgrind, where time is no measure.
            const double seconds = argc > 2 ? std::atof (argv[2]) : secondsPerRow;
            for (const auto& [rate, block] :
                 {std::pair (internalRate, 128), std::pair (internalRate, 512),
                  std::pair (48000.0, 128)})
            {
                BenchEngine e (false, rate, block);
                char name[64];
                std::snprintf (name, sizeof (name), "engine, %.1f kHz host, %d frames",
                               rate / 1000.0, block);
                printRow (name, e.run (seconds), rate, nullptr);
            }
            printNotesInBlocks (seconds);
        }
        else if (noteOnsOnly)
        {
            BenchEngine e (false, internalRate, 128);
            printRow ("note-on for every loop at once, 128 frames", e.runNoteOns (40), internalRate,
                      nullptr);
        }
        else if (pipelineOnly)
        {
            printPipeline (juce::File (home.string ()).getChildFile ("pipeline"));
        }
        else if (blocksOnly)
        {
            const Timing peer = runPeer (128, secondsPerRow);
            printRow ("peer: plain JUCE sources, 128 frames", peer, internalRate, nullptr);
            BenchEngine e (false, internalRate, 128);
            printRow ("engine, 44.1 kHz host, 128 frames", e.run (secondsPerRow), internalRate,
                      &peer);
            printRow ("note-on for every loop at once, 128 frames", e.runNoteOns (40), internalRate,
                      nullptr);
        }
        else
        {
            std::printf ("72 playing loops, 12 dB low-pass each, no Intonix, one core; %.0f s of "
                         "audio per row\n\n",
                         secondsPerRow);
            const Timing peer = runPeer (128, secondsPerRow);
            printRow ("peer: plain JUCE sources, 128 frames", peer, internalRate, nullptr);
            {
                BenchEngine e (false, internalRate, 128);
                printRow ("engine, 44.1 kHz host, 128 frames", e.run (secondsPerRow), internalRate,
                          &peer);
            }
            {
                BenchEngine e (false, 48000.0, 128);
                printRow ("engine, 48 kHz host, 128 frames", e.run (secondsPerRow), 48000.0,
                          nullptr);
            }
            {
                BenchEngine e (true, internalRate, 128);
                printRow ("engine, master stretching 100->125 bpm", e.run (secondsPerRow),
                          internalRate, nullptr);
            }
            for (int block : {32, 512, 4096})
            {
                BenchEngine e (false, internalRate, block);
                const auto name = "engine, 44.1 kHz host, " + std::to_string (block) + " frames";
                printRow (name.c_str (), e.run (secondsPerRow / 2), internalRate, nullptr);
            }
            for (int block : {128, 512})
            {
                BenchEngine e (false, internalRate, block);
                const auto name =
                    "note-on for every loop at once, " + std::to_string (block) + " frames";
                printRow (name.c_str (), e.runNoteOns (40), internalRate, nullptr);
            }
            std::printf ("  (goal for the note-on rows: worst block below half the deadline)\n");
            printNotesInBlocks ();

            printConstruction ();
            printPipeline (juce::File (home.string ()).getChildFile ("pipeline"));
        }
        SonivoSettings::deleteInstance ();
    }
    // Every mode ends here, so that no run leaves its temporary HOME behind.
    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
