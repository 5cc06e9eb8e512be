// The engine as a host runs it: 72 loops, each playing a generated two-bar stereo sample
// (120 bpm, 4 s) from memory through its chain with a "12dB" low-pass, no Intonix, summed by
// the mixer into their output buses and pulled through the master chain and the output
// converter block by block on a rendering thread of its own while the main thread runs the
// message loop, as in a host (a block rendered on the message thread would post its change
// reports through the message queue instead of the lock-free route the audio thread takes,
// and time system calls no host's audio thread makes). The rendering thread has a real-time
// priority when the process may give it one, as a host's audio thread has (the engine's loop
// workers take it over). Each row is timed block by block on the wall clock, which is what a
// deadline sees when workers render loops on other cores, and printed as multiples of real
// time, µs per block against the block's deadline, the worst block (also on the rendering
// thread's own clock), the allocations made while rendering (must be 0) and the page faults
// the process took meanwhile (memory first written while rendering; should be 0).
//
// The peer does the same audio work with plain JUCE sources on one thread (BenchEngine.h).
//
// The goal rows ("goals"): five runs, each with new engines, of the peer and the 128-frame
// steady row, the note-on for every loop at 128 frames, and every block at 64 and 32 frames
// (10 s each: every slice boundary and loop begin of the loops in step included), each with
// the peer at the same block size beside it; each run's worst blocks and their medians. The
// engine's steady rows also give the worst of the blocks that cross the loops' slice
// boundaries or loop begin, and of the others: those do a steady block's work, so a worst block
// there far above the mean is a stall of the machine, as the peer's row shows too.
// Last in each run, the peer and the engine at 32 frames paced as a host calls them, one block
// every 726 µs with the thread asleep in between (the other rows render in bursts of 5 ms): what
// a user's host meets when other work evicts the engine's memory between callbacks, and the
// machine's stalls over as long a time for the peer as for the engine. Meanwhile a watching
// thread on the other core logs the machine's freezes that reach it (FreezeWatch): every row
// also gives its worst block clear of them, and how many of its blocks one hit.
//
// Notes inside blocks ("notes"): every block some loops switch on or off at frames spread over
// the block, which is rendered in pieces split at those frames as the processor does, against
// the same notes applied at the block's start (what notes cost before they took effect at their
// own frame): the cost of splitting.
//
// It also prints the sample pipeline rows (PipelineRows.h), the construction time of a whole
// engine including the dispatcher's first parameter list (hosts build plug-ins while
// scanning) and the heap taken per loop. Not a test: nothing here asserts.

#include "bench/BenchClocks.h"
#include "bench/engine/BenchEngine.h"
#include "bench/engine/PipelineRows.h"
#include "controllable/lib/ParameterTypeInstances.h"
#include "engine/settings/ProcessorCores.h"
#include "engine/settings/SonivoSettings.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace engineBench;

namespace
{
void printConstruction()
{
    std::printf ("\nConstruction of an engine with 72 loops and the dispatcher's first list:\n");
    for (int run = 0; run < 3; ++run)
    {
        const std::size_t heapBefore = heapInUse();
        const double start = benchClock::wallMillis();
        SonivoEngine::Ptr engine (new SonivoEngine (nullptr));
        const int parameters = engine->getControllable()->getParameters().size();
        const double elapsed = benchClock::wallMillis() - start;
        const std::size_t built = heapInUse() - heapBefore;
        const double prepareStart = benchClock::wallMillis();
        engine->getAudioSource()->prepareToPlay (128, internalRate);
        const double prepareTime = benchClock::wallMillis() - prepareStart;
        const std::size_t prepared = heapInUse() - heapBefore;
        std::printf ("  run %d: %7.1f ms (goal < 300 ms), %d parameters by path; heap per loop "
                     "%.0f KiB built, %.0f KiB prepared for 128-frame blocks (the sample "
                     "itself not counted: %.0f KiB for two bars); first prepare %.0f ms\n",
                     run + 1, elapsed, parameters, built / 1024.0 / numLoops,
                     prepared / 1024.0 / numLoops, 2.0 * twoBars * sizeof (float) / 1024.0, prepareTime);
        engine->getAudioSource()->releaseResources();
    }
}

void printSetting()
{
    std::printf ("72 playing loops, 12 dB low-pass each, no Intonix; %d cores available; "
                 "rendering threads %s\n\n",
                 ProcessorCores::getAvailable(),
                 renderingThreadsAreRealtime() ? "real-time (SCHED_FIFO 70)" : "not real-time (no privilege)");
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

double largest (const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element (values.begin(), values.end());
}

/** Part of a goal row's line: the label, each run's value and their median against the
    deadline. */
void printRuns (const char* label, const std::vector<double>& values, double deadline)
{
    std::printf ("    %-36s", label);
    for (double w : values)
        std::printf (" %7.1f", w);
    const double m = median (values);
    std::printf ("  median %7.1f us = %5.1f%%", m, 100.0 * m / deadline);
}

/** Each goal row runs times times on new engines: every run's worst block, and the median. */
void printGoals (int runs)
{
    struct Goal
    {
        Goal (const char* n, double share) : name (n), deadlineShare (share) {}
        const char* name;
        double deadlineShare; // of the block's deadline; 0: no goal of its own
        std::vector<double> worst, mean, atBoundary, elsewhere, typicalBoundary, clear;
        std::vector<int> frozenBlocks;
        double deadline = 0.0;
    };
    Goal goals[] = {
        { "peer: plain JUCE sources, 128 frames", 0.0 },
        { "engine, 128 frames, every block", 0.0 },
        { "note-on for every loop at once, 128 frames", 0.35 },
        { "peer: plain JUCE sources, 64 frames", 0.0 },
        { "engine, 64 frames, every block", 0.5 },
        { "peer: plain JUCE sources, 32 frames", 0.0 },
        { "engine, 32 frames, every block", 1.0 },
        { "peer, paced as a host, 32 frames", 0.0 },
        { "engine, paced as a host, 32 frames", 0.0 },
    };
    // Logs the machine's freezes while the rows run (FreezeWatch), so that each row's worst
    // block can be set beside its worst block clear of them.
    const FreezeWatch watch;
    const auto record = [&watch] (Goal& goal, const Timing& t, int block)
    {
        goal.deadline = 1.0e6 * block / internalRate;
        goal.worst.push_back (1.0e6 * t.worst);
        int frozen = 0;
        goal.clear.push_back (1.0e6 * watch.worstClearBlock (t, frozen));
        goal.frozenBlocks.push_back (frozen);
        goal.mean.push_back (1.0e6 * t.total / t.blocks);
        if (! t.steadyBlocks.empty())
        {
            const auto boundary = t.steadyWalls (true);
            goal.atBoundary.push_back (1.0e6 * largest (boundary));
            goal.elsewhere.push_back (1.0e6 * largest (t.steadyWalls (false)));
            goal.typicalBoundary.push_back (1.0e6 * median (boundary));
        }
    };
    std::vector<std::pair<double, double>> runTimes; // each run's start and end, wall clock
    for (int run = 0; run < runs; ++run)
    {
        runTimes.emplace_back (BlockTimer::wallSeconds(), 0.0);
        record (goals[0], runPeer (128, secondsPerRow), 128);
        {
            BenchEngine e (false, internalRate, 128);
            record (goals[1], e.run (secondsPerRow), 128);
            record (goals[2], e.runNoteOns (40), 128);
        }
        // Each small block size has the peer beside it: a VM or a busy machine stalls a
        // thread now and then, and a stall longer than a 32-frame deadline shows in the
        // peer's worst block as much as in the engine's.
        for (int block : { 64, 32 })
        {
            const int row = block == 64 ? 3 : 5;
            record (goals[row], runPeer (block, secondsPerRow), block);
            BenchEngine e (false, internalRate, block);
            record (goals[row + 1], e.run (secondsPerRow), block);
        }
        // As a host calls: a 32-frame block every 726 us, the thread asleep in between, so
        // that every block may find its memory evicted by whatever ran meanwhile. The peer
        // here is exposed to the machine's stalls for as long as the engine.
        const BlockTimer::HostPacing hostPacing (32 / internalRate);
        record (goals[7], runPeer (32, secondsPerRow), 32);
        BenchEngine e (false, internalRate, 32);
        record (goals[8], e.run (secondsPerRow), 32);
        runTimes.back().second = BlockTimer::wallSeconds();
    }
    std::printf ("Worst block of each of %d runs (wall clock), and the median:\n", runs);
    for (auto& goal : goals)
    {
        std::printf ("  %-44s", goal.name);
        for (double w : goal.worst)
            std::printf (" %7.1f", w);
        const double m = median (goal.worst);
        std::printf ("  median %7.1f us = %5.1f%% of %4.0f us", m, 100.0 * m / goal.deadline, goal.deadline);
        if (goal.deadlineShare > 0.0)
            std::printf (" (goal <= %.0f%%)", 100.0 * goal.deadlineShare);
        std::printf ("; mean block %.1f us\n", median (goal.mean));
        // The same row without the blocks a freeze seen on the other core overlapped: the line
        // above may hold a freeze no code can shorten (this one still holds the freezes of
        // the rendering core alone).
        printRuns ("clear of freezes the other core saw:", goal.clear, goal.deadline);
        std::printf ("; blocks a freeze hit:");
        for (int n : goal.frozenBlocks)
            std::printf (" %d", n);
        std::printf ("\n");
        if (! goal.atBoundary.empty())
        {
            // Split: the blocks where all loops cross a slice boundary or their loop begin
            // together, and the steady ones, where a worst block far above the mean is the
            // machine's stall (as in the peer's row).
            printRuns ("at slice boundaries and loop begins:", goal.atBoundary, goal.deadline);
            std::printf ("\n");
            printRuns ("elsewhere:", goal.elsewhere, goal.deadline);
            std::printf ("\n");
            // What a boundary block costs when no stall hits it: each run's median one.
            printRuns ("median boundary block of each run:", goal.typicalBoundary, goal.deadline);
            std::printf ("\n");
        }
    }
    const auto freezes = watch.getFreezes();
    const double shortestDeadline = goals[6].deadline * 1.0e-6; // the 32-frame rows'
    std::printf ("Machine freezes seen on the other core (a watching thread's clock stood still for "
                 "%.0f us or more while its processor time ran on), per run: count, over %.0f us, "
                 "longest:\n ",
                 1.0e6 * FreezeWatch::minimumSeconds, 1.0e6 * shortestDeadline);
    for (const auto& [start, end] : runTimes)
    {
        int count = 0, overDeadline = 0;
        double longest = 0.0;
        for (const auto& f : freezes)
            if (f.start >= start && f.start < end)
            {
                ++count;
                overDeadline += f.end - f.start > shortestDeadline ? 1 : 0;
                longest = std::max (longest, f.end - f.start);
            }
        std::printf ("  %d, %d, %.1f us;", count, overDeadline, 1.0e6 * longest);
    }
    std::printf ("\n");
}

/** One engine at 128 frames rendered in passes of 2 s of audio, each right after a peer pass
    of the same length: when the engine's mean block changes from pass to pass while the peer's
    stays put, the slow spells belong to what the machine does to a larger working set, not to
    where one engine's memory happened to land (new engines in new runs cannot tell the two
    apart). */
void printPasses (int passes)
{
    constexpr double seconds = 2.0;
    BenchEngine e (false, internalRate, 128);
    std::vector<double> ratios;
    for (int pass = 1; pass <= passes; ++pass)
    {
        const Timing peer = runPeer (128, seconds);
        const Timing t = e.run (seconds);
        const double peerMean = peer.total / peer.blocks, engineMean = t.total / t.blocks;
        ratios.push_back (engineMean / peerMean);
        std::printf ("  pass %2d: peer's mean block %6.1f us, engine's %6.1f us, %.2fx the peer's\n", pass,
                     1.0e6 * peerMean, 1.0e6 * engineMean, ratios.back());
        std::fflush (stdout);
    }
    std::sort (ratios.begin(), ratios.end());
    std::printf ("one engine over %d passes: %.2fx to %.2fx the peer's mean block, median %.2fx\n", passes,
                 ratios.front(), ratios.back(), median (ratios));
}

/** Three steady runs at one block size, each with the peer beside it: the median boundary
    block and the median other block, and the slowest blocks with their thread time and where
    in the loops they fall (a boundary block lies at a slice offset just under sliceFrames or
    at 0). Tells the engine's own slow blocks from the machine's stalls. */
void printSlowestBlocks (int block)
{
    for (int run = 0; run < 3; ++run)
    {
        const Timing peer = runPeer (block, secondsPerRow);
        BenchEngine e (false, internalRate, block);
        const Timing t = e.run (secondsPerRow);
        const auto boundary = t.steadyWalls (true);
        const auto afterRest = t.wallsAfterRest();
        std::printf ("run %d, %d frames: peer's worst block %.0f us; engine's mean block %.1f us, "
                     "median block at slice boundaries and loop begins %.1f us (of %zu), "
                     "median other block %.1f us, of those the first after a rest %.1f us (of %zu)\n",
                     run + 1, block, 1.0e6 * peer.worst, 1.0e6 * t.total / t.blocks,
                     1.0e6 * median (boundary), boundary.size(),
                     1.0e6 * median (t.steadyWalls (false)), 1.0e6 * median (afterRest),
                     afterRest.size());
        auto slowest = t.steadyBlocks;
        const auto count = std::min<std::ptrdiff_t> (8, (std::ptrdiff_t) slowest.size());
        const auto shown = slowest.begin() + count;
        std::partial_sort (slowest.begin(), shown, slowest.end(),
                           [] (const Timing::Block& a, const Timing::Block& b)
                           { return a.wall > b.wall; });
        for (auto it = slowest.begin(); it != shown; ++it)
            std::printf ("  %7.1f us (thread %7.1f us) at frame %lld: slice offset %lld, "
                         "loop offset %lld%s\n",
                         1.0e6 * it->wall, 1.0e6 * it->cpu, it->frame, it->frame % sliceFrames,
                         it->frame % twoBars, it->afterRest ? ", first after a rest" : "");
    }
}

/** Standard error as a pipe with a reader that keeps up, as a terminal or a host's log
    collector, for as long as it lives; counts the lines that came through. */
class StderrReader
{
public:
    StderrReader()
    {
        int ends[2] = { -1, -1 };
        if (pipe (ends) != 0)
            return;
        std::fflush (stderr);
        saved = dup (2);
        dup2 (ends[1], 2);
        close (ends[1]);
        readEnd = ends[0];
        reader = std::thread ([this]
        {
            char chunk[4096];
            for (ssize_t n; (n = read (readEnd, chunk, sizeof (chunk))) > 0;)
                lines += std::count (chunk, chunk + n, '\n');
        });
    }
    ~StderrReader()
    {
        if (saved < 0)
            return;
        std::fflush (stderr);
        dup2 (saved, 2); // the write end closes with it, and the reader sees the end
        close (saved);
        reader.join();
        close (readEnd);
    }
    StderrReader (const StderrReader&) = delete;
    StderrReader& operator= (const StderrReader&) = delete;

    long long linesRead() const { return lines.load(); }

private:
    int saved = -1, readEnd = -1;
    std::atomic<long long> lines { 0 };
    std::thread reader;
};

/** Every change FIFO empty and every overrun line written (the message thread caught up). */
bool changeReportsCaughtUp()
{
    for (auto* type : tvnControllableLib::processWideParameterTypes())
        if (type->getNumQueuedChanges() > 0 || type->getNumOwedOverrunLines() > 0)
            return false;
    return true;
}

/** The engine's blocks while the message thread stalls, so that its change FIFOs fill within
    the first second and every change report after that overruns them, against the same engine
    with the message thread running; standard error is a pipe with a reader that keeps up. */
void printStalledMessageThread (int block)
{
    constexpr double stalledSeconds = 4.0;
    for (int run = 0; run < 3; ++run)
    {
        BenchEngine e (false, internalRate, block);
        const Timing running = e.run (stalledSeconds);
        Timing stalled;
        long long linesDuring = 0, linesAfter = 0;
        {
            StderrReader stderrReader;
            stalled = e.runWithMessageThreadStalled (stalledSeconds);
            linesDuring = stderrReader.linesRead();
            pumpUntil (changeReportsCaughtUp);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            linesAfter = stderrReader.linesRead() - linesDuring;
        }
        std::printf ("run %d, %d frames: message thread running: mean block %.1f us, worst %.1f us; "
                     "stalled: mean block %.1f us, worst %.1f us (%.0f%% of %.0f us); overrun lines "
                     "written while rendering %lld, after the message thread ran again %lld\n",
                     run + 1, block, 1.0e6 * running.total / running.blocks, 1.0e6 * running.worst,
                     1.0e6 * stalled.total / stalled.blocks, 1.0e6 * stalled.worst,
                     100.0 * stalled.worst / (block / internalRate), 1.0e6 * block / internalRate,
                     linesDuring, linesAfter);
    }
}

/** Notes inside blocks, split at their frames, against the same notes at the block start in
    the same run: the cost of the split. */
void printNotesInBlocks (double seconds = secondsPerRow / 2)
{
    const struct
    {
        double rate;
        int block, notes;
    } rows[] = { { internalRate, 128, 2 }, { internalRate, 512, 8 }, { 48000.0, 512, 8 } };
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
        std::snprintf (name, sizeof (name), "notes at the block start, %.1f kHz, %d frames, %d a block",
                       r.rate / 1000.0, r.block, r.notes);
        printRow (name, atStart, r.rate, nullptr);
        std::snprintf (name, sizeof (name), "notes at their own frames, %.1f kHz, %d frames, %d a block",
                       r.rate / 1000.0, r.block, r.notes);
        printRow (name, inside, r.rate, &atStart, "the time at the block start");
    }
}

void printBlockRows()
{
    const Timing peer = runPeer (128, secondsPerRow);
    printSetting();
    printRow ("peer: plain JUCE sources, 128 frames", peer, internalRate, nullptr);
    {
        BenchEngine e (false, internalRate, 128);
        printRow ("engine, 44.1 kHz host, 128 frames", e.run (secondsPerRow), internalRate, &peer);
    }
    {
        BenchEngine e (false, 48000.0, 128);
        printRow ("engine, 48 kHz host, 128 frames", e.run (secondsPerRow), 48000.0, nullptr);
    }
    {
        BenchEngine e (true, internalRate, 128);
        printRow ("engine, master stretching 100->125 bpm", e.run (secondsPerRow), internalRate, nullptr);
    }
    for (int block : { 32, 64, 512, 4096 })
    {
        BenchEngine e (false, internalRate, block);
        const auto name = "engine, 44.1 kHz host, " + std::to_string (block) + " frames";
        printRow (name.c_str(), e.run (secondsPerRow), internalRate, nullptr);
    }
    for (int block : { 128, 512 })
    {
        BenchEngine e (false, internalRate, block);
        const auto name = "note-on for every loop at once, " + std::to_string (block) + " frames";
        printRow (name.c_str(), e.runNoteOns (40), internalRate, nullptr);
    }
    std::printf ("  (goals: the note-on at 128 frames within 35%% of the deadline; every block at "
                 "64 frames within 50%%, at 32 frames within 100%%; \"goals\" takes the median "
                 "of five runs)\n");
    printNotesInBlocks();
}
} // namespace

int main (int argc, char** argv)
{
    // "pipeline" runs the sample pipeline rows only; "blocks" only the peer, the steady and
    // the note-on rows at 128 frames (quick comparisons, profiling); "noteons" only the
    // 128-frame note-on row, on an engine that has played nothing before, as in the full run;
    // "notes" only the rows with notes inside blocks; "steady [seconds]" the steady 44.1 kHz
    // 128 and 512 and 48 kHz 128-frame rows and the notes rows, that long each (to count
    // instructions under callgrind); "goals [runs]" the goal rows, five runs (or runs); "slowest
    // [block size]" where a steady row's slowest blocks fall, and "paced [block size]" the same
    // with every block paced as a host calls it; "passes [n]" one engine's mean block in n
    // passes (12), each beside the peer's; "stalled [block size]" the blocks while the
    // message thread stalls and the change reports overrun; "construction" only the construction
    // rows; "renderings [n]" one loop's offline rendering n times; "callgrind [block size]"
    // the blocks BenchEngine::profileWithCallgrind names, for valgrind --tool=callgrind
    // --collect-atstart=no.
    const std::string mode = argc > 1 ? argv[1] : "";
    const int count = argc > 2 ? std::atoi (argv[2]) : 0;
    // Keep the settings file and the render cache out of the user's folders.
    const auto home = std::filesystem::temp_directory_path() / ("sonivo-bench-" + std::to_string (getpid()));
    std::filesystem::create_directories (home);
    setenv ("HOME", home.c_str(), 1);
    const auto pipelineFolder = juce::File (home.string()).getChildFile ("pipeline");

    {
        juce::ScopedJuceInitialiser_GUI juce;
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

        if (mode == "callgrind")
        {
            BenchEngine e (false, internalRate, count > 0 ? count : 128);
            e.profileWithCallgrind();
        }
        else if (mode == "renderings")
        {
            printRenderings (pipelineFolder, count > 0 ? count : 5);
        }
        else if (mode == "construction")
        {
            printConstruction();
        }
        else if (mode == "noteons")
        {
            BenchEngine e (false, internalRate, 128);
            printRow ("note-on for every loop at once, 128 frames", e.runNoteOns (40), internalRate, nullptr);
        }
        else if (mode == "notes")
        {
            printNotesInBlocks();
        }
        else if (mode == "steady")
        {
            // Short rows for counting instructions under callgrind, where time is no measure.
            const double seconds = argc > 2 ? std::atof (argv[2]) : secondsPerRow;
            for (const auto& [rate, block] : { std::pair (internalRate, 128), std::pair (internalRate, 512),
                                               std::pair (48000.0, 128) })
            {
                BenchEngine e (false, rate, block);
                char name[64];
                std::snprintf (name, sizeof (name), "engine, %.1f kHz host, %d frames", rate / 1000.0, block);
                printRow (name, e.run (seconds), rate, nullptr);
            }
            printNotesInBlocks (seconds);
        }
        else if (mode == "pipeline")
        {
            printPipeline (pipelineFolder);
        }
        else if (mode == "goals")
        {
            printGoals (count > 0 ? count : 5);
            printSetting();
        }
        else if (mode == "stalled")
        {
            printStalledMessageThread (count > 0 ? count : 32);
        }
        else if (mode == "slowest")
        {
            printSlowestBlocks (count > 0 ? count : 32);
        }
        else if (mode == "passes")
        {
            printPasses (count > 0 ? count : 12);
            printSetting();
        }
        else if (mode == "paced")
        {
            const int block = count > 0 ? count : 32;
            const BlockTimer::HostPacing hostPacing (block / internalRate);
            printSlowestBlocks (block);
        }
        else if (mode == "blocks")
        {
            const Timing peer = runPeer (128, secondsPerRow);
            printRow ("peer: plain JUCE sources, 128 frames", peer, internalRate, nullptr);
            BenchEngine e (false, internalRate, 128);
            printRow ("engine, 44.1 kHz host, 128 frames", e.run (secondsPerRow), internalRate, &peer);
            printRow ("note-on for every loop at once, 128 frames", e.runNoteOns (40), internalRate, nullptr);
        }
        else
        {
            printBlockRows();
            printConstruction();
            printPipeline (pipelineFolder);
        }
        SonivoSettings::deleteInstance();
    }
    // Every mode ends here, so that no run leaves its temporary HOME behind.
    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return 0;
}
