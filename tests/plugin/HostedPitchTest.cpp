// What a musician hears of a loop's pitch through the built plug-in in a host: a steady tone
// loop at 120 bpm, transposed by whole semitones, by the fine pitch and slice by slice, played
// at its own tempo and at another (stretched by the preparation). The frequency that comes out
// of the host's output must be the asked one within 3 cents.

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/plugin/HostedPlayer.h"
#include "tests/plugin/HostedPlayerState.h"
#include "tests/plugin/HostedPlugin.h"
#include "tests/support/ToneMeasure.h"
#include "tests/support/WavFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using sonivo::test::cents;
using sonivo::test::hostBlock;
using sonivo::test::hostRate;
using sonivo::test::measureFrequency;
using sonivo::test::setSavedEngineList;

constexpr double toneHz = 441.0;

/** One loop of the state: its whole semitones, fine pitch and, when given, per-slice
    semitones over as many slices. */
struct PitchRow
{
    double semitones, fine;
    std::vector<double> slices;
};

/** Writes the tone loop under HOME; the edit that puts it on loops 0, 1, ... with the rows'
    pitch settings, saved at tempo. */
std::function<void (juce::XmlElement&)> toneLoopState (double tempo,
                                                       const std::vector<PitchRow>& rows)
{
    const auto file = sonivo::test::writeToneLoop ("Tone_120_h", toneHz, 88200, 0.4f);
    return [file, tempo, rows] (juce::XmlElement& s)
    {
        using sonivo::test::setSavedEngineValue;
        for (size_t i = 0; i < rows.size (); ++i)
        {
            const auto loop = "loop" + juce::String ((int)i) + ".";
            setSavedEngineValue (s, loop + "fileName", file.getFullPathName ());
            setSavedEngineValue (s, loop + "envelopeAttack", "0");
            setSavedEngineValue (s, loop + "pitchSemitones.xyMode",
                                 juce::String (rows[i].semitones));
            setSavedEngineValue (s, loop + "pitchSemitones.fine", juce::String (rows[i].fine));
            if (!rows[i].slices.empty ())
            {
                setSavedEngineValue (s, loop + "pitchSemitones.snapMode",
                                     juce::String ((int)rows[i].slices.size ()));
                setSavedEngineList (s, loop + "pitchSemitones.slices", rows[i].slices);
            }
        }
        setSavedEngineValue (s, "master.masterBpm", juce::String (tempo));
        setSavedEngineValue (s, "master.outputBpm", juce::String (tempo));
    };
}

/** The built VST3 with loops 0, 1, ... on the tone loop with the rows' pitch settings, saved
    at the host's tempo (real-time master stretching off), its first output pair playing at
    48 kHz in 512-frame blocks on a running transport. */
class HostedTonePlayer : public sonivo::test::HostedPlayer
{
public:
    HostedTonePlayer (double tempo, const std::vector<PitchRow>& rows)
        : HostedPlayer ("VST3", false, hostRate, hostBlock, tempo, toneLoopState (tempo, rows))
    {
    }

    /** The first output channel while the loop's note is held for frames from the first,
        then released; rendered until the release is over, so that the next note starts the
        loop from its beginning. */
    juce::AudioBuffer<float> play (int loop, int frames)
    {
        return sonivo::test::playFirstChannel (*plugin, transport, hostBlock,
                                               frames + (int)(0.3 * hostRate),
                                               {{0, loop, true}, {frames, loop, false}});
    }
};

/** The frequency over output frames [from, to). */
double heardHz (const juce::AudioBuffer<float>& audio, int from, int to)
{
    return measureFrequency (audio.getReadPointer (0), from, to, hostRate);
}
} // namespace

TEST (HostedLoopPitch, ALoopSoundsAtItsPitchAtItsOwnTempoAndAtAnother)
{
    const std::vector<PitchRow> rows = {
        {-12.0, 0.0, {}},
        {-7.0, 0.0, {}},
        {7.0, 0.0, {}},
        {12.0, 0.0, {}},
        {0.0, 0.5, {}},
        {0.0, -0.5, {}},
        {0.0, 0.0, {0.0, 7.0, -5.0, 12.0}},
    };
    for (const double tempo : {120.0, 100.0})
    {
        SCOPED_TRACE (juce::String (tempo) + " bpm");
        HostedTonePlayer player (tempo, rows);
        ASSERT_NE (player.plugin, nullptr) << player.error;
        // The loop's bar at the host's tempo, in output frames.
        const int bar = (int)std::lround (4.0 * 60.0 / tempo * hostRate);
        for (size_t i = 0; i < rows.size (); ++i)
        {
            const auto& row = rows[i];
            SCOPED_TRACE ("loop " + juce::String ((int)i) + ": " + juce::String (row.semitones) +
                          " semitones, fine " + juce::String (row.fine));
            const int loop = (int)i;
            ASSERT_TRUE (
                sonivo::test::waitUntilLoopSounds (*player.plugin, player.transport, 36 + loop, 0));
            const auto audio = player.play (loop, bar);
            const std::vector<double> slices =
                row.slices.empty () ? std::vector<double>{0.0} : row.slices;
            const int part = bar / (int)slices.size ();
            for (size_t s = 0; s < slices.size (); ++s)
            {
                SCOPED_TRACE ("slice " + juce::String ((int)s));
                const double expected =
                    toneHz * std::pow (2.0, (row.semitones + row.fine + slices[s]) / 12.0);
                const int from = (int)s * part + 4000, to = (int)(s + 1) * part - 4000;
                EXPECT_NEAR (cents (heardHz (audio, from, to), expected), 0.0, 3.0);
            }
        }
    }
}
