// What a musician hears of a sliced loop through the built plug-in in a host (VST3, 48 kHz,
// 512-frame blocks): a drum-like loop and a saw whose level rises within each beat, whose
// neighbouring slices differ, played in the Sliced, Looped, Vari-Speed and Pitch-Speed
// resampling modes, with every other eighth reversed or not. No slice end, slice restart or
// reversed-slice join brings in sound from outside its slice: no 1-ms window more than 3 dB
// above the material on both sides of it, no step more than 3 times the material's own
// there. (The engine's own table, tests/engine/LoopSliceJoinTest.cpp, plays every mode and
// ratio at more tempi and pitches.)

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/plugin/HostedPlayer.h"
#include "tests/plugin/HostedPlayerState.h"
#include "tests/plugin/HostedPlugin.h"
#include "tests/support/JoinMeasure.h"
#include "tests/support/LoopMaterial.h"
#include "tests/support/WavFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
using sonivo::test::hostBlock;
using sonivo::test::hostRate;
using sonivo::test::JoinFigures;
using sonivo::test::LoopOrder;
using sonivo::test::MaterialLevels;

constexpr double sampleRate = 44100.0;
constexpr int resamplingSlices = 16;
constexpr int flagSlices = 8;
// The longest a jump's fade takes, at the host's rate.
constexpr int fadeFrames = (int)((128 + 4 * 128) * hostRate / sampleRate) + 8;

struct Case
{
    bool drums; // else the saw
    int mode;   // 0 Vari-Speed, 1 Sliced, 2 Looped, 3 Pitch-Speed
    double ratio;
    bool reversed; // every other eighth
};

juce::String describe (const Case& c)
{
    const char* modes[] = {"Vari-Speed", "Sliced", "Looped", "Pitch-Speed"};
    return juce::String (c.drums ? "drums" : "saw") + ", " + modes[c.mode] + " x" +
           juce::String (c.ratio) + (c.reversed ? ", odd eighths reversed" : "");
}

juce::AudioBuffer<float> materialAudio (bool drums)
{
    return drums ? sonivo::test::makeDrumLoopAudio (87.0) : sonivo::test::makeRisingSawAudio (176400);
}

/** Sets (or adds) a saved engine parameter's value list in a player "state" element. */
void setSavedFlagList (juce::XmlElement& state, const juce::String& path,
                      const std::vector<bool>& values)
{
    sonivo::test::setSavedEngineValue (state, path, values.front () ? "1" : "0");
    auto* p = state.getChildByAttribute ("prefix", "engine")->getChildByAttribute ("name", path);
    p->deleteAllChildElements ();
    for (bool v : values)
        p->createNewChildElement ("v")->addTextElement (v ? "1" : "0");
}

/** Writes both loops under HOME; the edit that puts the cases on loops 0, 1, ... at the
    pitch, saved at the host's tempo. */
std::function<void (juce::XmlElement&)> casesState (double tempo, double pitch,
                                                    const std::vector<Case>& cases)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                            .getChildFile ("slice-join-loops");
    const auto drums = sonivo::test::writeWavFile (folder.getChildFile ("Drum_087_h.wav"),
                                                   materialAudio (true), sampleRate);
    const auto saw = sonivo::test::writeWavFile (folder.getChildFile ("Rise_120_h.wav"),
                                                 materialAudio (false), sampleRate);
    return [=] (juce::XmlElement& s)
    {
        using sonivo::test::setSavedEngineValue;
        for (size_t i = 0; i < cases.size (); ++i)
        {
            const auto& c = cases[i];
            const auto loop = "loop" + juce::String ((int)i) + ".";
            setSavedEngineValue (s, loop + "fileName",
                                 (c.drums ? drums : saw).getFullPathName ());
            setSavedEngineValue (s, loop + "gain.xyMode", "1");
            setSavedEngineValue (s, loop + "pitchSemitones.xyMode", juce::String (pitch));
            setSavedEngineValue (s, loop + "resamplingMode", juce::String (c.mode));
            setSavedEngineValue (s, loop + "resamplingRatio.xyMode", juce::String (c.ratio));
            if (c.reversed)
            {
                setSavedEngineValue (s, loop + "reverse.snapMode", juce::String (flagSlices));
                std::vector<bool> flags;
                for (int k = 0; k < flagSlices; ++k)
                    flags.push_back (k % 2 == 1);
                setSavedFlagList (s, loop + "reverse.slices", flags);
            }
        }
        setSavedEngineValue (s, "master.masterBpm", juce::String (tempo));
        setSavedEngineValue (s, "master.outputBpm", juce::String (tempo));
    };
}

/** Where the case's loop joins audio that does not run on from what it played. */
std::vector<double> joinTimes (const Case& c)
{
    return sonivo::test::loopJoinTimes (c.mode, c.ratio, c.reversed, resamplingSlices, flagSlices);
}
} // namespace

TEST (HostedSliceJoin, NoJoinOfASlicedLoopBringsInSoundFromOutsideItsSlice)
{
    const std::vector<Case> cases = {
        {true, 1, 2.0, false},  {true, 2, 2.0, true},  {true, 2, 0.5, false},
        {true, 0, 0.5, true},   {true, 3, 2.0, true},  {false, 1, 2.0, true},
        {false, 2, 2.0, false}, {false, 0, 0.5, true}, {false, 3, 0.5, true},
    };
    const MaterialLevels drumLevels (materialAudio (true), sampleRate),
        sawLevels (materialAudio (false), sampleRate);
    // Rows: the host's tempo and the loops' pitch (the drums are at 87 bpm, the saw at 120).
    for (const auto& [tempo, pitch] : {std::pair{120.0, 0.0}, std::pair{140.0, -7.0}})
    {
        SCOPED_TRACE (juce::String (tempo) + " bpm, pitch " + juce::String (pitch));
        sonivo::test::HostedPlayer player ("VST3", false, hostRate, hostBlock, tempo,
                                           casesState (tempo, pitch, cases));
        ASSERT_NE (player.plugin, nullptr) << player.error;
        for (size_t i = 0; i < cases.size (); ++i)
        {
            const auto& c = cases[i];
            SCOPED_TRACE (describe (c));
            ASSERT_TRUE (sonivo::test::waitUntilLoopSounds (*player.plugin, player.transport,
                                                            36 + (int)i, 0));
            // A pass at the host's tempo (the length the mode gives it), in output frames.
            const double bars = c.drums ? 1.0 : 2.0;
            const double lengthRatio = c.mode == 0 || c.mode == 3 ? c.ratio : 1.0;
            const double pass = bars * 4.0 * 60.0 / tempo * hostRate / lengthRatio;
            const double part = c.drums ? 1.0 : 0.5; // the saw's beats are alike
            const int frames = (int)(part * pass) + (int)(0.1 * hostRate);
            const auto audio = sonivo::test::playFirstChannel (
                *player.plugin, player.transport, hostBlock, frames + (int)(0.3 * hostRate),
                {{0, (int)i, true}, {frames, (int)i, false}});
            std::vector<float> heard (audio.getReadPointer (0), audio.getReadPointer (0) + frames);
            // The loop starts where it first sounds (the note's frame, and the converter's
            // delay to the host's rate).
            int start = 0;
            while (start < frames && heard[(size_t)start] == 0.0f)
                ++start;
            ASSERT_LT (start, (int)(0.01 * hostRate));

            // The material each frame plays, its level and its steps: as many frames of the
            // sample as an output frame moves through (at the ratio in the Sliced and Looped
            // modes, the pass's pace else), at the pitch.
            const LoopOrder order{c.mode, c.ratio, c.reversed};
            const auto& levels = c.drums ? drumLevels : sawLevels;
            const double sampleFrames = materialAudio (c.drums).getNumSamples ();
            const double pace = sampleFrames / pass * (c.mode == 1 || c.mode == 2 ? c.ratio : 1.0)
                                * std::pow (2.0, pitch / 12.0);
            std::vector<double> material (heard.size ()), materialStep (heard.size ());
            for (size_t t = 0; t < material.size (); ++t)
            {
                const double part = order.partAt (((double)t - start) / pass);
                material[t] = levels.dbAt (part);
                materialStep[t] = levels.stepAt (part) * std::max (1.0, pace);
            }
            std::vector<int> joins;
            for (const double t : joinTimes (c))
                if (t <= part)
                    joins.push_back (start + (int)std::lround (t * pass));
            const std::vector<float> noCut;
            const auto worst = sonivo::test::measureJoins (
                {heard, noCut, material, hostRate, &materialStep}, joins, fadeFrames);
            EXPECT_LE (worst.rise, 3.0) << "a burst louder than both sides at " << worst.riseAt;
            EXPECT_LE (worst.stepRatio, 3.0) << "a step harder than the material's own at "
                                             << worst.stepAt;
            std::printf ("%-40s %3.0f bpm, pitch %+3.0f: highest rise %5.1f dB, largest step x%4.1f\n",
                         describe (c).toRawUTF8 (), tempo, pitch, worst.rise, worst.stepRatio);
        }
    }
}
