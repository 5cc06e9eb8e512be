// Whether the audio thread ever waits: the built VST3 in a host of our own for a long run at
// 48 kHz with 256-frame blocks, its audio thread at real-time priority (SCHED_FIFO when the
// user may set it) and paced by the wall clock as a sound card paces it, while the message
// thread plays 24 loops from MIDI notes, changes the host's tempo, moves automated parameters
// and loads edited states (pitch, formant, stretch type, a sample swapped for another).
//
// Every block is measured on the audio thread: wall time, processor time, voluntary context
// switches (getrusage RUSAGE_THREAD: the thread went to sleep, on a lock or on a page it had
// to read) and page faults. A watchdog thread looks at the audio thread whenever a block has
// run for more than 1.5 ms; when the kernel shows it sleeping, it sends it a signal whose
// handler records the stack of the waiting call, printed with the figures at the end. A block
// still running after 1 ms has its stack caught once too, to show what the longest blocks do.
//
//   bench_audio_wait [minutes of audio, default 3]
//
// Not a test: nothing here asserts. The figures to read: the block-time percentiles against the
// 5.33 ms deadline, the number of blocks with a voluntary switch after the warm-up, the
// longest of them, and the stacks caught.

#include "bench/plugin/HostedBenchSupport.h"
#include "tests/plugin/HostedPlayerState.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double hostRate = 48000.0;
constexpr int blockFrames = 256;
constexpr int playedLoops = 24;
constexpr int spareFiles = 12;
constexpr int firstNote = 36;
constexpr double warmUpSeconds = 20.0;
constexpr double watchAfterMs = 1.5;
constexpr double longBlockMs = 1.0; // a block still running by then is caught running once

using Clock = std::chrono::steady_clock;

double millisSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now () - start).count ();
}

double threadCpuMicros ()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return 1.0e6 * (double)t.tv_sec + 1.0e-3 * (double)t.tv_nsec;
}

/** A loop file at its own tempo, its chord's root set by its index. */
juce::File writeLoopFile (const juce::File& folder, int index, int bpm)
{
    const auto file = folder.getChildFile ("Loop_" + juce::String (bpm) + "_" + juce::String (index) + ".wav");
    writeChordLoop (file, bpm, 98.0 * std::pow (2.0, (index % 19) / 12.0));
    return file;
}

/** The host's transport: playing, at a tempo the message thread may change. */
class SoakTransport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition () const override
    {
        PositionInfo info;
        info.setBpm (bpm.load ());
        info.setIsPlaying (true);
        info.setTimeInSamples (samples);
        info.setPpqPosition (ppq);
        info.setTimeSignature (TimeSignature{4, 4});
        return info;
    }

    void advance (int frames)
    {
        samples += frames;
        ppq += frames / hostRate * bpm.load () / 60.0;
    }

    std::atomic<double> bpm{120.0};
    juce::int64 samples = 0;
    double ppq = 0.0;
};

/** Notes from the message thread to the audio thread: one writer, one reader, no lock. */
class NoteRing
{
public:
    bool push (int note, bool on)
    {
        const auto w = write.load (std::memory_order_relaxed);
        if (w - read.load (std::memory_order_acquire) >= cells.size ())
            return false;
        cells[w % cells.size ()] = on ? note : -note;
        write.store (w + 1, std::memory_order_release);
        return true;
    }

    template <typename Use>
    void drain (Use&& use)
    {
        auto r = read.load (std::memory_order_relaxed);
        const auto w = write.load (std::memory_order_acquire);
        for (; r != w; ++r)
        {
            const int cell = cells[r % cells.size ()];
            use (std::abs (cell), cell > 0);
        }
        read.store (r, std::memory_order_release);
    }

private:
    std::array<int, 256> cells{};
    std::atomic<size_t> write{0}, read{0};
};

struct BlockRecord
{
    float wallMicros = 0.0f;
    float cpuMicros = 0.0f;
    int voluntarySwitches = 0;
    int minorFaults = 0;
    int majorFaults = 0;
    bool duringStateLoad = false;
};

// Stacks caught by the signal handler on the audio thread.
constexpr int maxStacks = 64;
constexpr int maxFrames = 48;
struct CaughtStack
{
    void* frames[maxFrames];
    int count = 0;
    long block = 0;
    bool asleep = false; // else caught running, in a block past the long-block mark
};
std::atomic<bool> signalledAsleep{false};
CaughtStack caughtStacks[maxStacks];
std::atomic<int> numCaughtStacks{0};
std::atomic<long> currentBlock{-1};

std::atomic<double> blockStartMs{-1.0}; // -1 between blocks

void catchStack (int)
{
    if (blockStartMs.load () < 0.0)
        return; // the block ended before the signal came: the thread sleeps until the next one
    const int slot = numCaughtStacks.load ();
    if (slot >= maxStacks)
        return;
    caughtStacks[slot].count = backtrace (caughtStacks[slot].frames, maxFrames);
    caughtStacks[slot].block = currentBlock.load ();
    caughtStacks[slot].asleep = signalledAsleep.load ();
    numCaughtStacks.store (slot + 1);
}

/** The scheduling state letter of a thread of this process ('R' running, 'S' sleeping, 'D' in
    uninterruptible wait such as a page being read), read without allocating. */
char threadState (pid_t tid)
{
    char path[64];
    std::snprintf (path, sizeof (path), "/proc/self/task/%d/stat", (int)tid);
    FILE* f = std::fopen (path, "r");
    if (f == nullptr)
        return '?';
    char text[512] = {};
    const size_t n = std::fread (text, 1, sizeof (text) - 1, f);
    std::fclose (f);
    const char* close = std::strrchr (text, ')');
    return n > 0 && close != nullptr && close[1] == ' ' ? close[2] : '?';
}

/** Function, file and line of every address, found by one addr2line run per object file
    (each run reads the object's debug information once). */
std::map<void*, std::string> describeFrames (const std::vector<void*>& addresses)
{
    std::map<void*, std::string> names;
    std::map<std::string, std::vector<std::pair<void*, uintptr_t>>> byObject;
    for (auto* address : addresses)
    {
        if (names.count (address) > 0)
            continue;
        Dl_info info{};
        if (dladdr (address, &info) == 0 || info.dli_fname == nullptr)
        {
            names[address] = "??";
            continue;
        }
        names[address] = std::string (info.dli_sname != nullptr ? info.dli_sname : "??") + " in " +
                         std::filesystem::path (info.dli_fname).filename ().string ();
        // One byte back: the return address may already belong to the next line.
        byObject[info.dli_fname].emplace_back (address, (uintptr_t)address - (uintptr_t)info.dli_fbase - 1);
    }
    for (const auto& [object, entries] : byObject)
    {
        std::string command = "addr2line -C -f -e '" + object + "'";
        char hex[32];
        for (const auto& entry : entries)
        {
            std::snprintf (hex, sizeof (hex), " 0x%lx", (unsigned long)entry.second);
            command += hex;
        }
        FILE* pipe = popen ((command + " 2>/dev/null").c_str (), "r");
        if (pipe == nullptr)
            continue;
        char function[2048], place[1024];
        for (const auto& entry : entries)
        {
            if (std::fgets (function, sizeof (function), pipe) == nullptr || std::fgets (place, sizeof (place), pipe) == nullptr)
                break;
            function[std::strcspn (function, "\n")] = 0;
            place[std::strcspn (place, "\n")] = 0;
            if (std::strcmp (function, "??") != 0)
                names[entry.first] = std::string (function) + " " + place;
        }
        pclose (pipe);
    }
    return names;
}

double percentile (std::vector<float> values, double p)
{
    if (values.empty ())
        return 0.0;
    const auto k = (size_t)std::min<double> ((double)values.size () - 1, p * (double)values.size ());
    std::nth_element (values.begin (), values.begin () + (long)k, values.end ());
    return values[k];
}
} // namespace

int main (int argc, char** argv)
{
    const double minutes = argc > 1 ? std::max (0.5, std::atof (argv[1])) : 3.0;
    const auto home = useTemporaryHome ("sonivo-audio-wait");

    // backtrace loads its unwinder on first use: not inside the signal handler.
    void* warm[4];
    backtrace (warm, 4);
    struct sigaction action{};
    action.sa_handler = catchStack;
    action.sa_flags = SA_RESTART;
    sigaction (SIGUSR2, &action, nullptr);

    {
        juce::ScopedJuceInitialiser_GUI juce;
        juce::MessageManager::getInstance ()->setCurrentThreadAsMessageThread ();
        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats ();
        const auto type = findBuiltVst3OrSay (formats, SONIVO_BENCH_VST3_BINARY_DIR);
        if (type.name.isEmpty ())
            return 1;

        const auto folder = juce::File (home.string ()).getChildFile ("loops");
        folder.createDirectory ();
        const int tempos[] = {90, 100, 110, 120, 128, 140};
        juce::Array<juce::File> files;
        for (int i = 0; i < playedLoops + spareFiles; ++i)
            files.add (writeLoopFile (folder, i, tempos[i % 6]));

        juce::String error;
        auto plugin = formats.createPluginInstance (type, hostRate, blockFrames, error);
        if (plugin == nullptr)
        {
            std::printf ("cannot load the plug-in: %s\n", error.toRawUTF8 ());
            return 1;
        }
        juce::MemoryBlock blob;
        plugin->getStateInformation (blob);
        const auto state = sonivo::test::editHostedPlayerState (blob, [&files] (juce::XmlElement& xml) {
            sonivo::test::setSavedEngineValue (xml, "master.masterBpm", "120");
            for (int i = 0; i < playedLoops; ++i)
                sonivo::test::setSavedEngineValue (xml, "loop" + juce::String (i) + ".fileName", files[i].getFullPathName ());
        });
        plugin->setStateInformation (state.getData (), (int)state.getSize ());
        SoakTransport transport;
        plugin->setPlayHead (&transport);
        plugin->prepareToPlay (hostRate, blockFrames);
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (500);

        const long numBlocks = (long)(minutes * 60.0 * hostRate / blockFrames);
        std::vector<BlockRecord> records ((size_t)numBlocks);
        NoteRing notes;
        std::atomic<bool> stateLoading{false}, finished{false};
        std::atomic<pid_t> audioTid{0};
        std::atomic<bool> realTime{false};
        std::atomic<long> lateBlocks{0};
        const auto start = Clock::now ();

        std::thread audio ([&] {
            audioTid = (pid_t)syscall (SYS_gettid);
            sched_param param{};
            param.sched_priority = 70;
            realTime = pthread_setschedparam (pthread_self (), SCHED_FIFO, &param) == 0;
            juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels (), blockFrames);
            juce::MidiBuffer midi;
            midi.ensureSize (4096);
            const auto period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockFrames / hostRate));
            auto next = Clock::now ();
            for (long b = 0; b < numBlocks; ++b)
            {
                next += period;
                std::this_thread::sleep_until (next);
                if (Clock::now () - next > 8 * period)
                {
                    ++lateBlocks;
                    next = Clock::now ();
                }
                midi.clear ();
                notes.drain ([&midi] (int note, bool on) {
                    midi.addEvent (on ? juce::MidiMessage::noteOn (1, note, (juce::uint8)110)
                                      : juce::MidiMessage::noteOff (1, note),
                                   0);
                });
                buffer.clear ();
                rusage before{}, after{};
                getrusage (RUSAGE_THREAD, &before);
                const double cpu = threadCpuMicros ();
                const auto wallStart = Clock::now ();
                currentBlock = b;
                blockStartMs = millisSince (start);
                plugin->processBlock (buffer, midi);
                blockStartMs = -1.0;
                const auto wall = std::chrono::duration<double, std::micro> (Clock::now () - wallStart).count ();
                auto& r = records[(size_t)b];
                r.cpuMicros = (float)(threadCpuMicros () - cpu);
                getrusage (RUSAGE_THREAD, &after);
                r.wallMicros = (float)wall;
                r.voluntarySwitches = (int)(after.ru_nvcsw - before.ru_nvcsw);
                r.minorFaults = (int)(after.ru_minflt - before.ru_minflt);
                r.majorFaults = (int)(after.ru_majflt - before.ru_majflt);
                r.duringStateLoad = stateLoading.load ();
                transport.advance (blockFrames);
            }
            finished = true;
        });

        std::thread watchdog ([&] {
            // Above the audio thread, so that it looks on time however busy the machine is.
            sched_param watchParam{};
            watchParam.sched_priority = 75;
            pthread_setschedparam (pthread_self (), SCHED_FIFO, &watchParam);
            long signalledAsleepIn = -1, signalledRunningIn = -1;
            while (!finished.load ())
            {
                std::this_thread::sleep_for (std::chrono::microseconds (250));
                const double began = blockStartMs.load ();
                const long block = currentBlock.load ();
                const double running = millisSince (start) - began;
                if (began < 0.0 || running < watchAfterMs)
                    continue;
                const char s = threadState (audioTid.load ());
                const bool asleep = s == 'S' || s == 'D';
                if (asleep ? block == signalledAsleepIn : (block == signalledRunningIn || running < longBlockMs))
                    continue;
                if (currentBlock.load () != block || blockStartMs.load () != began)
                    continue;
                (asleep ? signalledAsleepIn : signalledRunningIn) = block;
                signalledAsleep = asleep;
                pthread_kill (audio.native_handle (), SIGUSR2);
            }
        });

        // The message thread: notes, tempo changes, automation and state edits on a schedule
        // drawn from a fixed seed, so that every run meets the same moments.
        std::mt19937 random (20261217);
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        bool noteOn[playedLoops] = {};
        for (int i = 0; i < playedLoops; i += 2)
            noteOn[i] = notes.push (firstNote + i, true);
        double nextNote = 1.0, nextTempo = 20.0, nextAutomation = 5.0, nextStateEdit = 9.0;
        int noteEvents = 0, tempoChanges = 0, automationMoves = 0, stateEdits = 0;
        std::vector<std::pair<double, std::string>> actions; // seconds into the run, what
        actions.reserve (20000);
        auto& parameters = plugin->getParameters ();
        const char* stretchTypes[] = {"Pro V3", "Efficient V3", "Pitch Speed", "Pro", "Efficient", "Transient"};
        while (!finished.load ())
        {
            juce::MessageManager::getInstance ()->runDispatchLoopUntil (5);
            const double now = millisSince (start) / 1000.0;
            if (now >= nextNote)
            {
                const int loop = (int)(unit (random) * playedLoops) % playedLoops;
                if (notes.push (firstNote + loop, !noteOn[loop]))
                {
                    noteOn[loop] = !noteOn[loop];
                    ++noteEvents;
                    actions.emplace_back (now, (noteOn[loop] ? "note on, loop " : "note off, loop ") + std::to_string (loop));
                }
                nextNote = now + 0.6 + 1.4 * unit (random);
            }
            if (now >= nextTempo)
            {
                transport.bpm = 80.0 + std::round (unit (random) * 80.0);
                ++tempoChanges;
                actions.emplace_back (now, "tempo " + std::to_string ((int)transport.bpm.load ()));
                nextTempo = now + 15.0 + 20.0 * unit (random);
            }
            if (now >= nextAutomation && !parameters.isEmpty ())
            {
                const int perLoop = parameters.size () / 72;
                auto* p = parameters[(int)(unit (random) * perLoop * playedLoops) % parameters.size ()];
                p->setValueNotifyingHost ((float)unit (random));
                ++automationMoves;
                actions.emplace_back (now, "automation of " + p->getName (64).toStdString ());
                nextAutomation = now + 3.0 + 8.0 * unit (random);
            }
            if (now >= nextStateEdit)
            {
                const int loop = (int)(unit (random) * playedLoops) % playedLoops;
                const auto prefix = "loop" + juce::String (loop) + ".";
                const int kind = (int)(unit (random) * 4) % 4;
                const double draw = unit (random);
                juce::MemoryBlock current;
                plugin->getStateInformation (current);
                const auto edited = sonivo::test::editHostedPlayerState (current, [&] (juce::XmlElement& xml) {
                    using sonivo::test::setSavedEngineValue;
                    if (kind == 0)
                        setSavedEngineValue (xml, prefix + "pitchSemitones.xyMode", juce::String ((int)std::round (-12.0 + 24.0 * draw)));
                    else if (kind == 1)
                        setSavedEngineValue (xml, prefix + "formantFactor.xyMode", juce::String (0.7 + 0.7 * draw, 3));
                    else if (kind == 2)
                        setSavedEngineValue (xml, prefix + "timeStretchType", stretchTypes[(int)(draw * 6) % 6]);
                    else
                        setSavedEngineValue (xml, prefix + "fileName",
                                             files[playedLoops + (int)(draw * spareFiles) % spareFiles].getFullPathName ());
                });
                if (!edited.isEmpty ())
                {
                    stateLoading = true;
                    plugin->setStateInformation (edited.getData (), (int)edited.getSize ());
                    stateLoading = false;
                    ++stateEdits;
                    const char* kinds[] = {"pitch", "formant", "stretch type", "sample swap"};
                    actions.emplace_back (now, std::string ("state load: ") + kinds[kind] + " of loop " + std::to_string (loop));
                }
                nextStateEdit = now + 6.0 + 14.0 * unit (random);
            }
        }
        audio.join ();
        watchdog.join ();
        plugin->releaseResources ();

        // The figures, after the warm-up (the first samples prepared, the pages first touched).
        const long firstCounted = std::min (numBlocks, (long)(warmUpSeconds * hostRate / blockFrames));
        std::vector<float> wall, cpu;
        long waited = 0, waitedInStateLoad = 0, faulted = 0, overDeadline = 0;
        long minor = 0, major = 0;
        double longestWait = 0.0;
        const double deadline = 1.0e6 * blockFrames / hostRate;
        std::vector<long> slowest;
        for (long b = firstCounted; b < numBlocks; ++b)
        {
            const auto& r = records[(size_t)b];
            wall.push_back (r.wallMicros);
            cpu.push_back (r.cpuMicros);
            if (r.voluntarySwitches > 0)
            {
                ++waited;
                waitedInStateLoad += r.duringStateLoad ? 1 : 0;
                longestWait = std::max (longestWait, (double)(r.wallMicros - r.cpuMicros));
            }
            if (r.minorFaults + r.majorFaults > 0)
                ++faulted;
            minor += r.minorFaults;
            major += r.majorFaults;
            if (r.wallMicros > deadline)
                ++overDeadline;
            slowest.push_back (b);
        }
        std::partial_sort (slowest.begin (), slowest.begin () + std::min<long> (8, (long)slowest.size ()), slowest.end (),
                           [&records] (long a, long b) { return records[(size_t)a].wallMicros > records[(size_t)b].wallMicros; });
        slowest.resize (std::min<size_t> (8, slowest.size ()));

        std::printf ("Audio-thread soak: %.1f minutes of audio at 48 kHz, %d-frame blocks (deadline %.0f us), "
                     "audio thread %s\n",
                     minutes, blockFrames, deadline, realTime.load () ? "SCHED_FIFO 70" : "at normal priority (SCHED_FIFO refused)");
        std::printf ("  %d note events, %d tempo changes, %d automation moves, %d state edits; %ld blocks late "
                     "to start by more than 8 periods\n",
                     noteEvents, tempoChanges, automationMoves, stateEdits, lateBlocks.load ());
        std::printf ("  blocks counted after %.0f s of warm-up: %zu\n", warmUpSeconds, wall.size ());
        std::printf ("  block wall time: median %.0f us, 99th %.0f us, 99.9th %.0f us, max %.0f us; over the deadline: %ld\n",
                     percentile (wall, 0.5), percentile (wall, 0.99), percentile (wall, 0.999),
                     wall.empty () ? 0.0 : *std::max_element (wall.begin (), wall.end ()), overDeadline);
        std::printf ("  block processor time: median %.0f us, 99th %.0f us, max %.0f us\n", percentile (cpu, 0.5),
                     percentile (cpu, 0.99), cpu.empty () ? 0.0 : *std::max_element (cpu.begin (), cpu.end ()));
        std::printf ("  blocks in which the audio thread waited (a voluntary switch): %ld (%ld during a state load); "
                     "longest wait (wall minus processor time) %.0f us\n",
                     waited, waitedInStateLoad, longestWait);
        std::printf ("  page faults after the warm-up: %ld minor, %ld major, in %ld blocks\n", minor, major, faulted);
        std::printf ("  slowest blocks (s into the run: wall / processor us, switches, faults, state load):\n");
        for (long b : slowest)
        {
            const auto& r = records[(size_t)b];
            const double at = b * blockFrames / hostRate;
            std::string before = "-";
            for (const auto& [when, what] : actions)
                if (when <= at + 0.01)
                    before = what + " " + std::to_string ((int)std::round (1000.0 * (at - when))) + " ms before";
            std::printf ("    %7.2f s: %8.0f / %6.0f us, %d, %d+%d, %s; last action: %s\n", at, r.wallMicros, r.cpuMicros,
                         r.voluntarySwitches, r.minorFaults, r.majorFaults, r.duringStateLoad ? "yes" : "no",
                         before.c_str ());
        }
        const int stacks = numCaughtStacks.load ();
        int asleepStacks = 0;
        for (int k = 0; k < stacks; ++k)
            asleepStacks += caughtStacks[k].asleep ? 1 : 0;
        std::printf ("  stacks of the audio thread caught asleep in a block: %d; caught running %.0f ms into a block: %d\n",
                     asleepStacks, longBlockMs, stacks - asleepStacks);
        constexpr int shownFrames = 22; // the two innermost are the signal handler's
        std::vector<void*> addresses;
        for (int s = 0; s < stacks; ++s)
            for (int f = 2; f < caughtStacks[s].count && f < shownFrames; ++f)
                addresses.push_back (caughtStacks[s].frames[f]);
        const auto names = describeFrames (addresses);
        // Each distinct stack once, at its first catch, with the number of times it was caught.
        std::vector<std::string> texts ((size_t)stacks);
        std::map<std::string, int> seen;
        for (int s = 0; s < stacks; ++s)
        {
            for (int f = 2; f < caughtStacks[s].count && f < shownFrames; ++f)
                texts[(size_t)s] += "      " + names.at (caughtStacks[s].frames[f]) + "\n";
            ++seen[texts[(size_t)s]];
        }
        for (int s = 0; s < stacks; ++s)
        {
            auto& count = seen[texts[(size_t)s]];
            if (count == 0)
                continue; // printed at its first catch
            std::printf ("    %s at %.2f s (caught %d time%s):\n%s", caughtStacks[s].asleep ? "asleep" : "running",
                         caughtStacks[s].block * blockFrames / hostRate, count, count > 1 ? "s" : "", texts[(size_t)s].c_str ());
            count = 0;
        }
        plugin = nullptr;
    }
    std::filesystem::remove_all (home);
    return 0;
}
