// Whether the audio thread ever waits: the built VST3 in a host of our own for a long run at
// 48 kHz with 256-frame blocks, its audio thread at real-time priority (SCHED_FIFO when the
// user may set it) and paced by the wall clock as a sound card paces it. The audio thread calls
// the plug-in's IAudioProcessor::process itself, as a DAW's engine does: every block carries
// automation ramps of eight parameters with five points each (and now and then a jump) in its
// IParameterChanges, the notes of 24 loops in its IEventList and the transport's tempo, which
// the message thread changes; the message thread also edits the state (pitch, formant, stretch
// type, a sample swapped for another), asks for it, and reads parameter values as a DAW's
// window does.
//
// Every block is measured on the audio thread: wall time, processor time, voluntary context
// switches (getrusage RUSAGE_THREAD: the thread went to sleep, on a lock or on a page it had
// to read) and page faults; every time the audio thread finds a mutex held by another thread
// (AudioThreadLockWatch) is counted with its stack; the stacks of long blocks are caught
// (AudioThreadStackCatcher). The machine's load is sampled every 5 s.
//
//   bench_audio_wait [minutes of audio, default 3] [a Sonivo.vst3 bundle, default this build's]
//
// Not a test: nothing here asserts. The figures to read: the block-time percentiles against the
// 5.33 ms deadline, the blocks with a voluntary switch or a held mutex after the warm-up, the
// longest wait, the stacks, and how busy the machine was.

#include "bench/plugin/AudioThreadLockWatch.h"
#include "bench/plugin/AudioThreadStackCatcher.h"
#include "bench/plugin/AutomationLanes.h"
#include "bench/plugin/HostedBenchSupport.h"
#include "bench/plugin/SoakReport.h"
#include "bench/plugin/Vst3BlockDriver.h"
#include "tests/plugin/HostedPlayerState.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <pthread.h>
#include <sched.h>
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
constexpr int perLoop = 9; // host parameters per loop: Begin, Length, Volume ... Finetuning

using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now () - start).count ();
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
    const auto file =
        folder.getChildFile ("Loop_" + juce::String (bpm) + "_" + juce::String (index) + ".wav");
    writeChordLoop (file, bpm, 98.0 * std::pow (2.0, (index % 19) / 12.0));
    return file;
}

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

    template <typename Use> void drain (Use&& use)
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

/** The parameters the lanes move: all nine of every played loop, each within a range that
    keeps the loop sounding (a switch flips between its ends). */
std::vector<AutomationLanes::Target> automatedParameters (juce::AudioPluginInstance& plugin)
{
    struct Range
    {
        double lo, hi;
    };
    // Begin, Length, Volume, Pan, Cutoff, Resonance, Reverse, Resampling, Finetuning.
    const Range ranges[perLoop] = {{0.0, 0.5}, {0.25, 1.0}, {0.3, 0.9}, {0.2, 0.8}, {0.3, 1.0},
                                   {0.0, 0.5}, {0.0, 1.0},  {0.4, 0.6}, {0.3, 0.7}};
    std::vector<AutomationLanes::Target> targets;
    const auto& parameters = plugin.getParameters ();
    for (int i = 0; i < playedLoops * perLoop && i < parameters.size (); ++i)
    {
        // The framework's hosting gives a VST3 parameter its VST3 id as its parameter id.
        auto* p = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[i]);
        if (p == nullptr)
            continue;
        const auto& r = ranges[i % perLoop];
        targets.push_back ({(Steinberg::Vst::ParamID)p->getParameterID ().getLargeIntValue (),
                            i % perLoop == 6, r.lo, r.hi, (double)p->getValue ()});
    }
    return targets;
}
} // namespace

int main (int argc, char** argv)
{
    const double minutes = argc > 1 ? std::max (0.5, std::atof (argv[1])) : 3.0;
    const juce::String bundle = argc > 2 ? juce::String (argv[2]) : juce::String ();
    AudioThreadLockWatch::initialise ();
    AudioThreadStackCatcher::install ();
    const auto home = useTemporaryHome ("sonivo-audio-wait");

    {
        juce::ScopedJuceInitialiser_GUI juce;
        juce::MessageManager::getInstance ()->setCurrentThreadAsMessageThread ();
        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats ();
        const auto type = bundle.isEmpty ()
                              ? findBuiltVst3OrSay (formats, SONIVO_BENCH_VST3_BINARY_DIR)
                              : findVst3BundleOrSay (formats, bundle);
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
        const auto state = sonivo::test::editHostedPlayerState (
            blob,
            [&files] (juce::XmlElement& xml)
            {
                sonivo::test::setSavedEngineValue (xml, "master.masterBpm", "120");
                for (int i = 0; i < playedLoops; ++i)
                    sonivo::test::setSavedEngineValue (xml, "loop" + juce::String (i) + ".fileName",
                                                       files[i].getFullPathName ());
            });
        plugin->setStateInformation (state.getData (), (int)state.getSize ());
        plugin->prepareToPlay (hostRate, blockFrames);
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (500);

        Vst3BlockDriver driver (*plugin, hostRate, blockFrames);
        if (!driver.isReady ())
        {
            std::printf ("the plug-in's audio processor cannot be reached\n");
            return 1;
        }
        AutomationLanes lanes (automatedParameters (*plugin), blockFrames, hostRate, 20261218);

        const long numBlocks = (long)(minutes * 60.0 * hostRate / blockFrames);
        SoakRun run;
        run.minutes = minutes;
        run.blockFrames = blockFrames;
        run.hostRate = hostRate;
        run.records.resize ((size_t)numBlocks);
        NoteRing notes;
        std::atomic<double> bpm{120.0};
        std::atomic<bool> stateLoading{false}, finished{false};
        std::atomic<pid_t> audioTid{0};
        std::atomic<bool> realTime{false};
        std::atomic<long> lateBlocks{0};
        const auto start = Clock::now ();

        std::thread audio (
            [&]
            {
                audioTid = (pid_t)syscall (SYS_gettid);
                sched_param param{};
                param.sched_priority = 70;
                realTime = pthread_setschedparam (pthread_self (), SCHED_FIFO, &param) == 0;
                AudioThreadLockWatch::markCurrentThreadAsAudio ();
                std::mt19937 offsets (7);
                std::array<std::pair<int, int>, 64> blockNotes{}; // frame, signed note
                double ppq = 0.0;
                const auto period = std::chrono::duration_cast<Clock::duration> (
                    std::chrono::duration<double> (blockFrames / hostRate));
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
                    // The notes at frames of their own, in frame order, as an event list has them.
                    size_t count = 0;
                    notes.drain (
                        [&] (int note, bool on)
                        {
                            if (count < blockNotes.size ())
                                blockNotes[count++] = {(int)(offsets () % (unsigned)blockFrames),
                                                       on ? note : -note};
                        });
                    std::sort (blockNotes.begin (), blockNotes.begin () + (long)count);
                    for (size_t i = 0; i < count; ++i)
                        driver.addNote (blockNotes[i].first, std::abs (blockNotes[i].second),
                                        blockNotes[i].second > 0, 110.0f / 127.0f);
                    const int points = lanes.addBlock (driver);
                    const double tempo = bpm.load ();

                    rusage before{}, after{};
                    getrusage (RUSAGE_THREAD, &before);
                    const double cpu = threadCpuMicros ();
                    const long waitsBefore = AudioThreadLockWatch::getWaitsInBlocks ();
                    const auto wallStart = Clock::now ();
                    AudioThreadStackCatcher::blockStarted (b);
                    AudioThreadLockWatch::setBlock (b);
                    driver.process (true, tempo, ppq, (juce::int64)b * blockFrames);
                    AudioThreadLockWatch::setBlock (-1);
                    AudioThreadStackCatcher::blockEnded ();
                    const auto wall =
                        std::chrono::duration<double, std::micro> (Clock::now () - wallStart)
                            .count ();
                    auto& r = run.records[(size_t)b];
                    r.cpuMicros = (float)(threadCpuMicros () - cpu);
                    getrusage (RUSAGE_THREAD, &after);
                    r.wallMicros = (float)wall;
                    r.voluntarySwitches = (int)(after.ru_nvcsw - before.ru_nvcsw);
                    r.minorFaults = (int)(after.ru_minflt - before.ru_minflt);
                    r.majorFaults = (int)(after.ru_majflt - before.ru_majflt);
                    r.heldMutexes = (int)(AudioThreadLockWatch::getWaitsInBlocks () - waitsBefore);
                    r.automationPoints = points;
                    r.duringStateLoad = stateLoading.load ();
                    ppq += blockFrames / hostRate * tempo / 60.0;
                }
                finished = true;
            });
        while (audioTid.load () == 0)
            std::this_thread::yield ();
        AudioThreadStackCatcher::start (audio.native_handle (), audioTid.load ());

        // The message thread: notes, tempo changes, state edits and reads on a schedule drawn
        // from a fixed seed, so that every run meets the same moments.
        std::mt19937 random (20261217);
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        bool noteOn[playedLoops] = {};
        for (int i = 0; i < playedLoops; i += 2)
            noteOn[i] = notes.push (firstNote + i, true);
        double nextNote = 1.0, nextTempo = 20.0, nextStateEdit = 9.0, nextRead = 0.05,
               nextLoad = 0.0;
        auto& parameters = plugin->getParameters ();
        const char* stretchTypes[] = {"Pro V3", "Efficient V3", "Pitch Speed",
                                      "Pro",    "Efficient",    "Transient"};
        while (!finished.load ())
        {
            juce::MessageManager::getInstance ()->runDispatchLoopUntil (5);
            const double now = secondsSince (start);
            if (now >= nextLoad)
            {
                run.sampleLoad ();
                nextLoad = now + 5.0;
            }
            if (now >= nextNote)
            {
                const int loop = (int)(unit (random) * playedLoops) % playedLoops;
                if (notes.push (firstNote + loop, !noteOn[loop]))
                {
                    noteOn[loop] = !noteOn[loop];
                    ++run.noteEvents;
                    run.actions.emplace_back (
                        now, (noteOn[loop] ? "note on, loop " : "note off, loop ") +
                                 std::to_string (loop));
                }
                nextNote = now + 0.6 + 1.4 * unit (random);
            }
            if (now >= nextTempo)
            {
                bpm = 80.0 + std::round (unit (random) * 80.0);
                ++run.tempoChanges;
                run.actions.emplace_back (now, "tempo " + std::to_string ((int)bpm.load ()));
                nextTempo = now + 15.0 + 20.0 * unit (random);
            }
            if (now >= nextRead && !parameters.isEmpty ())
            {
                // A DAW's window shows the automated values and their text.
                float sum = 0.0f;
                for (int i = 0; i < playedLoops * perLoop && i < parameters.size (); i += 17)
                    sum += parameters[i]->getValue ();
                run.readText =
                    parameters[(int)(unit (random) * playedLoops * perLoop) % parameters.size ()]
                        ->getCurrentValueAsText ();
                run.readSum += sum;
                ++run.valueReads;
                nextRead = now + 0.05;
            }
            if (now >= nextStateEdit)
            {
                const int loop = (int)(unit (random) * playedLoops) % playedLoops;
                const auto prefix = "loop" + juce::String (loop) + ".";
                const int kind = (int)(unit (random) * 4) % 4;
                const double draw = unit (random);
                juce::MemoryBlock current;
                plugin->getStateInformation (current);
                const auto edited = sonivo::test::editHostedPlayerState (
                    current,
                    [&] (juce::XmlElement& xml)
                    {
                        using sonivo::test::setSavedEngineValue;
                        if (kind == 0)
                            setSavedEngineValue (
                                xml, prefix + "pitchSemitones.xyMode",
                                juce::String ((int)std::round (-12.0 + 24.0 * draw)));
                        else if (kind == 1)
                            setSavedEngineValue (xml, prefix + "formantFactor.xyMode",
                                                 juce::String (0.7 + 0.7 * draw, 3));
                        else if (kind == 2)
                            setSavedEngineValue (xml, prefix + "timeStretchType",
                                                 stretchTypes[(int)(draw * 6) % 6]);
                        else
                            setSavedEngineValue (
                                xml, prefix + "fileName",
                                files[playedLoops + (int)(draw * spareFiles) % spareFiles]
                                    .getFullPathName ());
                    });
                if (!edited.isEmpty ())
                {
                    stateLoading = true;
                    plugin->setStateInformation (edited.getData (), (int)edited.getSize ());
                    stateLoading = false;
                    ++run.stateEdits;
                    const char* kinds[] = {"pitch", "formant", "stretch type", "sample swap"};
                    run.actions.emplace_back (now, std::string ("state load: ") + kinds[kind] +
                                                       " of loop " + std::to_string (loop));
                }
                nextStateEdit = now + 6.0 + 14.0 * unit (random);
            }
        }
        audio.join ();
        AudioThreadStackCatcher::stop ();
        plugin->releaseResources ();

        run.realTime = realTime.load ();
        run.lateBlocks = lateBlocks.load ();
        run.rampsStarted = lanes.getRampsStarted ();
        run.jumps = lanes.getJumps ();
        run.pluginPath = type.fileOrIdentifier.toStdString ();
        printSoakReport (run);
        plugin = nullptr;
    }
    std::filesystem::remove_all (home);
    return 0;
}
