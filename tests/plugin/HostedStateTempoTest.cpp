// A host that plays at its own tempo opens a project: the built plug-in gets, through its
// state, 22 loops (one-bar tone loops of 120 and 100 bpm with four balance slices, some
// transposed, and one-shots) saved with a master tempo of 120 bpm. The host's audio thread
// runs already or starts a little after the state came, and in some rows its tempo goes back
// and forth a few times before it stays, so that the host's tempo reaches the plug-in while
// the loops' samples are being prepared. Once the plug-in's preparation has come to rest,
// each loop is played from a note: from the first bar it is heard it must play at the host's
// tempo, its slices changing on the note's grid of the host's beats, the loop point
// included. Repeated at several host tempos, each time in a new instance.

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/plugin/HostTempoMap.h"
#include "tests/plugin/HostedPlayerState.h"
#include "tests/plugin/HostedPlugin.h"
#include "tests/plugin/PluginThreadsRest.h"
#include "tests/support/MessagePump.h"
#include "tests/support/WavFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using namespace sonivo::test;

constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int numLoops = 22;
constexpr double savedTempo = 120.0;
// Four slices over the bar; neighbours lean to opposite sides, the last to the other
// side than the first, so that each slice change (the loop point too) turns the balance over.
constexpr double sliceBalance[4] = {-0.8, 0.8, -0.8, 0.8};
// The balance moves to a new slice's value over 1200 frames at the loops' rate of 44.1 kHz:
// it is half-way that much after the slice starts.
constexpr double balanceHalfway = 600.0 / 44100.0 * rate;

enum class Kind
{
    loopOf120,
    loopOf100,
    oneShot
};

Kind kindOf (int loop)
{
    return loop % 3 == 0 ? Kind::loopOf120 : loop % 3 == 1 ? Kind::loopOf100 : Kind::oneShot;
}

/** The plug-in's process calls on a thread of their own, as a host's audio thread makes them:
    blocks at the host's pace while nothing is recorded; a note asked for is played from the
    next block on and the first output pair recorded (those blocks as fast as they come). */
class HostAudioThread
{
public:
    HostAudioThread (juce::AudioPluginInstance& p, PlayingTransport& t) : plugin (p), transport (t)
    {
    }
    void start ()
    {
        thread = std::thread ([this] { run (); });
    }
    ~HostAudioThread ()
    {
        stopping = true;
        if (thread.joinable ())
            thread.join ();
    }

    /** Plays the loop's note for hold frames and returns frames of the first output pair from
        the note on; pumps messages meanwhile. */
    juce::AudioBuffer<float> playNote (int loop, int hold, int frames)
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            note = {loop, hold, frames};
            recorded = false;
            asked = true;
        }
        EXPECT_TRUE (pumpMessagesUntil ([this] { return recorded.load (); }, 120000));
        const std::lock_guard<std::mutex> guard (mutex);
        return recording;
    }

private:
    struct Note
    {
        int loop = 0, hold = 0, frames = 0;
    };

    void run ()
    {
        juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels (), block);
        auto due = std::chrono::steady_clock::now ();
        const auto blockTime = std::chrono::microseconds ((long long)(block / rate * 1.0e6));
        bool playing = false;
        Note playingNote;
        int at = 0;
        while (!stopping.load ())
        {
            if (!playing)
            {
                const std::lock_guard<std::mutex> guard (mutex);
                if (asked)
                {
                    asked = false;
                    playing = true;
                    playingNote = note;
                    at = 0;
                    recording.setSize (2, note.frames);
                    recording.clear ();
                }
            }
            juce::MidiBuffer midi;
            if (playing && at == 0)
                midi.addEvent (
                    juce::MidiMessage::noteOn (1, 36 + playingNote.loop, (juce::uint8)127), 0);
            if (playing && playingNote.hold >= at && playingNote.hold < at + block)
                midi.addEvent (juce::MidiMessage::noteOff (1, 36 + playingNote.loop),
                               playingNote.hold - at);
            buffer.clear ();
            plugin.processBlock (buffer, midi);
            transport.samples += block;
            if (playing)
            {
                const std::lock_guard<std::mutex> guard (mutex);
                const int n = juce::jmin (block, playingNote.frames - at);
                for (int c = 0; c < 2; ++c)
                    recording.copyFrom (c, at, buffer, juce::jmin (c, buffer.getNumChannels () - 1),
                                        0, n);
                at += block;
                if (at >= playingNote.frames)
                {
                    playing = false;
                    recorded = true;
                }
                due = std::chrono::steady_clock::now ();
                continue;
            }
            due += blockTime;
            std::this_thread::sleep_until (due);
        }
    }

    juce::AudioPluginInstance& plugin;
    PlayingTransport& transport;
    std::mutex mutex;
    Note note;
    bool asked = false;
    juce::AudioBuffer<float> recording;
    std::atomic<bool> recorded{false}, stopping{false};
    std::thread thread;
};

/** Left against right of the 1-ms stretch of audio centred at frame: (L - R) / (L + R) of the
    two channels' levels, 0 in silence. */
double leaning (const juce::AudioBuffer<float>& audio, int centre)
{
    const int half = (int)(0.0005 * rate);
    const int from = juce::jmax (0, centre - half),
              to = juce::jmin (audio.getNumSamples (), centre + half);
    if (from >= to)
        return 0.0;
    const double left = audio.getRMSLevel (0, from, to - from),
                 right = audio.getRMSLevel (1, from, to - from);
    return left + right > 1.0e-4 ? (left - right) / (left + right) : 0.0;
}

/** The side a slice leans to as heard: a positive balance lowers the left channel. */
double sideOfSlice (int slice)
{
    return sliceBalance[slice % 4] > 0.0 ? -1.0 : 1.0;
}

/** Where the balance turns over from the side of slice k - 1 to that of slice k, searched
    within half a slice of where it is due; -1 when it does not. */
double findTurn (const juce::AudioBuffer<float>& audio, int k, double slice)
{
    const double due = k * slice + balanceHalfway;
    const int step = (int)(0.001 * rate);
    double previous = leaning (audio, (int)(due - slice / 2));
    for (int centre = (int)(due - slice / 2) + step; centre < (int)(due + slice / 2);
         centre += step)
    {
        const double now = leaning (audio, centre);
        if (previous * sideOfSlice (k - 1) > 0.0 && now * sideOfSlice (k) >= 0.0 && now != 0.0)
            return centre - step * now / (now - previous); // where the line between crosses 0
        previous = now;
    }
    return -1.0;
}
} // namespace

TEST (HostedStateTempo, LoopsFromAStateSavedAtAnotherTempoPlayAtTheHostsTempoFromTheirFirstBar)
{
    writeRealtimeStretchingSetting (false);
    const auto of120 = writeToneLoop ("Tone_120_p", 441.0, 88200, 0.35f).getFullPathName ();
    const auto of100 = writeToneLoop ("Tone_100_q", 441.0, 105840, 0.35f).getFullPathName ();
    juce::AudioBuffer<float> burst (2, 13230);
    juce::Random noise (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < burst.getNumSamples (); ++i)
            burst.setSample (c, i, 0.3f * (noise.nextFloat () * 2.0f - 1.0f));
    const auto hit = writeWavFile (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                       .getChildFile ("tone-loop")
                                       .getChildFile ("Hit_s_r.wav"),
                                   burst, 44100.0, 24)
                         .getFullPathName ();
    const auto editState = [&] (juce::XmlElement& s)
    {
        for (int loop = 0; loop < numLoops; ++loop)
        {
            const auto prefix = "loop" + juce::String (loop) + ".";
            const auto kind = kindOf (loop);
            setSavedEngineValue (s, prefix + "fileName",
                                 kind == Kind::loopOf120   ? of120
                                 : kind == Kind::loopOf100 ? of100
                                                           : hit);
            setSavedEngineValue (s, prefix + "envelopeRelease", "0");
            // As a player saves a loop: with the tempo its file's name gives (none for a
            // one-shot).
            setSavedEngineValue (s, prefix + "sourceBpm",
                                 kind == Kind::loopOf120   ? "120"
                                 : kind == Kind::loopOf100 ? "100"
                                                           : "0");
            if (kind == Kind::oneShot)
                continue;
            if (kind == Kind::loopOf120)
                setSavedEngineValue (s, prefix + "pitchSemitones.xyMode", "7");
            setSavedEngineValue (s, prefix + "balance.snapMode", "4");
            setSavedEngineList (
                s, prefix + "balance.slices",
                {sliceBalance[0], sliceBalance[1], sliceBalance[2], sliceBalance[3]});
        }
        setSavedEngineValue (s, "master.masterBpm", juce::String (savedTempo));
        setSavedEngineValue (s, "master.outputBpm", juce::String (savedTempo));
    };

    // Each row: the host's tempo, how long after the state came the host's audio thread
    // starts (a host opening a project gives the state first and plays a little later; 0: it
    // plays already), and whether the host's tempo first goes back and forth, 9 bpm up and
    // down every 0.35 s, six times, before it stays (a tempo track at a song's start). The
    // tempo thus reaches the plug-in while the loops' samples are being prepared.
    const struct
    {
        double tempo;
        int startsAfterMs;
        bool walks;
    } rows[] = {{97.0, 300, false}, {91.0, 0, true}, {103.0, 0, true}, {88.0, 500, true}};
    for (const auto& row : rows)
    {
        const double tempo = row.tempo;
        SCOPED_TRACE ("host at " + juce::String (tempo) + " bpm, playing " +
                      juce::String (row.startsAfterMs) + " ms after the state came" +
                      (row.walks ? ", its tempo going back and forth first" : ""));
        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats ();
        auto loaded = loadBuiltPlugin (
            formats, "VST3",
            {SONIVO_TEST_VST3_BINARY_DIR, SONIVO_TEST_LV2_BUNDLE_DIR, SONIVO_TEST_LV2_URI});
        ASSERT_NE (loaded.instance, nullptr) << loaded.error;
        auto& plugin = *loaded.instance;
        juce::MemoryBlock blob;
        plugin.getStateInformation (blob);
        const auto state = editHostedPlayerState (blob, editState);
        ASSERT_FALSE (state.isEmpty ());

        PlayingTransport transport;
        transport.rate = rate;
        transport.bpm = tempo;
        if (row.walks)
        {
            std::vector<TempoMap::Point> walk;
            for (int step = 0; step <= 6; ++step)
                walk.push_back ({step * 0.35 * rate, step % 2 == 0 ? tempo : tempo + 9.0});
            transport.follow (TempoMap{walk, rate});
        }
        plugin.setPlayHead (&transport);
        plugin.prepareToPlay (rate, block);
        // The engine's worker threads: it starts its preparation thread (which starts its
        // helpers) and its housekeeping thread right after its prelisten loader. Taken before
        // the host's audio thread starts.
        const auto workers = threadsStartedAfter ("PrelistenLoader");
        ASSERT_FALSE (workers.empty ());
        {
            HostAudioThread host (plugin, transport);
            if (row.startsAfterMs == 0)
            {
                host.start (); // already playing when the project's state comes
                pumpMessagesFor (100);
            }
            plugin.setStateInformation (state.getData (), (int)state.getSize ());
            if (row.startsAfterMs > 0)
            {
                pumpMessagesFor (row.startsAfterMs);
                host.start ();
            }
            ASSERT_TRUE (waitUntilThreadsRest (workers, 1000, 400000))
                << "the plug-in's preparation never came to rest";

            // A bar at the host's tempo, four slices, then a slice and a half of the next pass.
            const double slice = 60.0 / tempo * rate;
            const int hold = (int)(5.5 * slice);
            for (int loop = 0; loop < numLoops; ++loop)
            {
                if (kindOf (loop) == Kind::oneShot)
                    continue;
                SCOPED_TRACE ("loop " + juce::String (loop));
                const auto audio = host.playNote (loop, hold, hold + (int)(0.2 * rate));
                for (int k = 0; k < 6; ++k)
                {
                    // The middle of each slice leans to its side, from the first one on.
                    const int middle = (int)((k + 0.5) * slice);
                    if (middle < hold)
                    {
                        EXPECT_GT (leaning (audio, middle) * sideOfSlice (k), 0.3) << "slice " << k;
                    }
                }
                for (int k = 1; k <= 5; ++k)
                {
                    const double turn = findTurn (audio, k, slice);
                    EXPECT_NEAR (turn, k * slice + balanceHalfway, 0.010 * rate)
                        << "slice " << k << (k % 4 == 0 ? " (the loop point)" : "");
                }
            }
        }
        plugin.releaseResources ();
    }
}
