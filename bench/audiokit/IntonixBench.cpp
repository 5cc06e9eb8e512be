// The Intonix chain with the real engine, 128-frame stereo blocks at 44.1 kHz.
//
// 1. A loop (memorizing Intonix chain over a looping memory source, correction on) against
//    the bare engine fed the same material: mean and worst block, the chain's overhead, and
//    how many such loops one core carries against the limit of 4 loops with the correction on.
// 2. The first block after an engine reset (a restart computed on the audio thread) against
//    the 2.902 ms block deadline, for the chain and for the bare engine.
// 3. A restart that copies a finished worker's result against a plain block (the chain's
//    worker was started when the correction went on; the restart only wakes it).
// 4. Starting and joining the chain's worker (done when the correction is switched on and
//    off, never on the audio thread), a bare std::thread for comparison, and how long a
//    woken worker takes to begin its job.
// Rounds alternate so that a loaded machine hits both sides alike; medians are printed.

#include "audiokit/core/MemoryAudioSource.h"
#include "audiokit/intonix/MemorizingAudioChain.h"
#include "controllable/lib/ForwardToFirstStrategy.h"
#include "dsp/intonix/IntonixIf.h"
#include "tests/support/AllocationCounter.h"

#include <juce_events/juce_events.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
using namespace tvnControllableAudio;
using Clock = std::chrono::steady_clock;

constexpr int blockSize = 128;
constexpr int blocksPerRound = 2000;
constexpr int rounds = 5;
constexpr double budgetMicros = 1.0e6 * blockSize / 44100.0;

double microsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::micro> (Clock::now () - start).count ();
}

juce::AudioBuffer<float> material ()
{
    // A sung-like tone a little off pitch, with a vibrato, so the engine corrects something.
    juce::AudioBuffer<float> b (2, 4 * 44100);
    double phase = 0.0;
    for (int i = 0; i < b.getNumSamples (); ++i)
    {
        const double hz =
            226.0 * (1.0 + 0.01 * std::sin (2.0 * 3.14159265358979 * 5.0 * i / 44100.0));
        phase += 2.0 * 3.14159265358979 * hz / 44100.0;
        const float x = (float)(0.3 * std::sin (phase) + 0.1 * std::sin (2.0 * phase) +
                                0.05 * std::sin (3.0 * phase));
        b.setSample (0, i, x);
        b.setSample (1, i, x);
    }
    return b;
}

struct Timing
{
    double meanMicros = 0.0;
    double worstMicros = 0.0;
    std::size_t allocations = 0;
};

template <typename RenderBlock> Timing timeBlocks (int count, RenderBlock&& renderBlock)
{
    Timing t;
    sonivo::test::AllocationCounter counter;
    double total = 0.0;
    for (int b = 0; b < count; ++b)
    {
        const auto start = Clock::now ();
        renderBlock (b);
        const double micros = microsSince (start);
        total += micros;
        t.worstMicros = std::max (t.worstMicros, micros);
    }
    t.meanMicros = total / count;
    t.allocations = counter.count ();
    return t;
}

Timing median (std::vector<Timing> v)
{
    std::sort (v.begin (), v.end (),
               [] (const Timing& a, const Timing& b) { return a.meanMicros < b.meanMicros; });
    return v[v.size () / 2];
}

/** The engine driven directly, fed what it asks from the material in a loop. */
class BareEngine
{
public:
    explicit BareEngine (const juce::AudioBuffer<float>& source)
        : material (source), input (2, 1 << 14)
    {
        IntonixIf::CreateInstance (engine, blockSize, 2, 44100.0f);
        engine->setLeadIn (true); // as every unit of the chain has it
        engine->setPitchCorrectFactor (1.0f);
    }
    ~BareEngine () { IntonixIf::DestroyInstance (engine); }

    void render (juce::AudioBuffer<float>& out)
    {
        const int needed = engine->setBlockSize (blockSize);
        for (int c = 0; c < 2; ++c)
        {
            int done = 0, pos = position;
            while (done < needed)
            {
                const int n = std::min (needed - done, material.getNumSamples () - pos);
                input.copyFrom (c, done, material, c, pos, n);
                done += n;
                pos = (pos + n) % material.getNumSamples ();
            }
        }
        position = (position + needed) % material.getNumSamples ();
        float* in[2] = {input.getWritePointer (0), input.getWritePointer (1)};
        float* o[2] = {out.getWritePointer (0), out.getWritePointer (1)};
        engine->process (in, needed, o);
    }

    void reset ()
    {
        engine->reset ();
        position = 0;
    }

private:
    const juce::AudioBuffer<float>& material;
    juce::AudioBuffer<float> input;
    int position = 0;
    IntonixIf* engine = nullptr;
};

/** Never starts a worker: every restart is computed on the audio thread. */
class NoWorker : public IntonixAudioChain::WorkerStarter
{
public:
    std::unique_ptr<IntonixWorker> start (IntonixAudioChain&) override { return nullptr; }
};

struct Loop
{
    explicit Loop (const juce::AudioBuffer<float>& loop)
        : buffer (loop), memory (new MemoryAudioSource ()),
          chain (
              new MemorizingAudioChain (new tvnControllableLib::ForwardToFirstStrategy (), 27648))
    {
        memory->setBuffer (&buffer, false);
        memory->findParameter ("sourceLooping")->getValue ()->setAsBool (true);
        chain->setRootAudioSource (memory.get (), false);
        chain->getControllable ()
            ->findParameter ("intonix.pitchCorrectFactor")
            ->getValue ()
            ->setAsDouble (1.0);
        chain->getControllable ()
            ->findParameter ("intonix.isEnabled")
            ->getValue ()
            ->setAsBool (true);
        chain->prepareToPlay (blockSize, 44100.0);
        chain->setIntonixEnabled (true);
    }
    void render (juce::AudioBuffer<float>& out)
    {
        chain->getNextAudioBlock (juce::AudioSourceChannelInfo (out));
    }
    void restart ()
    {
        memory->setNextReadPosition (0);
        chain->requestRestart ();
    }

    juce::AudioBuffer<float> buffer;
    MemoryAudioSource::Ptr memory;
    MemorizingAudioChain::Ptr chain;
};

double benchLoop (const juce::AudioBuffer<float>& loop)
{
    Loop l (loop);
    BareEngine bare (loop);
    juce::AudioBuffer<float> out (2, blockSize);
    for (int b = 0; b < 200; ++b)
    {
        l.render (out);
        bare.render (out);
    }
    std::vector<Timing> chainRounds, engineRounds;
    for (int r = 0; r < rounds; ++r)
    {
        chainRounds.push_back (timeBlocks (blocksPerRound, [&] (int) { l.render (out); }));
        engineRounds.push_back (timeBlocks (blocksPerRound, [&] (int) { bare.render (out); }));
    }
    const auto c = median (chainRounds);
    const auto e = median (engineRounds);
    std::printf (
        "Loop with the correction on against the bare engine, median of %d rounds of %d blocks\n",
        rounds, blocksPerRound);
    std::printf ("%-22s %10s %10s %12s %12s\n", "", "mean µs", "worst µs", "worst/budget",
                 "allocations");
    std::printf ("%-22s %10.2f %10.2f %12.3f %12zu\n", "Intonix chain (loop)", c.meanMicros,
                 c.worstMicros, c.worstMicros / budgetMicros, c.allocations);
    std::printf ("%-22s %10.2f %10.2f %12.3f %12zu\n", "bare IntonixIf", e.meanMicros,
                 e.worstMicros, e.worstMicros / budgetMicros, e.allocations);
    std::printf ("chain overhead: %.1f%% of the bare engine (target under 10%%)\n",
                 100.0 * (c.meanMicros / e.meanMicros - 1.0));
    const double perCore = budgetMicros / c.meanMicros;
    std::printf ("loops with the correction on per core: %.1f (mean load %.1f%% per loop); the "
                 "limit allows 4 (at most 32)\n\n",
                 perCore, 100.0 * c.meanMicros / budgetMicros);
    return c.meanMicros;
}

void benchFirstBlock (const juce::AudioBuffer<float>& loop)
{
    Loop l (loop);
    NoWorker none;
    l.chain->setWorkerStarter (&none);
    l.chain->setIntonixEnabled (true);
    BareEngine bare (loop);
    juce::AudioBuffer<float> out (2, blockSize);
    std::vector<Timing> chainRounds, engineRounds;
    for (int r = 0; r < rounds; ++r)
    {
        chainRounds.push_back (timeBlocks (40,
                                           [&] (int)
                                           {
                                               l.restart ();
                                               l.render (out);
                                           }));
        engineRounds.push_back (timeBlocks (40,
                                            [&] (int)
                                            {
                                                bare.reset ();
                                                bare.render (out);
                                            }));
    }
    const auto c = median (chainRounds);
    const auto e = median (engineRounds);
    const auto resetOnly = timeBlocks (40, [&] (int) { bare.reset (); });
    std::printf (
        "First block after a reset (restart computed on the audio thread), deadline %.3f ms\n",
        budgetMicros / 1000.0);
    std::printf ("%-22s mean %8.1f µs  worst %8.1f µs  (%.2f of the deadline)\n", "Intonix chain",
                 c.meanMicros, c.worstMicros, c.worstMicros / budgetMicros);
    std::printf ("%-22s mean %8.1f µs  worst %8.1f µs  (%.2f of the deadline)\n", "bare IntonixIf",
                 e.meanMicros, e.worstMicros, e.worstMicros / budgetMicros);
    std::printf ("%-22s mean %8.1f µs  worst %8.1f µs\n\n", "engine reset alone",
                 resetOnly.meanMicros, resetOnly.worstMicros);
}

/** Gives the calling thread a real-time priority above the restart worker's, as a host gives
    its audio thread; false when the system refuses it. */
bool makeThisThreadAnAudioThread ()
{
    const int low = sched_get_priority_min (SCHED_FIFO), high = sched_get_priority_max (SCHED_FIFO);
    sched_param param{};
    param.sched_priority = low + (high - low) / 2;
    return pthread_setschedparam (pthread_self (), SCHED_FIFO, &param) == 0;
}

void benchRestartWithWorker (const juce::AudioBuffer<float>& loop, double plainMeanMicros)
{
    constexpr int restarts = 400;
    Loop l (loop); // the default real-time worker, started when the correction went on
    juce::AudioBuffer<float> out (2, blockSize);
    std::vector<double> restartBlocks;
    restartBlocks.reserve (restarts);
    Timing plain;
    std::size_t allocations = 0;
    bool realtime = false;
    // The blocks run on a thread of their own, as on a host's audio thread (on the message
    // thread the parameter framework would post its reports as messages).
    std::thread audio (
        [&]
        {
            realtime = makeThisThreadAnAudioThread ();
            // The peer: plain blocks past the latency fill, on this same thread.
            for (int b = 0; b < 200; ++b)
                l.render (out);
            plain = timeBlocks (blocksPerRound, [&] (int) { l.render (out); });
            l.restart ();
            l.render (out);
            for (int i = 0; i < restarts; ++i)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (3)); // the worker ends
                for (int b = 0; b < 4; ++b)
                    l.render (out);
                // The same audio starts over with no parameter changed: the worker's block
                // is copied.
                double micros = 0.0;
                {
                    sonivo::test::AllocationCounter counter;
                    l.restart ();
                    const auto start = Clock::now ();
                    l.render (out);
                    micros = microsSince (start);
                    allocations += counter.count ();
                }
                restartBlocks.push_back (micros);
            }
        });
    audio.join ();
    std::sort (restartBlocks.begin (), restartBlocks.end ());
    const double median = restartBlocks[restartBlocks.size () / 2];
    std::printf ("Restart with a finished worker's result (%zu restarts; audio thread %s)\n",
                 restartBlocks.size (),
                 realtime ? "at a real-time priority above the worker's"
                          : "at normal priority: the system refused a real-time one");
    const auto overBudget = std::count_if (restartBlocks.begin (), restartBlocks.end (),
                                           [] (double micros) { return micros > budgetMicros; });
    std::printf ("%-22s median %8.1f µs  90%% %8.1f µs  worst %8.1f µs  (%d over the block "
                 "budget: a worker not yet done is waited for)\n",
                 "restart block", median, restartBlocks[restartBlocks.size () * 9 / 10],
                 restartBlocks.back (), (int)overBudget);
    std::printf ("%-22s mean   %8.1f µs  worst %8.1f µs  (%d blocks on the same thread)\n",
                 "plain block", plain.meanMicros, plain.worstMicros, blocksPerRound);
    std::printf ("restart / plain block: %.2fx (goal: no dearer); %.2fx the loop's mean plain "
                 "block above (%.1f µs)\n",
                 median / plain.meanMicros, median / plainMeanMicros, plainMeanMicros);
    std::printf ("%-22s %zu\n\n", "allocations", allocations);
}

std::pair<double, double> medianAndWorst (std::vector<double> v)
{
    std::sort (v.begin (), v.end ());
    return {v[v.size () / 2], v.back ()};
}

void benchThreadStartAndJoin ()
{
    constexpr int times = 500;
    std::vector<double> plain, worker, wake;
    std::atomic<int> jobs{0};
    std::atomic<double> wakeMicros{0.0};
    Clock::time_point posted;
    for (int i = 0; i < times; ++i)
    {
        auto start = Clock::now ();
        std::thread t ([] {});
        t.join ();
        plain.push_back (microsSince (start));

        start = Clock::now ();
        auto w = IntonixWorker::start (
            [&] (int)
            {
                wakeMicros.store (microsSince (posted));
                ++jobs;
            });
        double micros = microsSince (start);
        if (w == nullptr)
            continue;
        std::this_thread::sleep_for (std::chrono::microseconds (200)); // parked on its wait
        const int before = jobs.load ();
        posted = Clock::now ();
        w->post (0);
        while (jobs.load () == before)
            std::this_thread::yield ();
        wake.push_back (wakeMicros.load ());
        start = Clock::now ();
        w.reset ();
        micros += microsSince (start);
        worker.push_back (micros);
    }
    std::printf ("Thread start and join, %d times (off the audio thread)\n", times);
    const auto row = [] (const char* name, const std::vector<double>& v)
    {
        if (v.empty ())
            return;
        const auto r = medianAndWorst (v);
        std::printf ("%-34s median %8.1f µs  worst %8.1f µs\n", name, r.first, r.second);
    };
    row ("bare std::thread, empty body", plain);
    row ("chain's worker (switch on, off)", worker);
    row ("worker wake-up, post to job start", wake);
}
} // namespace

int main ()
{
    // Controllables are torn down under the message manager's lock.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto loop = material ();
    const double plainMean = benchLoop (loop);
    benchFirstBlock (loop);
    benchRestartWithWorker (loop, plainMean);
    benchThreadStartAndJoin ();
    std::printf ("\nFigures from a shared, loaded machine: compare ratios within one run, not "
                 "across runs.\n");
    return 0;
}
