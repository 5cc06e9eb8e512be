// What a musician hears of the built plug-in in a host: a generated two-bar click loop at
// 120 bpm (a click on every beat) and a two-bar tone loop played from notes inside the host's
// blocks, at several host tempos, rates and block sizes, with real-time master stretching off
// and on, held for up to eight passes. Every click must sit on the host's beat, the loop's
// first click must keep its level, the tone must keep its level where the loop joins itself
// (also where the loop was stretched to the host's tempo), and a tempo change
// must keep the beat (stretching) or stop the loops (not stretching). A loop triggered around
// a tempo change, inside a host block or during a tempo ramp, must sit on the host's grid from
// the moment the sound for the new tempo is there.

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/plugin/HostedClickPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using sonivo::test::energyDb;
using sonivo::test::hearClick;
using sonivo::test::HeardClick;
using sonivo::test::HostedClickPlayer;
using sonivo::test::levelsOfMilliseconds;
using sonivo::test::TempoMap;
using sonivo::test::TimedNote;

constexpr double masterTempo = 100.0; // the tempo the stretching player is saved with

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

TEST (HostedClickLoop, NotesInsideBlocksStartTheLoopOnTheBeatAndEveryLoopPointKeepsItsLevel)
{
    // Each row: format, host rate, block size, host tempo, real-time stretching, the note's
    // frame in its block, and how many passes of the loop the note holds. With stretching on
    // the master tempo stays at 100 bpm, so at another host tempo the whole mix is stretched
    // while it plays; off, every loop is rendered for the host's tempo (but at 120 bpm, the
    // loops' own), and a rendering must join itself as the loop does.
    struct Row
    {
        const char* format;
        double rate;
        int block;
        double tempo;
        bool realtime;
        int noteInBlock;
        int passes;
    };
    const Row rows[] = {
        {"VST3", 44100.0, 512, 80.0, false, 170, 8},  {"VST3", 48000.0, 32, 100.0, true, 17, 2},
        {"VST3", 48000.0, 2048, 120.0, false, 1500, 2}, {"VST3", 44100.0, 128, 140.0, true, 100, 2},
        {"VST3", 48000.0, 512, 140.0, false, 301, 8}, {"VST3", 48000.0, 1024, 80.0, true, 700, 2},
        {"VST3", 48000.0, 512, 100.0, false, 0, 8},   {"LV2", 48000.0, 512, 80.0, false, 450, 8},
        {"LV2", 48000.0, 512, 100.0, false, 200, 8},  {"LV2", 48000.0, 512, 140.0, false, 0, 8},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.format) + ", " + juce::String (row.rate) + " Hz, " +
                      juce::String (row.block) + " frames, " + juce::String (row.tempo) +
                      " bpm, real-time stretching " + (row.realtime ? "on" : "off"));
        // Saved at the host's tempo unless stretching, so that no second rendering for a new
        // tempo is under way while the notes play.
        HostedClickPlayer player (row.format, row.realtime, row.rate, row.block, row.tempo,
                                  row.realtime ? masterTempo : row.tempo);
        ASSERT_NE (player.plugin, nullptr) << player.error;
        const bool stretchedLive = row.realtime && row.tempo != masterTempo;
        const double beat = 60.0 / row.tempo * row.rate;
        const int start = 3 * row.block + row.noteInBlock;
        const int beats = 8 * row.passes;
        const int end = start + (int)((beats + 0.5) * beat);

        for (int loop : {0, 1})
        {
            SCOPED_TRACE (loop == 0 ? "no attack" : "attack of 16 frames");
            // Through a stretch running live the ramp does not stay a ramp: only the loop
            // without attack is compared there.
            if (loop == 1 && stretchedLive)
                continue;
            ASSERT_TRUE (player.waitUntilItPlaysTheBeat (loop));
            // The attack is compared on the second pass only: two passes are enough there.
            const int held = loop == 1 ? std::min (beats, 16) : beats;
            const int release = start + (int)((held + 0.5) * beat);
            const auto audio = player.play (release + (int)(0.3 * row.rate),
                                            {{start, loop, true}, {release, loop, false}});

            std::vector<HeardClick> clicks;
            for (int b = 0; b <= held; ++b)
            {
                const double expected = start + b * beat;
                clicks.push_back (hearClick (audio, expected, row.rate));
                EXPECT_NEAR (clicks.back ().onset, expected, 0.001 * row.rate) << "click " << b;
            }
            // The loop's first click against the same click on the later passes, also where a
            // stretch starts afresh at the note and then runs on; on every pass, the click on
            // the loop's first frame against the one in the middle of the loop.
            const double first = clicks[0].energyDb;
            if (loop == 1)
            {
                const int secondPass = start + (int)std::lround (8 * beat);
                EXPECT_NEAR (first, rampedEnergyDb (audio, secondPass, row.rate), 1.0);
                continue;
            }
            for (int pass = 0; pass < row.passes; ++pass)
            {
                SCOPED_TRACE ("pass " + juce::String (pass + 1));
                const auto& loopStart = clicks[(size_t)(8 * pass)];
                if (pass > 0)
                {
                    EXPECT_NEAR (loopStart.energyDb, first, 1.0);
                }
                EXPECT_NEAR (loopStart.energyDb, clicks[(size_t)(8 * pass + 4)].energyDb, 1.0);
            }
        }

        // The tone loop held as long: at every point where it joins itself, its 1-ms level
        // stays within 1 dB of the range it keeps 20 to 60 ms either side.
        ASSERT_TRUE (player.waitUntilItSounds (2));
        const auto tone = player.play (end + (int)(0.3 * row.rate),
                                       {{start, 2, true}, {end, 2, false}});
        const int ms = (int)std::lround (0.001 * row.rate);
        for (int pass = 1; pass < row.passes; ++pass)
        {
            SCOPED_TRACE ("loop point " + juce::String (pass));
            const int at = start + (int)std::lround (8 * pass * beat);
            const auto before = levelsOfMilliseconds (tone, at - 60 * ms, at - 20 * ms, row.rate),
                       after = levelsOfMilliseconds (tone, at + 20 * ms, at + 60 * ms, row.rate),
                       around = levelsOfMilliseconds (tone, at - 10 * ms, at + 10 * ms, row.rate);
            EXPECT_GE (around.quietest, std::min (before.quietest, after.quietest) - 1.0);
            EXPECT_LE (around.loudest, std::max (before.loudest, after.loudest) + 1.0);
        }
        player.play ((int)(0.3 * row.rate), {}); // the release is over before the next player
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
        const TempoMap map{{{0.0, masterTempo}, {(double)toFast, 140.0}, {(double)toSlow, masterTempo}},
                           rate};
        const auto audio = player.play (frames, {{start, 0, true}}, &map);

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
        const auto map = TempoMap::step (masterTempo, change, 140.0, rate);
        const auto audio = player.play (change + (int)(4 * fast), {{100, 0, true}}, &map);
        EXPECT_GT (audio.getMagnitude (0, 0, change), 0.1f);
        const int quiet = change + block + (int)(0.1 * rate);
        EXPECT_EQ (audio.getMagnitude (0, quiet, audio.getNumSamples () - quiet), 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedTempoChange, ::testing::Values ("VST3", "LV2"));

namespace
{
/** A row of the tempo-change table below. */
struct TempoChangeRow
{
    const char* format;
    bool realtime;
    int block;
    double from, to;
    int changeInBlock;  // the change's frame in its host block
    double noteAfter;   // seconds from the change to the note; negative: before it
    bool ramp;          // the tempo moves linearly from "from" to "to" over 16 s (eight bars)
};

/** The audio of a rendering from a frame on: a long rendering lets go of what it no longer
    needs. Frames count from the rendering's start. */
struct KeptAudio
{
    int end () const { return from + audio.getNumSamples (); }

    /** The click nearest a frame (see hearClick), none where its audio was let go. */
    HeardClick clickNear (double frame, double rate) const
    {
        if (frame - 0.005 * rate < from)
            return {};
        auto click = hearClick (audio, frame - from, rate);
        if (click.onset >= 0)
            click.onset += from;
        return click;
    }

    /** Appends the next frames, letting go of those before keepFrom. */
    void append (const juce::AudioBuffer<float>& next, int keepFrom)
    {
        keepFrom = juce::jlimit (from, end (), keepFrom);
        const int kept = end () - keepFrom;
        juce::AudioBuffer<float> joined (1, kept + next.getNumSamples ());
        joined.copyFrom (0, 0, audio, 0, keepFrom - from, kept);
        joined.copyFrom (0, kept, next, 0, 0, next.getNumSamples ());
        audio = std::move (joined);
        from = keepFrom;
    }

    juce::AudioBuffer<float> audio{1, 0};
    int from = 0;
};

/** Beat k of a loop started by a note is due where the host's beat position reaches the
    note's plus k. */
struct NoteGrid
{
    double frameOf (int k) const { return map.frameOfBeat (noteBeat + k); }
    /** Whether the click of beat k starts within 1 ms of its frame. */
    bool hasClickOn (const KeptAudio& audio, int k) const
    {
        const double due = frameOf (k);
        return std::abs (audio.clickNear (due, map.rate).onset - due) <= 0.001 * map.rate;
    }

    const TempoMap& map;
    double noteBeat;
};

/** Stretching off: holds the note from its frame on, rendering a tenth of a second at a time
    and letting the plug-in's message thread run in between, until the loop's clicks have stood
    on the note's grid for three beats, then eight beats more. The sample for the new tempo is
    prepared meanwhile on the plug-in's own threads, in the time a busy machine gives them, and
    the test renders faster than a host plays: so the wait is for the clicks, however much
    audio goes by, and gives up only after a minute. Until the clicks are on the grid only the
    last eight beats are kept. Returns the first beat of that run on the grid, -1 when none
    came. */
int playUntilOnTheGrid (HostedClickPlayer& player, const NoteGrid& grid, int note,
                        const TempoMap& map, KeptAudio& audio)
{
    const int reach = (int)(0.005 * player.rate);
    const int piece = std::max (1, (int)(0.1 * player.rate) / player.blockSize) * player.blockSize;
    const auto givingUp = juce::Time::getMillisecondCounterHiRes () + 60000.0;
    int firstOnGrid = -1, lastChecked = -1, rendered = 0, end = 0;
    audio = {};
    while (firstOnGrid < 0 ? juce::Time::getMillisecondCounterHiRes () < givingUp
                           : rendered < end)
    {
        std::vector<TimedNote> notes;
        if (note >= rendered && note < rendered + piece)
            notes.push_back ({note - rendered, 0, true});
        // The map is followed from the first piece on; the later ones go on along it.
        const auto next = player.play (piece, notes, rendered == 0 ? &map : nullptr);
        rendered += piece;
        const int keepFrom =
            firstOnGrid < 0 ? (int)grid.frameOf (std::max (0, lastChecked - 8)) - reach : 0;
        audio.append (next, keepFrom);
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (10);

        int last = lastChecked;
        while (grid.frameOf (last + 1) + reach < rendered)
            ++last;
        if (firstOnGrid < 0 && last > lastChecked)
        {
            int k = last;
            while (k >= 0 && grid.hasClickOn (audio, k))
                --k;
            if (last - k >= 3)
            {
                firstOnGrid = k + 1;
                end = (int)grid.frameOf (last + 8) + 2 * reach;
            }
        }
        lastChecked = last;
    }
    return firstOnGrid;
}
} // namespace

TEST (HostedClickLoop, AroundATempoChangeEveryClickFollowsTheHostsBeat)
{
    // Each row: format, real-time stretching, block size, tempo before and after the change,
    // its frame in its block, the note relative to it, and whether the tempo ramps instead.
    // The host reports the tempo of each block's first frame and its exact beat position, so
    // a change inside a block is told by the next block's position. Rows of one format and
    // setting share an instance, prepared for the largest block.
    const TempoChangeRow rows[] = {
        // Stretching off: a playing loop stops at the change (HostedTempoChange below); a note
        // after it plays the rendering for the old tempo until the one for the new tempo is
        // ready, and from then on sits on the note's grid at the new tempo. Each row starts at
        // the tempo the row before ended at, whose rendering is there.
        {"VST3", false, 512, 100.0, 140.0, 0, 0.107, false}, // a quarter beat after
        {"VST3", false, 512, 140.0, 90.0, 0, 0.3, false},
        {"VST3", false, 2048, 90.0, 140.0, 1000, 0.5, false},
        {"LV2", false, 512, 100.0, 140.0, 300, 0.43, false}, // a beat after
        {"LV2", false, 512, 140.0, 90.0, 0, 1.0, false},
        {"LV2", false, 128, 90.0, 140.0, 0, 0.0, false}, // on the change
        // Stretching on (saved at 100 bpm): every click on the host's grid, from the block
        // that tells of the change on; the ramps move the tempo every block for eight bars.
        {"VST3", true, 512, 100.0, 140.0, 301, -0.9, false},
        {"VST3", true, 128, 140.0, 90.0, 1, 0.2, false},
        {"VST3", true, 2048, 100.0, 140.0, 100, 0.1, false},
        {"VST3", true, 512, 100.0, 140.0, 0, -0.9, true},
        {"LV2", true, 2048, 140.0, 90.0, 1500, -0.5, false},
        {"LV2", true, 512, 100.0, 140.0, 0, 0.0, false},
        {"LV2", true, 2048, 100.0, 140.0, 0, -0.9, true},
    };
    constexpr double rate = 48000.0;
    constexpr int largestBlock = 2048;
    std::unique_ptr<HostedClickPlayer> player;
    const TempoChangeRow* playerRow = nullptr; // the row the instance was made for
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.format) + ", stretching " + (row.realtime ? "on" : "off") +
                      ", " + juce::String (row.block) + " frames, " + juce::String (row.from) +
                      (row.ramp ? " ramping to " : " -> ") + juce::String (row.to) +
                      " bpm at frame " + juce::String (row.changeInBlock) + " of its block, note " +
                      juce::String (row.noteAfter) + " s after it");
        if (playerRow == nullptr || juce::String (playerRow->format) != row.format ||
            playerRow->realtime != row.realtime)
        {
            player = nullptr; // the settings are read by the process's first instance
            player = std::make_unique<HostedClickPlayer> (row.format, row.realtime, rate,
                                                          largestBlock, row.from,
                                                          row.realtime ? masterTempo : row.from);
            ASSERT_NE (player->plugin, nullptr) << player->error;
            playerRow = &row;
        }
        player->blockSize = row.block;
        player->transport.follow (TempoMap::constant (row.from, rate));
        ASSERT_TRUE (player->waitUntilItPlaysTheBeat (0));

        const int change = (int)std::ceil (rate / row.block) * row.block + row.changeInBlock;
        const int note = change + (int)std::lround (row.noteAfter * rate);
        const int told = (change + row.block - 1) / row.block * row.block;
        const double changed = change + (row.ramp ? 16.0 * rate : 0.0);
        const auto map = row.ramp ? TempoMap::ramp (row.from, change, row.to, changed, rate)
                                  : TempoMap::step (row.from, change, row.to, rate);
        const NoteGrid grid{map, map.beatAt (note)};
        const int reach = (int)(0.005 * rate);

        KeptAudio audio;
        int first = 0;
        if (row.realtime)
            audio.audio = player->play ((int)(changed + 8.5 * 60.0 / row.to * rate),
                                        {{note, 0, true}}, &map);
        else
            first = playUntilOnTheGrid (*player, grid, note, map, audio);
        ASSERT_GE (first, 0) << "the loop never came onto the note's grid";
        int checked = 0;
        for (int k = first; grid.frameOf (k) + reach < audio.end (); ++k)
        {
            const double due = grid.frameOf (k);
            if (due > change && due < told)
                continue; // before the host tells of the change
            EXPECT_NEAR (audio.clickNear (due, rate).onset, due, 0.001 * rate) << "beat " << k;
            ++checked;
        }
        EXPECT_GE (checked, 8);
        player->play ((int)(0.2 * rate), {{0, 0, false}}); // released for the next row
    }
}
