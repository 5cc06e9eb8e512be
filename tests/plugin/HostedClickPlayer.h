#pragma once

// The built plug-in in a host, playing a generated two-bar click loop at 120 bpm (a click on
// every beat) and a two-bar steady tone loop from notes inside the host's blocks under a
// playing transport, and what a listener hears of them: where each click starts and how loud
// it is, and the tone's level where the loop joins itself.

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/plugin/HeardClick.h"
#include "tests/plugin/HostedPlayer.h"
#include "tests/plugin/HostedPlayerState.h"
#include "tests/plugin/HostedPlugin.h"
#include "tests/plugin/TimedNotes.h"
#include "tests/support/WavFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace sonivo::test
{
/** The level in decibels of the 1-ms stretches of audio centred from `from` to `to`, every
    quarter of a millisecond: the quietest and the loudest. */
struct LevelRange
{
    double quietest = 1000.0, loudest = -1000.0;
};

inline LevelRange levelsOfMilliseconds (const juce::AudioBuffer<float>& audio, int from, int to,
                                        double rate)
{
    LevelRange range;
    const int half = (int)std::lround (0.0005 * rate), step = std::max (1, half / 2);
    for (int centre = from; centre <= to; centre += step)
    {
        const double db = energyDb (audio, centre, half);
        range.quietest = std::min (range.quietest, db);
        range.loudest = std::max (range.loudest, db);
    }
    return range;
}

/** The loops' files, written under HOME, and the edit that puts them in a player's state
    with the master tempo it is saved with. */
inline std::function<void (juce::XmlElement&)> clickAndToneLoopState (double savedTempo)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                          .getChildFile ("click-loop")
                          .getChildFile ("Loop_120_click.wav");
    writeWavFile (file, makeClickLoopAudio (), 44100.0, 24);
    // Two bars of 441 Hz: a whole number of periods, so the loop joins itself without a
    // step; stretched to 100 bpm a part of a period is left over.
    const auto tone = writeToneLoop ("Tone_120_t", 441.0, 176400, 0.35f);
    return [file, tone, savedTempo] (juce::XmlElement& s)
    {
        for (const char* loop : {"loop0.", "loop1."})
            setSavedEngineValue (s, juce::String (loop) + "fileName", file.getFullPathName ());
        setSavedEngineValue (s, "loop2.fileName", tone.getFullPathName ());
        setSavedEngineValue (s, "loop0.envelopeAttack", "0");
        setSavedEngineValue (s, "loop2.envelopeAttack", "0");
        setSavedEngineValue (s, "master.masterBpm", juce::String (savedTempo));
        setSavedEngineValue (s, "master.outputBpm", juce::String (savedTempo));
    };
}

/** One instance of the built plug-in with loops 0 and 1 on the click loop (loop 0 without
    attack, loop 1 with the default attack of 16 frames) and loop 2 on the tone loop (without
    attack), saved with a master tempo, its first output pair only, a playing transport at the
    host's tempo, prepared for the host's rate and block size. It renders blocks of blockSize
    frames, which may be set below the block size it was prepared for, as a host may render
    shorter blocks. */
class HostedClickPlayer : public HostedPlayer
{
public:
    HostedClickPlayer (const char* format, bool realtimeStretching, double hostRate, int block,
                       double hostTempo, double savedTempo)
        : HostedPlayer (format, realtimeStretching, hostRate, block, hostTempo,
                        clickAndToneLoopState (savedTempo))
    {
    }

    /** Renders frames of the first output channel in host blocks, each note in the block that
        holds its frame; a tempo map, when given, is followed from the first frame on (its
        frames counted from there). A watcher may end the rendering early (playFirstChannel). */
    juce::AudioBuffer<float> play (int frames, const std::vector<TimedNote>& notes,
                                   const TempoMap* map = nullptr,
                                   const BlockWatcher& watcher = {})
    {
        if (map != nullptr)
            transport.follow (*map);
        return playFirstChannel (*plugin, transport, blockSize, frames, notes, watcher);
    }

    /** Holds the loop's note for two beats now and then until it plays a click on its first
        frame and one a beat later: its sample has been prepared for the tempo (before, it may
        be silent or play a rendering for another tempo). False after 60 s. */
    bool waitUntilItPlaysTheBeat (int loop)
    {
        const double beat = 60.0 / transport.tempoNow () * rate;
        const int frames = (int)(2.0 * beat);
        return keepTryingForAMinute (
            [&]
            {
                const auto audio =
                    play (frames + (int)(0.2 * rate), {{0, loop, true}, {frames, loop, false}});
                const auto first = hearClick (audio, 0.0, rate),
                           second = hearClick (audio, beat, rate);
                return first.onset >= 0 && second.onset >= 0 &&
                       std::abs (second.onset - beat) < 0.002 * rate;
            });
    }

    /** Holds the loop's note for a beat now and then until it sounds: its sample has been
        prepared (nothing sounds before its first hand-over, which brings the rendering for
        the saved tempo). False after 60 s. */
    bool waitUntilItSounds (int loop)
    {
        const int frames = (int)(60.0 / transport.tempoNow () * rate);
        return keepTryingForAMinute (
            [&]
            {
                const auto audio =
                    play (frames + (int)(0.2 * rate), {{0, loop, true}, {frames, loop, false}});
                return audio.getMagnitude (0, 0, frames) > 0.1f;
            });
    }
};
} // namespace sonivo::test
