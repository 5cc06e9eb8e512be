#pragma once

#include "engine/core/SonivoEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

/** What the engine benchmark's rows share: the generated loops, the rendering thread and how
    a block is timed and printed. */
namespace engineBench
{
constexpr double internalRate = 44100.0;
constexpr int numLoops = SonivoEngine::numLoops;
constexpr int twoBars = 4 * 44100; // 8 beats at 120 bpm
// The loops' slice length: their slice boundaries and loop begins lie on its multiples, counted
// from the first block an engine renders, where the loops start in step.
constexpr int sliceFrames = twoBars / 16;
constexpr double secondsPerRow = 10.0;

/** Two bars of a chord of three sines with a decaying click on every beat, per loop its own
    root so that no two loops are alike. */
juce::AudioBuffer<float> makeTwoBars (int loop);

/** Writes loop n's two bars as a 16-bit WAV named with the tempo; returns its path. */
juce::String writeLoopFile (const juce::File& folder, int loop);

/** Delivers messages until done. */
void pumpUntil (const std::function<bool()>& done);

/** Processor time of every thread of the process so far, and its page faults. */
double processCpuMillis();
long processPageFaults();
std::size_t heapInUse();

/** A row's blocks: wall clock (what the output's deadline sees, with the engine's workers'
    help) and the rendering thread's own processor time. */
struct Timing
{
    double total = 0.0, worst = 0.0;       // wall clock, seconds
    double cpuTotal = 0.0, cpuWorst = 0.0; // the rendering thread's processor time
    int blocks = 0, frames = 0;
    std::size_t allocations = 0;
    long pageFaults = 0;
    int worstRepeat = -1;             // note-on rows: the repetition whose block was the worst
    std::vector<double> noteOnBlocks; // note-on rows: the wall time of each note-on block
    // Steady rows: every block with its wall and thread time, the frame it starts at (counted
    // from the loops' start) and whether it crosses the loops' slice boundaries or loop begin.
    // The others do a steady block's work, so a worst block there far above the mean is a
    // stall of the machine, as the peer's row shows too. A block whose thread time is far below
    // its wall time waited for the processor; a VM's stolen time counts as thread time, though.
    // Empty for rows not split so.
    struct Block
    {
        double wall = 0.0, cpu = 0.0;
        long long frame = 0;
        bool atBoundary = false;
        bool afterRest = false; // the first block after the rendering thread slept
    };
    std::vector<Block> steadyBlocks;

    /** The wall times of the steady blocks that cross a boundary, or of the others. */
    std::vector<double> steadyWalls (bool atBoundary) const
    {
        return wallsOf ([atBoundary] (const Block& b) { return b.atBoundary == atBoundary; });
    }
    /** The wall times of the blocks rendered first after the thread rested, boundary blocks
        left out. */
    std::vector<double> wallsAfterRest() const
    {
        return wallsOf ([] (const Block& b) { return b.afterRest && ! b.atBoundary; });
    }

private:
    template <typename Keep>
    std::vector<double> wallsOf (Keep keep) const
    {
        std::vector<double> walls;
        for (const auto& block : steadyBlocks)
            if (keep (block))
                walls.push_back (block.wall);
        return walls;
    }
};

/** Times blocks into a Timing and paces the rendering thread to half of a core, as a host's
    audio thread leaves room: a real-time thread that hardly sleeps uses up what the kernel
    allows real-time threads per core, and they are stopped for the rest of the second. Blocks
    so rendered come in bursts of 5 ms and mostly find their memory in the cache; paced as a
    host (paceAsHost), every block comes after a sleep, as a host's callbacks come. */
class BlockTimer
{
public:
    template <typename Block>
    double time (Timing& t, Block&& block)
    {
        lastFollowedRest = rested;
        rested = false;
        const double wallStart = wallSeconds(), cpuStart = threadCpuSeconds();
        block();
        const double wall = wallSeconds() - wallStart, cpu = threadCpuSeconds() - cpuStart;
        t.total += wall;
        t.cpuTotal += cpu;
        t.worst = std::max (t.worst, wall);
        t.cpuWorst = std::max (t.cpuWorst, cpu);
        ++t.blocks;
        pace (wall);
        return wall;
    }

    /** Whether the block timed last was the first after the thread rested (slept). */
    bool followedRest() const { return lastFollowedRest; }

    static double wallSeconds();
    static double threadCpuSeconds();

    /** With a period, every timer paces its thread as a host's audio callback comes: each
        block starts one period after the one before (or at once when late), and the thread
        sleeps in between. Without (0, the default), it rests as long as it rendered every 5 ms. */
    static void paceAsHost (double periodSeconds);

    /** Paces every timer as a host while it lives. */
    struct HostPacing
    {
        explicit HostPacing (double periodSeconds) { paceAsHost (periodSeconds); }
        ~HostPacing() { paceAsHost (0.0); }
        HostPacing (const HostPacing&) = delete;
        HostPacing& operator= (const HostPacing&) = delete;
    };

private:
    void pace (double wall);
    double busy = 0.0, nextStart = -1.0;
    bool rested = true, lastFollowedRest = false;
};

/** Gives the calling thread a real-time priority (SCHED_FIFO 70), as a host's audio thread
    has; it needs the privilege, and without it the thread stays a normal one. */
void makeThisThreadRealtime();

/** Whether the rendering threads got their real-time priority. */
bool renderingThreadsAreRealtime();

/** Runs the work on a thread of its own, the rendering thread (real-time when allowed),
    while this (the message) thread delivers what the engine posts to it, or with
    deliverMessages false only waits, as a stalled message thread; returns when the work has
    finished. */
template <typename Work>
auto onRenderingThread (Work&& work, bool deliverMessages = true)
{
    std::atomic<bool> done { false };
    decltype (work()) result {};
    std::thread renderer (
        [&]
        {
            makeThisThreadRealtime();
            result = work();
            done = true;
        });
    while (deliverMessages && ! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    renderer.join();
    return result;
}

/** One line: real-time factor, mean and worst block against the deadline (wall clock), the
    worst on the rendering thread's own clock, allocations and page faults while rendering,
    and for note-on rows the typical, first and worst later note-on block. */
void printRow (const char* name, const Timing& t, double rate, const Timing* peer,
               const char* peerName = "the peer's time");
} // namespace engineBench
