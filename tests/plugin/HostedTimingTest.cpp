// What a musician hears of the built plug-in in a host: a generated two-bar click loop at
// 120 bpm (a click on every beat) played from notes inside the host's blocks, at several host
// tempos, rates and block sizes, with real-time master stretching off and on. Every click
// must sit on the host's beat, the loop's first click must keep its level, and a tempo change
// must keep the beat (stretching) or stop the loops (not stretching).

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/plugin/HostedPlayerState.h"
#include "tests/plugin/HostedPlugin.h"
#include "tests/plugin/TimedNotes.h"
#include "tests/support/WavFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
using sonivo::test::PlayingTransport;
using sonivo::test::TimedNote;

constexpr double masterTempo = 100.0; // the tempo the stretching player is saved with

/** One instance of the built plug-in with loops 0 and 1 on the click loop (loop 0 without
    attack, loop 1 with the default attack of 16 frames), saved with a master tempo, its first
    output pair only, a playing transport at the host's tempo, prepared for the host's rate and
    block size. */
class HostedClickPlayer
{
public:
    HostedClickPlayer (const char* format, bool realtimeStretching, double hostRate, int block,
                       double hostTempo, double savedTempo)
        : rate (hostRate), blockSize (block)
    {
        sonivo::test::writeRealtimeStretchingSetting (realtimeStretching);
        formats.addDefaultFormats ();
        auto loaded = sonivo::test::loadBuiltPlugin (
            formats, format,
            {SONIVO_TEST_VST3_BINARY_DIR, SONIVO_TEST_LV2_BUNDLE_DIR, SONIVO_TEST_LV2_URI});
        error = loaded.error;
        plugin = std::move (loaded.instance);
        if (plugin == nullptr)
            return;

        const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                              .getChildFile ("click-loop")
                              .getChildFile ("Loop_120_click.wav");
        sonivo::test::writeWavFile (file, sonivo::test::makeClickLoopAudio (), 44100.0, 24);
        juce::MemoryBlock blob;
        plugin->getStateInformation (blob);
        const auto state = sonivo::test::editHostedPlayerState (
            blob,
            [&file, savedTempo] (juce::XmlElement& s)
            {
                using sonivo::test::setSavedEngineValue;
                for (const char* loop : {"loop0.", "loop1."})
                    setSavedEngineValue (s, juce::String (loop) + "fileName",
                                         file.getFullPathName ());
                setSavedEngineValue (s, "loop0.envelopeAttack", "0");
                setSavedEngineValue (s, "master.masterBpm", juce::String (savedTempo));
                setSavedEngineValue (s, "master.outputBpm", juce::String (savedTempo));
            });
        plugin->setStateInformation (state.getData (), (int)state.getSize ());

        transport.rate = rate;
        transport.bpm = hostTempo;
        plugin->setPlayHead (&transport);
        plugin->prepareToPlay (rate, blockSize);
    }

    ~HostedClickPlayer ()
    {
        if (plugin != nullptr)
            plugin->releaseResources ();
    }

    /** Renders frames of the first output channel in host blocks, each note in the block that
        holds its frame; tempoAt, when given, sets the host's tempo for the block at a frame. */
    juce::AudioBuffer<float> play (int frames, const std::vector<TimedNote>& notes,
                                   const std::function<double (int)>& tempoAt = {})
    {
        return sonivo::test::playFirstChannel (*plugin, transport, blockSize, frames, notes,
                                               tempoAt);
    }

    /** Holds the loop's note for two beats now and then, pumping messages meanwhile, until
        it plays a click on its first frame and one a beat later: its sample has been prepared
        for the tempo (before, it may be silent or play a rendering for another tempo). False
        after 60 s. */
    bool waitUntilItPlaysTheBeat (int loop);

    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::String error;
    PlayingTransport transport;
    const double rate;
    const int blockSize;
};

/** One click as heard: where it starts (the first frame at a quarter of its peak) and its
    energy in decibels within 5 ms of its peak. */
struct HeardClick
{
    int onset = -1;
    double energyDb = -200.0;
};

double energyDb (const juce::AudioBuffer<float>& audio, int centre, int halfWidth)
{
    double sum = 0.0;
    for (int i = std::max (0, centre - halfWidth);
         i < std::min (audio.getNumSamples (), centre + halfWidth); ++i)
        sum += (double)audio.getSample (0, i) * audio.getSample (0, i);
    return 10.0 * std::log10 (sum + 1.0e-20);
}

/** The click nearest an expected frame, searched within 5 ms of it. */
HeardClick hearClick (const juce::AudioBuffer<float>& audio, double expected, double rate)
{
    const int reach = (int)(0.005 * rate);
    const int from = std::max (0, (int)expected - reach),
              to = std::min (audio.getNumSamples (), (int)expected + reach);
    int top = from;
    for (int i = from; i < to; ++i)
        if (std::abs (audio.getSample (0, i)) > std::abs (audio.getSample (0, top)))
            top = i;
    const float peak = std::abs (audio.getSample (0, top));
    HeardClick click;
    if (peak < 0.01f)
        return click;
    for (int i = from; i <= top && click.onset < 0; ++i)
        if (std::abs (audio.getSample (0, i)) >= 0.25f * peak)
            click.onset = i;
    click.energyDb = energyDb (audio, top, reach);
    return click;
}

bool HostedClickPlayer::waitUntilItPlaysTheBeat (int loop)
{
    const double beat = 60.0 / transport.bpm * rate;
    const int frames = (int)(2.0 * beat);
    const auto deadline = juce::Time::getMillisecondCounter () + 60000;
    while (juce::Time::getMillisecondCounter () < deadline)
    {
        const auto audio =
            play (frames + (int)(0.2 * rate), {{0, loop, true}, {frames, loop, false}});
        const auto first = hearClick (audio, 0.0, rate), second = hearClick (audio, beat, rate);
        if (first.onset >= 0 && second.onset >= 0 && std::abs (second.onset - beat) < 0.002 * rate)
            return true;
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (100);
    }
    return false;
}

/** The energy of the click a loop start makes when an attack of 16 frames at 44.1 kHz ramps
    up the audio from start: the click as a later pass plays it, times that ramp. */
double rampedEnergyDb (const juce::AudioBuffer<float>& audio, int start, double rate)
{
    const int reach = (int)(0.005 * rate);
    juce::AudioBuffer<float> ramped (1, 2 * reach);
    const double rampFrames = 16.0 * rate / 44100.0;
    for (int i = 0; i < 2 * reach; ++i)
        ramped.setSample (0, i,
                          audio.getSample (0, start + i) * (float)std::min (1.0, i / rampFrames));
    int top = 0;
    for (int i = 0; i < 2 * reach; ++i)
        if (std::abs (ramped.getSample (0, i)) > std::abs (ramped.getSample (0, top)))
            top = i;
    return energyDb (ramped, top, reach);
}
} // namespace

TEST (HostedClickLoop, NotesInsideBlocksStartTheLoopOnTheBeatAndTheFirstClickKeepsItsLevel)
{
    // Each row: host rate, block size, host tempo, real-time stretching, the note's frame in
    // its block. With stretching on the master tempo stays at 100 bpm, so at another host
    // tempo the whole mix is stretched while it plays.
    struct Row
    {
        double rate;
        int block;
        double tempo;
        bool realtime;
        int noteInBlock;
    };
    const Row rows[] = {
        {44100.0, 512, 80.0, false, 170},    {48000.0, 32, 100.0, true, 17},
        {48000.0, 2048, 120.0, false, 1500}, {44100.0, 128, 140.0, true, 100},
        {48000.0, 512, 140.0, false, 301},   {48000.0, 1024, 80.0, true, 700},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.rate) + " Hz, " + juce::String (row.block) + " frames, " +
                      juce::String (row.tempo) + " bpm, real-time stretching " +
                      (row.realtime ? "on" : "off"));
        // Saved at the host's tempo unless stretching, so that no second rendering for a new
        // tempo is under way while the notes play.
        HostedClickPlayer player ("VST3", row.realtime, row.rate, row.block, row.tempo,
                                  row.realtime ? masterTempo : row.tempo);
        ASSERT_NE (player.plugin, nullptr) << player.error;
        const bool stretchedLive = row.realtime && row.tempo != masterTempo;
        const double beat = 60.0 / row.tempo * row.rate;

        for (int loop : {0, 1})
        {
            SCOPED_TRACE (loop == 0 ? "no attack" : "attack of 16 frames");
            // Through a stretch running live the ramp does not stay a ramp: only the loop
            // without attack is compared there.
            if (loop == 1 && stretchedLive)
                continue;
            ASSERT_TRUE (player.waitUntilItPlaysTheBeat (loop));
            const int start = 3 * row.block + row.noteInBlock;
            const int end = start + (int)(16.5 * beat);
            const auto audio = player.play (end + (int)(0.3 * row.rate),
                                            {{start, loop, true}, {end, loop, false}});

            std::vector<HeardClick> clicks;
            for (int b = 0; b <= 16; ++b)
            {
                const double expected = start + b * beat;
                clicks.push_back (hearClick (audio, expected, row.rate));
                EXPECT_NEAR (clicks.back ().onset, expected, 0.001 * row.rate) << "click " << b;
            }
            // The loop's first click against the same click on the second and third passes,
            // also where a stretch starts afresh at the note and then runs on.
            const double first = clicks[0].energyDb;
            if (loop == 0)
            {
                EXPECT_NEAR (first, clicks[8].energyDb, 1.0);
                EXPECT_NEAR (first, clicks[16].energyDb, 1.0);
            }
            else
            {
                const int secondPass = start + (int)std::lround (8 * beat);
                EXPECT_NEAR (first, rampedEnergyDb (audio, secondPass, row.rate), 1.0);
            }
        }
    }
}

class HostedTempoChange : public ::testing::TestWithParam<const char*>
{
};

TEST_P (HostedTempoChange, StretchingKeepsTheBeatAndTheLevelAndWithoutItTheLoopsStop)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    const double slow = 60.0 / masterTempo * rate, fast = 60.0 / 140.0 * rate;

    // The level with stretching off at 140 bpm, where the loop is rendered for that tempo.
    double unstretchedDb = 0.0;
    {
        HostedClickPlayer player (GetParam (), false, rate, block, 140.0, 140.0);
        ASSERT_NE (player.plugin, nullptr) << player.error;
        ASSERT_TRUE (player.waitUntilItPlaysTheBeat (0));
        const auto audio = player.play ((int)(10 * fast), {{0, 0, true}});
        unstretchedDb = energyDb (audio, (int)(4.5 * fast), (int)(4 * fast));
    }

    // Stretching on: 100 -> 140 -> 100 bpm while the loop plays. The content's beat goes on
    // from where it was heard: after a change at frame c the next beats follow at the new
    // spacing from the beat position reached at c.
    {
        HostedClickPlayer player (GetParam (), true, rate, block, masterTempo, masterTempo);
        ASSERT_NE (player.plugin, nullptr) << player.error;
        ASSERT_TRUE (player.waitUntilItPlaysTheBeat (0));
        const int start = 3 * block + 200;
        // Block starts (the tempo is read per block); the fast part is long enough to measure
        // eight beats of it once the stretch has settled.
        const int toFast = 40 * block, toSlow = toFast + 420 * block;
        const int frames = toSlow + (int)(7 * slow);
        const auto audio = player.play (
            frames, {{start, 0, true}},
            [&] (int at) { return at >= toFast && at < toSlow ? 140.0 : masterTempo; });

        const double beatsAtFast = (toFast - start) / slow;
        const double beatsAtSlow = beatsAtFast + (toSlow - toFast) / fast;
        for (int b = 0;; ++b)
        {
            double expected = start + b * slow;
            double changedAt = start;
            if (b > beatsAtSlow)
            {
                expected = toSlow + (b - beatsAtSlow) * slow;
                changedAt = toSlow;
            }
            else if (b > beatsAtFast)
            {
                expected = toFast + (b - beatsAtFast) * fast;
                changedAt = toFast;
            }
            if (expected + 0.005 * rate >= frames)
                break;
            // From the second beat after a change on.
            if (changedAt != start &&
                expected < changedAt + 1.0 * (changedAt == toFast ? fast : slow))
                continue;
            EXPECT_NEAR (hearClick (audio, expected, rate).onset, expected, 0.002 * rate)
                << "beat " << b;
        }
        // The mix stretched to 140 bpm is as loud as the loop rendered for 140 bpm: the energy
        // of eight beats (the loop's two bars, from whichever beat), half a beat off the clicks
        // in both, from the second beat after the change on.
        const double firstBeat = toFast + (std::floor (beatsAtFast) + 2.0 - beatsAtFast) * fast;
        ASSERT_LT (firstBeat + 7.5 * fast, toSlow);
        EXPECT_NEAR (energyDb (audio, (int)(firstBeat + 3.5 * fast), (int)(4 * fast)),
                     unstretchedDb, 0.5);
    }

    // Stretching off: the playing loop stops at a tempo change (its rendering no longer
    // fits the tempo) and is silent once its release is over.
    {
        HostedClickPlayer player (GetParam (), false, rate, block, masterTempo, masterTempo);
        ASSERT_NE (player.plugin, nullptr) << player.error;
        ASSERT_TRUE (player.waitUntilItPlaysTheBeat (0));
        const int change = 40 * block;
        const auto audio =
            player.play (change + (int)(4 * fast), {{100, 0, true}},
                         [&] (int at) { return at >= change ? 140.0 : masterTempo; });
        EXPECT_GT (audio.getMagnitude (0, 0, change), 0.1f);
        const int quiet = change + block + (int)(0.1 * rate);
        EXPECT_EQ (audio.getMagnitude (0, quiet, audio.getNumSamples () - quiet), 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedTempoChange, ::testing::Values ("VST3", "LV2"));
