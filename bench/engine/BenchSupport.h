#pragma once

#include "engine/core/SonivoEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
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

    /** Every timed block's start (on the wall clock, BlockTimer::wallSeconds) and wall time,
        kept only as far as room was reserved beforehand: nothing allocates while timing. */
    struct Span
    {
        double start = 0.0, wall = 0.0;
    };
    std::vector<Span> spans;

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
        if (t.spans.size() < t.spans.capacity())
            t.spans.push_back ({ wallStart, wall });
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

/** Watches, while it lives, for the machine freezing: a thread of its own (on a core the
    rendering thread leaves it) reads the wall clock and its own processor time over and over.
    A virtual machine's host that stops the guest's processors stops this thread too, and the
    guest counts the lost time as the thread's own, so a gap in the wall clock with as much
    processor time beside it is the machine frozen; a thread only preempted gets no processor
    time meanwhile, and its gaps are left out. Each freeze of at least minimumSeconds is logged
    with its start and end on the clock BlockTimer times blocks with, so that a block the
    machine froze in can be told from a block the engine took long over. Only freezes that
    reach the watcher's core are seen: a host that stops the rendering thread's core alone
    leaves no trace here, and a guest without processor counters cannot tell that stop from
    work. The watcher runs at normal priority: it leaves the rendering thread's core alone. */
class FreezeWatch
{
public:
    static constexpr double minimumSeconds = 100.0e-6;

    struct Freeze
    {
        double start = 0.0, end = 0.0;
    };

    FreezeWatch();
    ~FreezeWatch();

    /** The freezes logged so far, oldest first. */
    std::vector<Freeze> getFreezes() const;

    /** The worst block of the row that no logged freeze overlaps (0 when every block was hit
        or no span was kept), and how many blocks one did overlap. */
    double worstClearBlock (const Timing& t, int& frozenBlocks) const;

private:
    void watch();

    static constexpr int capacity = 4096; // the VMs seen logged up to about 100 a goal run
    std::array<Freeze, capacity> log {};
    std::atomic<int> logged { 0 };
    std::atomic<bool> stopping { false };
    std::thread watcher;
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
