// Every slice end, slice restart and reversed-slice join of a loop whose neighbouring slices
// differ (a drum-like loop, a saw whose level rises within each beat) brings in nothing from
// outside the slice, in every resampling mode at ratios 2 and 0.5, at the loop's own tempo
// and others, at pitch 0 and +-7: no 1-ms window louder than both sides of the join by more
// than 3 dB, no sample step more than 3 times the material's own there.

#include "tests/engine/LoopPlayTestSupport.h"
#include "tests/support/JoinMeasure.h"
#include "tests/support/LoopMaterial.h"
#include "tests/support/ThreadSanitizer.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace sonivo::test
{
namespace sliceJoinTest
{
constexpr int resamplingSlices = 16; // the resampling slices' default grid
constexpr int flagSlices = 8;
// The longest a jump's fade takes: up to 128 frames of the hold alone, then 128 frames, or up
// to four times that over slowly moving material (44.1 kHz).
constexpr int fadeFrames = 128 + 4 * 128;

enum class Material
{
    drums, // one bar at 87 bpm
    saw    // two bars at 120 bpm, rising within each beat
};

juce::AudioBuffer<float> materialAudio (Material m)
{
    return m == Material::drums ? makeDrumLoopAudio (87.0) : makeRisingSawAudio (twoBars);
}

/** The loop's file, named with its tempo. */
juce::File materialFile (Material m)
{
    const auto file = pipelineFolder ().getChildFile (m == Material::drums ? "Drum_087_j.wav"
                                                                           : "Rise_120_j.wav");
    if (!file.existsAsFile ())
        writeWav (file, materialAudio (m));
    return file;
}

const MaterialLevels& levelsOf (Material m)
{
    static const MaterialLevels drums (materialAudio (Material::drums)),
        saw (materialAudio (Material::saw));
    return m == Material::drums ? drums : saw;
}

struct Case
{
    Material material;
    int mode; // 0 Vari-Speed, 1 Sliced, 2 Looped, 3 Pitch-Speed
    double ratio;
    bool reversed; // every other eighth reversed
    double pitch;
};

juce::String describe (const Case& c)
{
    const char* modes[] = {"Vari-Speed", "Sliced", "Looped", "Pitch-Speed"};
    return juce::String (c.material == Material::drums ? "drums" : "saw") + ", " +
           modes[c.mode] + " x" + juce::String (c.ratio) +
           (c.reversed ? ", odd eighths reversed" : "");
}

/** Where the case's loop joins audio that does not run on from what it played. */
std::vector<double> joinTimes (const Case& c)
{
    return loopJoinTimes (c.mode, c.ratio, c.reversed, resamplingSlices, flagSlices);
}

/** Sets a loop up for its case (before its file, so that it is prepared once), at unity
    gain: the level is the material's. */
void setUp (PipelineEngine& e, int loop, const Case& c)
{
    e.setDouble (loop, "gain.xyMode", 1.0);
    e.setDouble (loop, "pitchSemitones.xyMode", c.pitch);
    e.loopParam (loop, "resamplingMode")->getValue ()->setAsInt (c.mode);
    e.setDouble (loop, "resamplingRatio.xyMode", c.ratio);
    if (c.reversed)
    {
        e.loopParam (loop, "reverse.snapMode")->getValue ()->setAsInt (flagSlices);
        auto* slices = e.loopParam (loop, "reverse.slices");
        for (int s = 0; s < flagSlices; ++s)
            slices->getValueList ()->getItem (s)->setAsBool (s % 2 == 1);
        slices->notifyListeners (false);
    }
}

/** Loads every case into a loop of its own, first one loop per rendering, then the others,
    which find it in the pool. False when the loops are not ready within 90 s. */
bool loadEveryCase (PipelineEngine& e, const std::vector<Case>& cases)
{
    // The renderings: one per material, and one more for Pitch-Speed, which renders without
    // stretching.
    std::map<juce::String, int> firstOfRendering;
    for (int i = 0; i < (int)cases.size (); ++i)
    {
        setUp (e, i, cases[(size_t)i]);
        const auto key = juce::String ((int)cases[(size_t)i].material) +
                         (cases[(size_t)i].mode == 3 ? "pitch-speed" : "");
        firstOfRendering.emplace (key, i);
    }
    const auto settled = [&]
    {
        for (int i = 0; i < (int)cases.size (); ++i)
            if (!e.isSettled (i))
                return false;
        return true;
    };
    for (const bool firsts : {true, false})
    {
        for (int i = 0; i < (int)cases.size (); ++i)
        {
            bool isFirst = false;
            for (const auto& entry : firstOfRendering)
                isFirst = isFirst || entry.second == i;
            if (isFirst == firsts)
                e.loopParam (i, "fileName")
                    ->getValue ()
                    ->setFromString (materialFile (cases[(size_t)i].material).getFullPathName ());
        }
        pumpMessagesFor (30);
        if (!pumpMessagesUntil (settled, 90000))
            return false;
    }
    return true;
}

/** Every resampling mode at ratios 2 and 0.5, plain and with odd eighths reversed, and the
    reversed eighths without resampling, on both loops. */
std::vector<Case> casesAt (double pitch)
{
    std::vector<Case> cases;
    for (const Material m : {Material::drums, Material::saw})
    {
        for (int mode : {0, 1, 2, 3})
            for (double ratio : {2.0, 0.5})
                for (bool reversed : {false, true})
                    cases.push_back ({m, mode, ratio, reversed, pitch});
        // Without resampling, where every mode plays alike.
        cases.push_back ({m, 2, 1.0, true, pitch});
    }
    return cases;
}

/** The worst of a row (material, mode, ratio, reversal) over the tempi and pitches played,
    and where it came. */
struct Row
{
    JoinFigures worst;
    juce::String riseWhere, stepWhere;
};

/** Plays every case at the tempo and pitch, with its joins faded and cut, and measures
    every join; expects each within the limits, and keeps the worst of each row. Prints every
    case when asked. The drums play a pass, each of their sixteenths another; the saw half a
    pass, its beats being alike (a whole one where the loop's end is its only join). */
void checkEveryJoin (double bpm, double pitch, std::map<juce::String, Row>& rows,
                     bool printEveryCase)
{
    const auto cases = casesAt (pitch);
    LoopPlayer player (false);
    player.setTempo (bpm, bpm);
    ASSERT_TRUE (loadEveryCase (player.e, cases));
    for (int i = 0; i < (int)cases.size (); ++i)
    {
        const auto& c = cases[(size_t)i];
        const auto where = juce::String (bpm) + " bpm, pitch " + juce::String (pitch);
        SCOPED_TRACE (describe (c) + " at " + where);
        const int length = player.e.loopParam (i, "totalLength")->getValue ()->getAsInt ();
        const double lengthRatio = player.e.getDouble (i, "resamplingLengthRatio");
        ASSERT_GT (length, 0);
        const double pass = length / lengthRatio;
        const auto times = joinTimes (c);
        // Half a pass of the saw holds joins of every kind but the loop's end: the whole
        // pass where that is the only one.
        const double played = c.material == Material::drums || times.front () >= 1.0 ? 1.0 : 0.5;
        const int frames = (int)(played * pass) + 4410; // past the join at its end

        // The same frames with every join cut: the material on both sides of each join.
        auto* fadeLength = player.e.loopParam (i, "crossfadeBufferSize")->getValue ();
        const int fade = fadeLength->getAsInt ();
        fadeLength->setAsInt (0);
        const auto cut = player.play (i, frames);
        fadeLength->setAsInt (fade);
        const auto heard = player.play (i, frames);

        std::vector<int> joins;
        for (const double t : times)
            if (t <= played)
                joins.push_back ((int)std::lround (t * pass));
        ASSERT_FALSE (joins.empty ());
        const LoopOrder order{c.mode, c.ratio, c.reversed};
        std::vector<double> material (heard.size ());
        for (size_t t = 0; t < material.size (); ++t)
            material[t] = levelsOf (c.material).dbAt (order.partAt ((double)t / pass));
        const auto worst = measureJoins ({heard, cut, material, pipelineRate}, joins, fadeFrames);
        EXPECT_LE (worst.rise, 3.0) << "a burst louder than both sides at " << worst.riseAt;
        EXPECT_LE (worst.stepRatio, 3.0) << "a step harder than the material's own at "
                                         << worst.stepAt;

        if (printEveryCase)
            std::printf ("%-48s %-22s rise %6.1f dB, step x%5.1f\n",
                         describe (c).toRawUTF8 (), where.toRawUTF8 (), worst.rise,
                         worst.stepRatio);
        auto& row = rows[describe (c)];
        if (worst.rise > row.worst.rise)
            row.riseWhere = where;
        if (worst.stepRatio > row.worst.stepRatio)
            row.stepWhere = where;
        row.worst.takeWorst (worst);
    }
}

/** Every case at each tempo and pitch (pairs of them); prints the worst of every row. */
void checkGrid (const std::vector<std::pair<double, double>>& settings, bool printEveryCase)
{
    std::map<juce::String, Row> rows;
    for (const auto& [bpm, pitch] : settings)
        checkEveryJoin (bpm, pitch, rows, printEveryCase);
    for (const auto& [name, row] : rows)
        std::printf ("%-48s highest rise %6.1f dB (%s), largest step x%5.1f (%s)\n",
                     name.toRawUTF8 (), row.worst.rise, row.riseWhere.toRawUTF8 (),
                     row.worst.stepRatio, row.stepWhere.toRawUTF8 ());
}

TEST (LoopSliceJoin, NoJoinBringsInSoundFromOutsideItsSlice)
{
    // A part of the grid: the drums' own tempo, the saw's, a slower and the fastest, each at
    // one pitch; scripts/loop-jump-grid plays every 10 bpm from 80 to 140 at every pitch. The
    // sanitizer build plays one of them: the others take the same threads with other numbers.
    // At 100 bpm the drums' stretch smears a hat's first frames ahead of its slice, where a
    // Looped x2 slice ends right before it.
    if (underThreadSanitizer)
        checkGrid ({{140.0, -7.0}}, false);
    else
        checkGrid ({{87.0, 0.0}, {120.0, 0.0}, {100.0, 0.0}, {100.0, 7.0}, {140.0, -7.0}}, false);
}

TEST (LoopSliceJoin, DISABLED_NoJoinBringsInSoundFromOutsideItsSliceAtEveryTempo)
{
    // The whole grid, which scripts/loop-jump-grid runs.
    std::vector<std::pair<double, double>> settings;
    for (const double bpm : {80.0, 90.0, 100.0, 110.0, 120.0, 130.0, 140.0})
        for (const double pitch : {0.0, 7.0, -7.0})
            settings.push_back ({bpm, pitch});
    checkGrid (settings, true);
}
} // namespace sliceJoinTest
} // namespace sonivo::test
