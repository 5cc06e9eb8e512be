#include "bench/engine/BenchSupport.h"

#include "bench/BenchClocks.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace engineBench
{
namespace
{
// -1 not asked yet, 1 every rendering thread got its priority, 0 one did not.
std::atomic<int> realtimeState { -1 };
} // namespace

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
            for (double ratio : { 1.0, 1.25, 1.5 })
                v += std::sin (2.0 * juce::MathConstants<double>::pi * root * ratio * t + c);
            v = 0.05 * v + 0.2 * std::exp (-beat * 60.0) * std::sin (2.0 * 3.14159 * 2000.0 * t);
            b.setSample (c, i, (float) v);
        }
    return b;
}

juce::String writeLoopFile (const juce::File& folder, int loop)
{
    const auto file = folder.getChildFile ("Loop_120_" + juce::String (loop) + ".wav");
    if (! file.existsAsFile())
    {
        const auto audio = makeTwoBars (loop);
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), internalRate, 2, 16, {}, 0));
        stream.release(); // the writer owns it
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return file.getFullPathName();
}

void pumpUntil (const std::function<bool()>& done)
{
    while (! done())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
}

double processCpuMillis()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return 1.0e3 * (double) (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + 1.0e-3 * (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

long processPageFaults()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

double BlockTimer::wallSeconds()
{
    return 1.0e-3 * benchClock::wallMillis();
}

double BlockTimer::threadCpuSeconds()
{
    return benchClock::threadSeconds();
}

namespace
{
double hostPeriod = 0.0;
}

void BlockTimer::paceAsHost (double periodSeconds)
{
    hostPeriod = periodSeconds;
}

void BlockTimer::pace (double wall)
{
    if (hostPeriod > 0.0)
    {
        const double now = wallSeconds();
        nextStart = nextStart < 0.0 ? now - wall + hostPeriod : nextStart + hostPeriod;
        if (nextStart <= now)
        {
            nextStart = now; // late: the next block comes at once, as a host catching up
            return;
        }
        const auto until = std::chrono::steady_clock::now()
                           + std::chrono::duration<double> (nextStart - now);
        std::this_thread::sleep_until (until);
        rested = true;
        return;
    }

    // Rests as long as it rendered, every 5 ms: the kernel lets real-time threads take 95 % of
    // a core, counted per core, and a rendering thread that took nearly all of it would have
    // the engine's workers on its core stopped for the rest of the second.
    busy += wall;
    if (busy > 0.005)
    {
        std::this_thread::sleep_for (std::chrono::microseconds ((int) (1.0e6 * busy)));
        busy = 0.0;
        rested = true;
    }
}

FreezeWatch::FreezeWatch() : watcher ([this] { watch(); })
{
}

FreezeWatch::~FreezeWatch()
{
    stopping = true;
    watcher.join();
}

void FreezeWatch::watch()
{
    double lastWall = BlockTimer::wallSeconds(), lastCpu = BlockTimer::threadCpuSeconds();
    while (! stopping.load (std::memory_order_relaxed))
    {
        const double wall = BlockTimer::wallSeconds(), cpu = BlockTimer::threadCpuSeconds();
        const double gap = wall - lastWall;
        // Half the gap as processor time at least: the loop itself spends part of each turn in
        // the kernel reading the thread's clock, which counts either way.
        if (gap >= minimumSeconds && cpu - lastCpu >= 0.5 * gap)
            if (const int n = logged.load (std::memory_order_relaxed); n < capacity)
            {
                log[(std::size_t) n] = { lastWall, wall };
                logged.store (n + 1, std::memory_order_release);
            }
        lastWall = wall;
        lastCpu = cpu;
    }
}

std::vector<FreezeWatch::Freeze> FreezeWatch::getFreezes() const
{
    const int n = logged.load (std::memory_order_acquire);
    return { log.begin(), log.begin() + n };
}

double FreezeWatch::worstClearBlock (const Timing& t, int& frozenBlocks) const
{
    const auto freezes = getFreezes();
    frozenBlocks = 0;
    double worst = 0.0;
    for (const auto& span : t.spans)
    {
        const double end = span.start + span.wall;
        const bool hit = std::any_of (freezes.begin(), freezes.end(),
                                      [&] (const Freeze& f) { return f.start < end && f.end > span.start; });
        if (hit)
            ++frozenBlocks;
        else
            worst = std::max (worst, span.wall);
    }
    return worst;
}

void makeThisThreadRealtime()
{
    sched_param param {};
    param.sched_priority = 70;
    if (pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) != 0)
    {
        realtimeState = 0;
        return;
    }
    int notAsked = -1;
    realtimeState.compare_exchange_strong (notAsked, 1);
}

bool renderingThreadsAreRealtime()
{
    return realtimeState.load() == 1;
}

void printRow (const char* name, const Timing& t, double rate, const Timing* peer,
               const char* peerName)
{
    const double audio = t.frames / rate;
    const double deadline = 1.0e6 * (t.frames / (double) t.blocks) / rate;
    const double mean = 1.0e6 * t.total / t.blocks;
    std::printf ("%-44s %7.1fx realtime  %8.1f us/block (%5.1f%% of %6.0f us)  worst %8.1f us "
                 "(%5.1f%%; %.1f us on the rendering thread's clock)  allocations %zu  page "
                 "faults %ld",
                 name, audio / t.total, mean, 100.0 * mean / deadline, deadline, 1.0e6 * t.worst,
                 100.0e6 * t.worst / deadline, 1.0e6 * t.cpuWorst, t.allocations, t.pageFaults);
    if (t.worstRepeat >= 0)
        std::printf ("  worst in repetition %d", t.worstRepeat + 1);
    if (! t.noteOnBlocks.empty())
    {
        // The typical note-on block beside the worst: the worst of a few dozen blocks on a
        // shared machine also holds whatever else the core was doing at that moment.
        auto blocks = t.noteOnBlocks;
        std::nth_element (blocks.begin(), blocks.begin() + (long) blocks.size() / 2, blocks.end());
        const double median = blocks[blocks.size() / 2];
        std::printf ("  median note-on block %.1f us (%.1f%%)", 1.0e6 * median, 100.0e6 * median / deadline);
        // The first note-on after preparing finds every loop's state out of the cache; the
        // later ones show what the same work costs once it has been done before.
        if (t.noteOnBlocks.size() > 1)
        {
            const double later = *std::max_element (t.noteOnBlocks.begin() + 1, t.noteOnBlocks.end());
            std::printf ("  first note-on %.1f us (%.1f%%), worst later one %.1f us (%.1f%%)",
                         1.0e6 * t.noteOnBlocks.front(), 100.0e6 * t.noteOnBlocks.front() / deadline,
                         1.0e6 * later, 100.0e6 * later / deadline);
        }
    }
    if (peer != nullptr)
        std::printf ("  %.2fx %s", t.total / peer->total, peerName);
    std::printf ("\n");
}
} // namespace engineBench
