/*
 * Gathers the machine's load during a soak and prints the whole run's findings at its end.
 * sampleLoad adds one sample per call to the SoakRun, and also the thread names by which the
 * report later tells who held a mutex. printSoakReport goes through the block records after the
 * warm-up for the totals, then joins them with what the lock watch and the stack catcher recorded.
 * It collects the frame addresses of both before it resolves names, so that describeFrames runs
 * once, and then folds equal stacks into groups for printing.
 */
#include "bench/plugin/SoakReport.h"

#include "bench/plugin/AudioThreadLockWatch.h"
#include "bench/plugin/AudioThreadStackCatcher.h"
#include "bench/plugin/FrameNames.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>

namespace
{
// Blocks that start within this time are left out of the block statistics and the held-mutex
// figures; at 48 kHz and 512 frames that is the first 1875 blocks.
constexpr double warmUpSeconds = 20.0;

// Takes its own copy of the values because nth_element reorders them. The index is p times the
// count, capped at the last element: of 1000 values, 0.99 picks index 990 of the sorted order, and
// 1.0 would pick 999.
double percentile (std::vector<float> values, double p)
{
    if (values.empty ())
        return 0.0;
    const auto k =
        (size_t)std::min<double> ((double)values.size () - 1, p * (double)values.size ());
    std::nth_element (values.begin (), values.begin () + (long)k, values.end ());
    return values[k];
}

/** The last action before the block, with how long before it came. */
std::string lastActionBefore (const SoakRun& run, double at)
{
    // Relies on the actions being in time order, as the last match wins. The 10 ms of slack also
    // admits an action logged just after the block's nominal start, which then shows as a negative
    // time: 4 ms after gives "-4 ms before". The dash stays when no action came early enough.
    std::string before = "-";
    for (const auto& [when, what] : run.actions)
        if (when <= at + 0.01)
            before =
                what + " " + std::to_string ((int)std::round (1000.0 * (at - when))) + " ms before";
    return before;
}

/** Each distinct stack once, at its first appearance, with how often it came and the longest
    of its waits (when given). */
struct StackGroup
{
    // The text is the group's key, so whatever is written into it, such as the holder's name, also
    // separates groups.
    std::string text;
    int count = 0;
    double firstAt = 0.0;
    // Microseconds; zero means that no wait was given, and printGroups then leaves the figure out.
    float longest = 0.0f;
};

void printGroups (const std::vector<StackGroup>& groups, const char* what)
{
    for (const auto& g : groups)
        std::printf (
            "    %s at %.2f s (%d time%s%s):\n%s", what, g.firstAt, g.count, g.count > 1 ? "s" : "",
            g.longest > 0.0f ? (", longest " + std::to_string ((int)g.longest) + " us").c_str ()
                             : "",
            g.text.c_str ());
}

// A linear search is enough for a report made after the run. Groups keep the order of first
// appearance, and firstAt stays that of the first stack because a repeat changes only the count
// and the longest wait.
void addToGroups (std::vector<StackGroup>& groups, const std::string& text, double at, float waited)
{
    for (auto& g : groups)
        if (g.text == text)
        {
            ++g.count;
            g.longest = std::max (g.longest, waited);
            return;
        }
    groups.push_back ({text, 1, at, waited});
}
} // namespace

void SoakRun::sampleLoad ()
{
    // The first number in the file is the 1-minute average.
    std::ifstream loadavg ("/proc/loadavg");
    double one = 0.0;
    if (loadavg >> one)
        loads.push_back (one);
    // The kernel's count of threads ready to run follows the 14 characters of "procs_running ".
    std::ifstream stat ("/proc/stat");
    std::string line;
    while (std::getline (stat, line))
        if (line.rfind ("procs_running ", 0) == 0)
            runnable.push_back (std::atoi (line.c_str () + 14));
    // Names are added to the map at each call and not removed, so a thread that has ended by the
    // time of the report can still be named if a sample saw it. A thread may also end between the
    // listing and the read; the failed getline then skips it.
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream comm (task.path () / "comm");
        std::string name;
        if (std::getline (comm, name))
            threadNames[std::atoi (task.path ().filename ().c_str ())] = name;
    }
}

void printSoakReport (const SoakRun& run)
{
    const long numBlocks = (long)run.records.size ();
    const double blockSeconds = run.blockFrames / run.hostRate;
    // A run shorter than the warm-up counts no blocks at all; the minimum keeps the index within
    // the records, and the figures below must cope with empty vectors.
    const long firstCounted = std::min (numBlocks, (long)(warmUpSeconds / blockSeconds));
    // In microseconds, like the recorded times: 512 frames at 48 kHz give about 10667.
    const double deadline = 1.0e6 * blockSeconds;
    std::vector<float> wall, cpu;
    long switched = 0, switchedInStateLoad = 0, withHeldMutex = 0, faulted = 0, overDeadline = 0;
    long automated = 0, points = 0, minor = 0, major = 0;
    double longestWait = 0.0;
    std::vector<long> slowest;
    for (long b = firstCounted; b < numBlocks; ++b)
    {
        const auto& r = run.records[(size_t)b];
        wall.push_back (r.wallMicros);
        cpu.push_back (r.cpuMicros);
        if (r.voluntarySwitches > 0)
        {
            ++switched;
            switchedInStateLoad += r.duringStateLoad ? 1 : 0;
            // Wall minus processor time is all the time the thread was off the processor in the
            // block, so it is an upper bound for the wait itself: a block of 900 us that used 300
            // us counts as 600 us.
            longestWait = std::max (longestWait, (double)(r.wallMicros - r.cpuMicros));
        }
        withHeldMutex += r.heldMutexes > 0 ? 1 : 0;
        faulted += r.minorFaults + r.majorFaults > 0 ? 1 : 0;
        minor += r.minorFaults;
        major += r.majorFaults;
        overDeadline += r.wallMicros > deadline ? 1 : 0;
        automated += r.automationPoints > 0 ? 1 : 0;
        points += r.automationPoints;
        slowest.push_back (b);
    }
    const auto shown = std::min<size_t> (8, slowest.size ());
    // Sorts indices rather than records, so each slow block keeps its position in the run, from
    // which printBlock works out its time. Only the first eight need to be in order.
    std::partial_sort (
        slowest.begin (), slowest.begin () + (long)shown, slowest.end (),
        [&run] (long a, long b)
        { return run.records[(size_t)a].wallMicros > run.records[(size_t)b].wallMicros; });
    slowest.resize (shown);

    std::printf ("Audio-thread soak of %s\n", run.pluginPath.c_str ());
    std::printf (
        "  %.1f minutes of audio at %.0f Hz, %d-frame blocks (deadline %.0f us), audio thread %s\n",
        run.minutes, run.hostRate, run.blockFrames, deadline,
        run.realTime ? "SCHED_FIFO 70" : "at normal priority (SCHED_FIFO refused)");
    std::printf ("  %d note events, %d tempo changes, %d state edits, %ld value reads; %ld blocks "
                 "late to start by "
                 "more than 8 periods\n",
                 run.noteEvents, run.tempoChanges, run.stateEdits, run.valueReads, run.lateBlocks);
    std::printf ("  blocks counted after %.0f s of warm-up: %zu, with automation: %ld (%ld points, "
                 "%ld ramps, %ld jumps "
                 "in the whole run)\n",
                 warmUpSeconds, wall.size (), automated, points, run.rampsStarted, run.jumps);
    std::printf ("  block wall time: median %.0f us, 99th %.0f us, 99.9th %.0f us, max %.0f us; "
                 "over the deadline: %ld\n",
                 percentile (wall, 0.5), percentile (wall, 0.99), percentile (wall, 0.999),
                 wall.empty () ? 0.0 : *std::max_element (wall.begin (), wall.end ()),
                 overDeadline);
    std::printf ("  block processor time: median %.0f us, 99th %.0f us, max %.0f us\n",
                 percentile (cpu, 0.5), percentile (cpu, 0.99),
                 cpu.empty () ? 0.0 : *std::max_element (cpu.begin (), cpu.end ()));
    std::printf ("  blocks in which the audio thread waited (a voluntary switch): %ld (%ld during "
                 "a state load); "
                 "longest wait (wall minus processor time) %.0f us\n",
                 switched, switchedInStateLoad, longestWait);

    // The mutexes the audio thread found held, after the warm-up.
    std::vector<void*> addresses;
    // The count is read once and used again for the stacks below, so both loops go over the same
    // entries.
    const int recorded = AudioThreadLockWatch::getNumRecorded ();
    float longestHeld = 0.0f;
    for (int i = 0; i < recorded; ++i)
    {
        const auto& w = AudioThreadLockWatch::getRecorded (i);
        if (w.block < firstCounted)
            continue;
        longestHeld = std::max (longestHeld, w.micros);
        // Frames of the waiting thread and of the holder go into one list with the caught stacks,
        // because each describeFrames call starts addr2line anew for every object file.
        for (int f = 0; f < w.numFrames; ++f)
            addresses.push_back (w.frames[f]);
        for (int f = 0; f < w.numHolderFrames; ++f)
            addresses.push_back (w.holderFrames[f]);
    }
    std::printf ("  blocks in which the audio thread found a mutex held by another thread: %ld; "
                 "longest wait for one "
                 "%.0f us (of %ld mutex locks the audio thread asked for in all blocks)\n",
                 withHeldMutex, longestHeld, AudioThreadLockWatch::getLocksInBlocks ());
    std::printf ("  page faults after the warm-up: %ld minor, %ld major, in %ld blocks\n", minor,
                 major, faulted);

    // Without a sample there is no minimum or maximum to dereference, so the line is left out. The
    // runnable counts are checked separately, as they come from another file and may be missing on
    // their own.
    if (!run.loads.empty ())
    {
        const auto [lo, hi] = std::minmax_element (run.loads.begin (), run.loads.end ());
        const double mean =
            std::accumulate (run.loads.begin (), run.loads.end (), 0.0) / (double)run.loads.size ();
        const double runnableMean =
            run.runnable.empty ()
                ? 0.0
                : std::accumulate (run.runnable.begin (), run.runnable.end (), 0.0) /
                      (double)run.runnable.size ();
        const int runnableMax =
            run.runnable.empty () ? 0
                                  : *std::max_element (run.runnable.begin (), run.runnable.end ());
        std::printf ("  machine: %ld processors; 1-minute load average %.1f to %.1f (mean %.1f); "
                     "threads ready to run "
                     "%.1f on average, at most %d\n",
                     sysconf (_SC_NPROCESSORS_ONLN), *lo, *hi, mean, runnableMean, runnableMax);
    }

    auto printBlock = [&run, blockSeconds] (long b)
    {
        const auto& r = run.records[(size_t)b];
        // The block's place in the audio stream, not a measured clock time: block 1875 at 512
        // frames and 48 kHz is at 20.00 s. It is compared with the times of the actions to find
        // the last one.
        const double at = b * blockSeconds;
        std::printf ("    %7.2f s: %8.0f / %6.0f us, %d, %d+%d, %d, %s; last action: %s\n", at,
                     r.wallMicros, r.cpuMicros, r.voluntarySwitches, r.minorFaults, r.majorFaults,
                     r.heldMutexes, r.duringStateLoad ? "yes" : "no",
                     lastActionBefore (run, at).c_str ());
    };
    std::printf ("  slowest blocks (s into the run: wall / processor us, switches, faults, held "
                 "mutexes, state load):\n");
    for (long b : slowest)
        printBlock (b);
    // Every block that waited or found a mutex held (the first 40), to tell the waits apart:
    // a switch without a held mutex slept elsewhere (a page fault waiting for the kernel's
    // lock on the address space, a page read).
    std::printf ("  blocks that waited or found a mutex held (the same columns):\n");
    int listed = 0;
    // Goes in order of time, unlike the list above, and stops at 40 lines however many blocks
    // qualify.
    for (long b = firstCounted; b < numBlocks && listed < 40; ++b)
    {
        const auto& r = run.records[(size_t)b];
        if (r.voluntarySwitches > 0 || r.heldMutexes > 0)
        {
            printBlock (b);
            ++listed;
        }
    }

    const int stacks = AudioThreadStackCatcher::getNumStacks ();
    constexpr int shownFrames = 22; // the two innermost are the signal handler's
    for (int s = 0; s < stacks; ++s)
    {
        const auto& stack = AudioThreadStackCatcher::getStack (s);
        for (int f = 2; f < stack.count && f < shownFrames; ++f)
            addresses.push_back (stack.frames[f]);
    }
    const auto names = describeFrames (addresses);

    std::vector<StackGroup> held;
    for (int i = 0; i < recorded; ++i)
    {
        const auto& w = AudioThreadLockWatch::getRecorded (i);
        // The same filter as in the collecting loop, so that every entry printed here had its
        // frames resolved.
        if (w.block < firstCounted)
            continue;
        // On Linux the main thread's id equals the process id, which is why getpid identifies it.
        // Other holders are named from the samples taken during the run, with "?" for a thread
        // that no sample saw.
        const auto name = run.threadNames.find (w.holder);
        const std::string who =
            w.holder == 0 ? "an unknown thread (it let go just then)"
            : w.holder == (int)getpid ()
                ? "the host's main thread"
                : "thread " + std::to_string (w.holder) + " \"" +
                      (name != run.threadNames.end () ? name->second : std::string ("?")) + "\"";
        auto text =
            describeStack (w.frames, w.numFrames, 1, 20, names, "      ") + "      held by " + who;
        // The holder's stack becomes part of the key: the same wait behind two different holders,
        // or behind one holder at two places, makes two groups.
        text += w.numHolderFrames > 0
                    ? ", which was at:\n" + describeStack (w.holderFrames, w.numHolderFrames, 2, 20,
                                                           names, "        ")
                    : "\n";
        addToGroups (held, text, w.block * blockSeconds, w.micros);
    }
    std::printf ("  stacks of the audio thread finding a mutex held: %d distinct\n",
                 (int)held.size ());
    printGroups (held, "held");

    std::vector<StackGroup> asleep, running;
    for (int s = 0; s < stacks; ++s)
    {
        const auto& stack = AudioThreadStackCatcher::getStack (s);
        auto text = describeStack (stack.frames, stack.count, 2, shownFrames, names, "      ");
        if (stack.asleep)
        {
            // The kernel's frames, a line each ("[<0>] function+offset/size"), indented.
            std::istringstream kernel (stack.kernelStack);
            std::string line, kernelText;
            for (int n = 0; n < 8 && std::getline (kernel, line); ++n)
                kernelText += "        kernel: " + line + "\n";
            // The kernel's frames go on top because they are the innermost: the thread entered the
            // kernel from the first user frame below them. At most eight are kept.
            text = kernelText + text;
        }
        // No wait is known for these stacks, hence the zero. Each stack goes into exactly one of
        // the two lists, whether or not its block lies in the warm-up.
        addToGroups (stack.asleep ? asleep : running, text, stack.block * blockSeconds, 0.0f);
    }
    // Adds up the repeats, not the groups: two groups seen 3 times and once make 4 stacks asleep.
    // The rest of the stacks are therefore the ones caught running.
    int numAsleep = 0;
    for (const auto& g : asleep)
        numAsleep += g.count;
    std::printf ("  stacks of the audio thread caught asleep in a block: %d (%d distinct); caught "
                 "running past "
                 "%.1f ms: %d\n",
                 numAsleep, (int)asleep.size (), AudioThreadStackCatcher::watchAfterMs,
                 stacks - numAsleep);
    printGroups (asleep, "asleep");
    printGroups (running, "running");
}
