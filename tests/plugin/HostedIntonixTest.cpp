// What a musician hears of a loop with the pitch correction on, through the built plug-in in
// a host (48 kHz, 512-frame blocks, notes inside the blocks): every note starts at once at
// its level (notes a bar apart, each after a release and a pause, at the loop's own tempo,
// where the loop plays its sample as it is, and at another), also a note after one that
// found the loop silent (its sample not there yet); and the loop's range and reversed-slice
// joins keep their level.
//
// A note restarts the correction on the second of its two engines, whose first block a
// worker computed at the note before. Taken whatever that note had played, the block came
// from other audio: a note after one that found the loop silent began with 162.5 ms of
// digital silence (7,168 frames at 44.1 kHz: the correction's latency and lead-in), and a
// note that began in a piece of another length than the note before lost or skipped up to
// a piece of its start.

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/plugin/HostedClickPlayer.h"
#include "tests/plugin/HostedPlayer.h"
#include "tests/plugin/HostedPlayerState.h"
#include "tests/plugin/HostedPlugin.h"
#include "tests/plugin/TimedNotes.h"
#include "tests/support/ToneMeasure.h"
#include "tests/support/WavFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
using sonivo::test::hostBlock;
using sonivo::test::hostRate;
using sonivo::test::setSavedEngineValue;

constexpr int loopFrames = 176400; // two bars at 120 bpm, 44.1 kHz
constexpr int ms = 48;             // output frames per millisecond

juce::File homeFile (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("intonix-loops")
        .getChildFile (name + ".wav");
}

/** A 150 Hz vowel ("ah"): the harmonics under three formant peaks, peak 0.35. */
juce::File vowelLoop ()
{
    juce::AudioBuffer<float> audio (2, loopFrames);
    audio.clear ();
    const double formants[][2] = {{730.0, 90.0}, {1090.0, 110.0}, {2440.0, 170.0}};
    for (int h = 1; 150.0 * h < 5000.0; ++h)
    {
        const double f = 150.0 * h;
        double gain = 0.0;
        for (const auto& formant : formants)
            gain += 1.0 / (1.0 + std::pow ((f - formant[0]) / formant[1], 2.0));
        for (int i = 0; i < loopFrames; ++i)
            audio.addSample (0, i,
                             (float)(gain * std::sin (juce::MathConstants<double>::twoPi * f * i /
                                                      44100.0)));
    }
    audio.applyGain (0, 0, loopFrames, 0.35f / audio.getMagnitude (0, 0, loopFrames));
    audio.copyFrom (1, 0, audio, 0, 0, loopFrames);
    return sonivo::test::writeWavFile (homeFile ("Vowel_120_ah"), audio, 44100.0, 24);
}

juce::File clickLoop ()
{
    return sonivo::test::writeWavFile (homeFile ("Click_120_ix"),
                                       sonivo::test::makeClickLoopAudio (), 44100.0, 24);
}

/** 452 Hz: 47 cents above A4, which the full correction moves to A4. */
juce::File toneLoop ()
{
    return sonivo::test::writeToneLoop ("Tone_120_ix", 452.0, loopFrames, 0.35f);
}

enum class Sound
{
    tone,
    vowel,
    click
};

enum class Jumps
{
    none,
    range,          // begin 0.2, end 0.8
    reversedEighths // every other eighth reversed
};

/** One loop of a player: its sound, transposition, correction factor (negative: the
    default) and jumps. */
struct LoopRow
{
    const char* what;
    Sound sound;
    double semitones, factor;
    Jumps jumps = Jumps::none;
};

/** The edit that puts the rows on loops 0, 1, ..., the correction on, at the tempo. */
std::function<void (juce::XmlElement&)> loopState (double tempo, const std::vector<LoopRow>& rows)
{
    const auto tone = toneLoop (), vowel = vowelLoop (), click = clickLoop ();
    return [=] (juce::XmlElement& s)
    {
        for (size_t i = 0; i < rows.size (); ++i)
        {
            const auto& row = rows[i];
            const auto loop = "loop" + juce::String ((int)i) + ".";
            const auto& file =
                row.sound == Sound::tone ? tone : row.sound == Sound::vowel ? vowel : click;
            setSavedEngineValue (s, loop + "fileName", file.getFullPathName ());
            setSavedEngineValue (s, loop + "pitchSemitones.xyMode", juce::String (row.semitones));
            setSavedEngineValue (s, loop + "intonix.isEnabled", "true");
            // The click's own level, not the note's attack ramp over its first frames.
            if (row.sound == Sound::click)
                setSavedEngineValue (s, loop + "envelopeAttack", "0");
            if (row.factor >= 0.0)
                setSavedEngineValue (s, loop + "intonix.pitchCorrectFactor",
                                     juce::String (row.factor));
            if (row.jumps == Jumps::range)
            {
                setSavedEngineValue (s, loop + "beginLoopFraction", "0.2");
                setSavedEngineValue (s, loop + "endLoopFraction", "0.8");
            }
            else if (row.jumps == Jumps::reversedEighths)
            {
                setSavedEngineValue (s, loop + "reverse.snapMode", "8");
                setSavedEngineValue (s, loop + "reverse.slices", "0");
                auto* p = s.getChildByAttribute ("prefix", "engine")
                              ->getChildByAttribute ("name", loop + "reverse.slices");
                p->deleteAllChildElements ();
                for (int slice = 0; slice < 8; ++slice)
                    p->createNewChildElement ("v")->addTextElement (slice % 2 == 1 ? "1" : "0");
            }
        }
        setSavedEngineValue (s, "master.masterBpm", juce::String (tempo));
        setSavedEngineValue (s, "master.outputBpm", juce::String (tempo));
    };
}

/** Gives the running player a new state made by edit from its own. */
void editRunningState (juce::AudioPluginInstance& plugin,
                       const std::function<void (juce::XmlElement&)>& edit)
{
    juce::MemoryBlock blob;
    plugin.getStateInformation (blob);
    const auto edited = sonivo::test::editHostedPlayerState (blob, edit);
    ASSERT_FALSE (edited.isEmpty ());
    plugin.setStateInformation (edited.getData (), (int)edited.getSize ());
    // The loops hear of the change on the message thread.
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (200);
}

double powerDb (const juce::AudioBuffer<float>& audio, int from, int frames)
{
    double sum = 0.0;
    for (int i = from; i < from + frames; ++i)
        sum += (double)audio.getSample (0, i) * audio.getSample (0, i);
    return 10.0 * std::log10 (sum / frames + 1.0e-30);
}

/** The longest run of digital silence (|x| < 1e-6) in frames [from, to). */
int longestSilence (const juce::AudioBuffer<float>& audio, int from, int to)
{
    int longest = 0, run = 0;
    for (int i = from; i < to; ++i)
    {
        run = std::abs (audio.getSample (0, i)) < 1.0e-6f ? run + 1 : 0;
        longest = std::max (longest, run);
    }
    return longest;
}

/** The energy (dB) within 5 ms of the largest sample of the 5 ms from frame at on. */
double clickEnergyDb (const juce::AudioBuffer<float>& audio, int at)
{
    int top = at;
    for (int i = at; i < at + 5 * ms; ++i)
        if (std::abs (audio.getSample (0, i)) > std::abs (audio.getSample (0, top)))
            top = i;
    return powerDb (audio, std::max (0, top - 5 * ms), 10 * ms);
}

/** What a listener checks of a note of the row that starts at frame `at`: it sounds from its
    first frames on, without a gap, at the level it keeps (10-ms windows for a tone, 20 ms
    for the vowel: three of its periods), at its corrected pitch; a click loop's first click
    is as loud as its next. */
void checkNoteStart (const juce::AudioBuffer<float>& audio, int at, const LoopRow& row)
{
    if (row.sound == Sound::click)
    {
        const double first = clickEnergyDb (audio, at), next = clickEnergyDb (audio, at + 24000);
        EXPECT_NEAR (first, next, 1.0) << "the first click against the next";
        return;
    }
    EXPECT_LE (longestSilence (audio, at + ms, at + 150 * ms), 4) << "digital silence";
    const double steady = powerDb (audio, at + 300 * ms, 300 * ms);
    const int window = (row.sound == Sound::vowel ? 20 : 10) * ms;
    juce::String levels;
    for (int w = 0; w < 5; ++w)
    {
        const double db = powerDb (audio, at + w * window, window) - steady;
        levels << juce::String (db, 2) << " ";
        EXPECT_NEAR (db, 0.0, 1.0) << "window " << w << " from the note";
    }
    int sounding = at;
    while (sounding < audio.getNumSamples () && std::abs (audio.getSample (0, sounding)) < 1.0e-4f)
        ++sounding;
    std::printf ("    %s: sound %d frames after the note; first windows against the held level: "
                 "%s dB\n",
                 row.what, sounding - at, levels.toRawUTF8 ());
    if (row.sound == Sound::tone)
    {
        const double given = 452.0 * std::pow (2.0, row.semitones / 12.0);
        const double corrected = row.factor > 0.0
                                     ? 440.0 * std::pow (2.0, std::round (row.semitones) / 12.0)
                                     : given;
        EXPECT_NEAR (sonivo::test::cents (sonivo::test::measureFrequency (
                                              audio.getReadPointer (0), at + 100 * ms,
                                              at + 600 * ms, hostRate),
                                          corrected),
                     0.0, 3.0);
    }
}

/** The built VST3 with the rows on its loops at the tempo, the correction on. */
class HostedCorrectionPlayer : public sonivo::test::HostedPlayer
{
public:
    HostedCorrectionPlayer (double tempo, const std::vector<LoopRow>& loopRows)
        : HostedPlayer ("VST3", false, hostRate, hostBlock, tempo, loopState (tempo, loopRows)),
          rows (loopRows)
    {
    }

    bool makeReady ()
    {
        if (plugin == nullptr)
            return false;
        // Each loop sounds once its sample is there (its notes before may find none).
        for (int i = 0; i < (int)rows.size (); ++i)
            if (!sonivo::test::waitUntilLoopSounds (*plugin, transport, 36 + i, 0))
                return false;
        return true;
    }

    juce::AudioBuffer<float> play (int frames, const std::vector<sonivo::test::TimedNote>& notes)
    {
        return sonivo::test::playFirstChannel (*plugin, transport, hostBlock, frames, notes);
    }

    const std::vector<LoopRow> rows;
};
} // namespace

TEST (HostedIntonix, EveryNoteOfACorrectedLoopStartsAtOnceAtItsLevel)
{
    // The loop's own tempo (its sample played as it is) and another (a rendering).
    const struct
    {
        double tempo;
        std::vector<LoopRow> rows;
    } players[] = {
        {120.0,
         {{"tone, default correction", Sound::tone, 0.0, -1.0},
          {"tone, full correction", Sound::tone, 0.0, 1.0},
          {"vowel, default correction", Sound::vowel, 0.0, -1.0},
          {"click loop", Sound::click, 0.0, -1.0}}},
        {97.0,
         {{"tone, full correction", Sound::tone, 0.0, 1.0},
          {"tone up 7, full correction", Sound::tone, 7.0, 1.0},
          {"vowel, default correction", Sound::vowel, 0.0, -1.0}}},
    };
    for (const auto& p : players)
    {
        SCOPED_TRACE (juce::String (p.tempo) + " bpm");
        HostedCorrectionPlayer player (p.tempo, p.rows);
        ASSERT_NE (player.plugin, nullptr) << player.error;
        ASSERT_TRUE (player.makeReady ());
        std::printf ("%.0f bpm\n", p.tempo);
        // Three notes a bar apart, each released half way through its bar: the first note of
        // the correction, one after a release and a pause, and one more. Their frames fall
        // at other places of the host's blocks.
        const int bar = (int)std::lround (4.0 * 60.0 / p.tempo * hostRate);
        const int first = 3 * hostBlock + 200;
        for (int i = 0; i < (int)p.rows.size (); ++i)
        {
            const auto& row = p.rows[(size_t)i];
            SCOPED_TRACE (row.what);
            std::vector<sonivo::test::TimedNote> notes;
            for (int n = 0; n < 3; ++n)
            {
                notes.push_back ({first + n * bar, i, true});
                notes.push_back ({first + n * bar + bar / 2, i, false});
            }
            const auto audio = player.play (first + 3 * bar, notes);
            for (int n = 0; n < 3; ++n)
            {
                SCOPED_TRACE ("note " + juce::String (n + 1));
                checkNoteStart (audio, first + n * bar, row);
            }
        }
    }
}

/** Holds the loop's note now and then until it sounds within its first half second: its
    sample (one that sounds from its start) has been prepared. False after 60 s. */
bool waitUntilItSoundsAtOnce (sonivo::test::HostedPlayer& player, int loop)
{
    const int half = (int)(0.5 * hostRate);
    return sonivo::test::keepTryingForAMinute (
        [&]
        {
            const auto audio = sonivo::test::playFirstChannel (
                *player.plugin, player.transport, hostBlock, 3 * half,
                {{0, loop, true}, {half, loop, false}});
            return audio.getMagnitude (0, 0, half) > 0.1f;
        });
}

TEST (HostedIntonix, ANoteAfterOneThatFoundTheLoopSilentStartsAtOnce)
{
    // A note finds the loop silent, as a note does while the loop's next sample is still
    // being prepared: here the loop's first sample is silent for a second before its tone,
    // and the note is released within that second. Then the loop's sample (of the same tempo
    // and length) sounds from its start, and the next notes must sound from their first
    // frame.
    const auto tone = toneLoop ();
    const auto late = homeFile ("Late_120_a");
    {
        juce::AudioBuffer<float> audio (2, loopFrames);
        audio.clear ();
        for (int c = 0; c < 2; ++c)
            for (int i = 44100; i < loopFrames; ++i)
                audio.setSample (c, i, 0.35f * (float)std::sin (juce::MathConstants<double>::twoPi *
                                                                 452.0 * i / 44100.0));
        sonivo::test::writeWavFile (late, audio, 44100.0, 24);
    }
    const LoopRow row{"tone", Sound::tone, 0.0, -1.0};
    sonivo::test::HostedPlayer player ("VST3", false, hostRate, hostBlock, 120.0,
                                       [&] (juce::XmlElement& s)
                                       {
                                           for (const char* loop : {"loop0.", "loop1."})
                                               setSavedEngineValue (s, juce::String (loop) + "fileName",
                                                                    late.getFullPathName ());
                                           setSavedEngineValue (s, "loop0.intonix.isEnabled",
                                                                "true");
                                           setSavedEngineValue (s, "master.masterBpm", "120");
                                           setSavedEngineValue (s, "master.outputBpm", "120");
                                       });
    ASSERT_NE (player.plugin, nullptr) << player.error;
    // Loop 1 plays the same sample without the correction: once it sounds, the sample is
    // there for loop 0 as well.
    ASSERT_TRUE (sonivo::test::waitUntilLoopSounds (*player.plugin, player.transport, 37, 0));
    const int bar = 96000, first = 3 * hostBlock + 200;
    const auto silentNote = sonivo::test::playFirstChannel (
        *player.plugin, player.transport, hostBlock, bar,
        {{first, 0, true}, {first + bar / 4, 0, false}});
    ASSERT_LT (silentNote.getMagnitude (0, 0, bar), 1.0e-4f) << "the note found the loop silent";

    editRunningState (*player.plugin,
                      [&] (juce::XmlElement& s)
                      {
                          for (const char* loop : {"loop0.", "loop1."})
                              setSavedEngineValue (s, juce::String (loop) + "fileName",
                                                   tone.getFullPathName ());
                      });
    ASSERT_TRUE (waitUntilItSoundsAtOnce (player, 1));
    const auto audio = sonivo::test::playFirstChannel (
        *player.plugin, player.transport, hostBlock, 2 * bar,
        {{first, 0, true}, {first + bar / 2, 0, false}, {first + bar, 0, true},
         {first + bar + bar / 2, 0, false}});
    for (int n = 0; n < 2; ++n)
    {
        SCOPED_TRACE ("note " + juce::String (n + 1) + " with the sample there");
        checkNoteStart (audio, first + n * bar, row);
    }
}

TEST (HostedIntonix, RangeAndReversedSliceJoinsKeepTheirLevelWithTheFullCorrection)
{
    const std::vector<LoopRow> rows = {
        {"range 0.2 to 0.8", Sound::tone, 0.0, 1.0, Jumps::range},
        {"odd eighths reversed", Sound::tone, 0.0, 1.0, Jumps::reversedEighths},
    };
    HostedCorrectionPlayer player (97.0, rows);
    ASSERT_NE (player.plugin, nullptr) << player.error;
    ASSERT_TRUE (player.makeReady ());
    const double pass = 8.0 * 60.0 / 97.0 * hostRate;
    for (int i = 0; i < (int)rows.size (); ++i)
    {
        SCOPED_TRACE (rows[(size_t)i].what);
        // Past the range's join at 60 % of a pass from its begin; past four reversed slices.
        const int held = (int)((i == 0 ? 0.7 : 0.55) * pass);
        const auto audio = player.play (held + (int)(0.3 * hostRate),
                                        {{hostBlock + 100, i, true}, {held, i, false}});
        double rise = -100.0, dip = -100.0;
        for (int t = hostBlock + 100 + 80 * ms; t < held - 30 * ms; t += 4)
        {
            const auto before = sonivo::test::levelsOfMilliseconds (audio, t - 30 * ms, t - 5 * ms, hostRate);
            const auto after = sonivo::test::levelsOfMilliseconds (audio, t + 5 * ms, t + 30 * ms, hostRate);
            const double here = sonivo::test::energyDb (audio, t, ms / 2);
            rise = std::max (rise, here - std::max (before.loudest, after.loudest));
            dip = std::max (dip, std::min (before.quietest, after.quietest) - here);
        }
        std::printf ("    %s: highest rise %.2f dB, deepest dip %.2f dB\n", rows[(size_t)i].what, rise, dip);
        EXPECT_LE (rise, 1.0) << "a millisecond louder than both sides";
        EXPECT_LE (dip, 1.0) << "a millisecond quieter than both sides";
    }
}
