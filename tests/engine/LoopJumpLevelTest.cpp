// Every jump a playing loop makes inside its rendering is inaudible: the join of a loop range
// (from its end back to its begin), the joins of reversed slices and the restarts of the
// Looped resampling mode keep a steady tone's level, and bring in nothing from outside what
// the loop plays there (a saw whose level rises within each beat: both sides of every join
// quiet, the neighbouring audio loud).

#include "tests/engine/LoopPlayTestSupport.h"
#include "tests/support/ThreadSanitizer.h"

#include <cstdio>

namespace sonivo::test
{
namespace jumpLevelTest
{
constexpr int millisecond = 44;
constexpr int beat = twoBars / 8;

/** The steady 441 Hz tone. */
juce::File toneLoop ()
{
    return twoBarLoop ("Tone_120_q", [] (int i) { return (float)(0.35 * loopSine (i)); });
}

/** A 441 Hz saw whose level rises from 0.1 to 1 within each beat. */
juce::File sawLoop ()
{
    return twoBarLoop ("Saws_120_q", [] (int i) {
        const double level = 0.1 + 0.9 * (i % beat) / beat;
        return (float)(0.5 * level * (2.0 * (i % 100) / 100.0 - 1.0));
    });
}

enum class Jump
{
    range,           // begin 0.25, end 0.5: from the end of beat 3 back to beat 2
    reversedEighths, // eighths (beats) 1, 3, 5, 7 reversed
    loopedTwice      // Looped mode at ratio 2: every sixteenth restarts half way
};

struct Case
{
    Jump jump;
    double pitch;
    bool saw;
};

juce::String describe (const Case& c)
{
    const char* jumps[] = {"loop range 0.25 to 0.5", "odd eighths reversed", "Looped x2"};
    return juce::String (jumps[(int)c.jump]) + ", pitch " + juce::String (c.pitch) +
           (c.saw ? ", saw" : ", tone");
}

/** How much of one pass through the loop to play: past a join of the range, both joins of
    a reversed slice, four restarts. */
double partPlayed (Jump jump)
{
    return jump == Jump::range ? 0.3 : jump == Jump::reversedEighths ? 0.28 : 0.14;
}

/** The 1-ms level (decibels) of the windows centred every 4 frames, and the range of those
    levels over any stretch of them. */
struct Levels
{
    static constexpr int hop = 4;

    explicit Levels (const std::vector<float>& audio)
    {
        for (int centre = millisecond / 2; centre + millisecond / 2 <= (int)audio.size ();
             centre += hop)
        {
            double sum = 0.0;
            for (int i = centre - millisecond / 2; i < centre + millisecond / 2; ++i)
                sum += (double)audio[(size_t)i] * audio[(size_t)i];
            db.push_back (10.0 * std::log10 (sum / millisecond + 1.0e-12));
        }
        // Sparse tables of the quietest and loudest over 2^k windows.
        quietest.push_back (db);
        loudest.push_back (db);
        for (size_t span = 2; span <= db.size (); span *= 2)
        {
            const auto& q = quietest.back ();
            const auto& l = loudest.back ();
            std::vector<double> nq, nl;
            for (size_t i = 0; i + span <= db.size (); ++i)
            {
                nq.push_back (std::min (q[i], q[i + span / 2]));
                nl.push_back (std::max (l[i], l[i + span / 2]));
            }
            quietest.push_back (std::move (nq));
            loudest.push_back (std::move (nl));
        }
    }
    /** The windows centred from frame `from` to frame `to`. */
    std::pair<double, double> range (int from, int to) const
    {
        const int a = juce::jmax (0, (from - millisecond / 2) / hop);
        const int b = juce::jmin ((int)db.size () - 1, (to - millisecond / 2) / hop);
        const int k = (int)std::floor (std::log2 ((double)(b - a + 1)));
        const size_t span = (size_t)1 << k;
        const size_t last = (size_t)b + 1 - span;
        return {std::min (quietest[(size_t)k][(size_t)a], quietest[(size_t)k][last]),
                std::max (loudest[(size_t)k][(size_t)a], loudest[(size_t)k][last])};
    }
    int frameOf (size_t window) const { return (int)window * hop + millisecond / 2; }

    std::vector<double> db;
    std::vector<std::vector<double>> quietest, loudest;
};

/** How far a window lies, at worst, above the loudest and below the quietest of the level
    around it, and where (frames). */
struct Worst
{
    double excess = -100.0, dip = -100.0;
    int excessAt = 0, dipAt = 0;
};

/** Every 1-ms window of audio against the windows 5 to 30 ms either side of it (the level
    around it): something louder than both sides came in, or a dip. Where the loop's own
    audio is loud at a join (hardCut: the same loop played with its jumps cut, not faded), a
    window may be as loud as that audio is within 10 ms of it (real-time stretching may place
    the two renderings that far apart): what counts is what the fade brings in. From 80 ms
    after the start (the note's attack) to 30 ms before the end. */
Worst worstAgainstAround (const std::vector<float>& audio, const std::vector<float>* hardCut)
{
    const Levels levels (audio);
    const std::unique_ptr<Levels> own (hardCut != nullptr ? new Levels (*hardCut) : nullptr);
    Worst worst;
    const int first = 80 * millisecond, last = (int)audio.size () - 30 * millisecond;
    for (size_t w = 0; w < levels.db.size (); ++w)
    {
        const int t = levels.frameOf (w);
        if (t < first || t > last)
            continue;
        const auto before = levels.range (t - 30 * millisecond, t - 5 * millisecond);
        const auto after = levels.range (t + 5 * millisecond, t + 30 * millisecond);
        double loudest = std::max (before.second, after.second);
        if (own != nullptr)
            loudest = std::max (loudest,
                                own->range (t - 10 * millisecond, t + 10 * millisecond).second);
        const double excess = levels.db[w] - loudest;
        const double dip = std::min (before.first, after.first) - levels.db[w];
        if (excess > worst.excess)
            worst.excess = excess, worst.excessAt = t;
        if (dip > worst.dip)
            worst.dip = dip, worst.dipAt = t;
    }
    return worst;
}

/** Every jump on both loops at every pitch. The sanitizer build plays one pitch: the
    rendering at another pitch without real-time stretching, the loop's own audio with it;
    the others take the same threads with other numbers. */
std::vector<Case> everyCase (bool realtime)
{
    std::vector<Case> cases;
    for (const bool saw : {false, true})
        for (const double pitch : {0.0, 7.0, -7.0})
            for (const Jump jump : {Jump::range, Jump::reversedEighths, Jump::loopedTwice})
                if (!underThreadSanitizer || pitch == (realtime ? 0.0 : 7.0))
                    cases.push_back ({jump, pitch, saw});
    return cases;
}

/** Sets a loop up for its case (before its file, so that it is prepared once). */
void setUp (PipelineEngine& e, int loop, const Case& c)
{
    e.setDouble (loop, "pitchSemitones.xyMode", c.pitch);
    switch (c.jump)
    {
    case Jump::range:
        e.setDouble (loop, "beginLoopFraction", 0.25);
        e.setDouble (loop, "endLoopFraction", 0.5);
        break;
    case Jump::reversedEighths:
    {
        e.loopParam (loop, "reverse.snapMode")->getValue ()->setAsInt (8);
        auto* slices = e.loopParam (loop, "reverse.slices");
        for (int s = 0; s < 8; ++s)
            slices->getValueList ()->getItem (s)->setAsBool (s % 2 == 1);
        slices->notifyListeners (false);
        break;
    }
    case Jump::loopedTwice:
        e.loopParam (loop, "resamplingMode")->getValue ()->setAsInt (2);
        e.setDouble (loop, "resamplingRatio.xyMode", 2.0);
        break;
    }
}

bool allSettled (PipelineEngine& e, int count)
{
    for (int i = 0; i < count; ++i)
        if (!e.isSettled (i))
            return false;
    return true;
}

/** Loads every case into a loop of its own: first one loop per rendering (the two sounds at
    each pitch), then the others, which find those renderings in the pool. False when the
    loops are not ready within 90 s. */
bool loadEveryCase (PipelineEngine& e, const std::vector<Case>& cases)
{
    for (int i = 0; i < (int)cases.size (); ++i)
        setUp (e, i, cases[(size_t)i]);
    for (const bool firsts : {true, false})
    {
        for (int i = 0; i < (int)cases.size (); ++i)
        {
            const auto& c = cases[(size_t)i];
            if ((c.jump == Jump::range) == firsts)
                e.loopParam (i, "fileName")
                    ->getValue ()
                    ->setFromString ((c.saw ? sawLoop () : toneLoop ()).getFullPathName ());
        }
        pumpMessagesFor (30);
        if (!pumpMessagesUntil ([&] { return allSettled (e, (int)cases.size ()); }, 90000))
            return false;
    }
    return true;
}

/** Plays every case at every host tempo, with real-time master stretching on or off, and
    checks each against the levels around it. */
void checkEveryJump (bool realtime, const std::vector<double>& tempos)
{
    const auto cases = everyCase (realtime);
    std::unique_ptr<LoopPlayer> player;
    // The grid's worst rows, printed for the record.
    Worst worstOfAll;
    juce::String excessRow, dipRow;
    for (const double bpm : tempos)
    {
        // Without real-time stretching every tempo has renderings of its own; with it the
        // loops keep theirs, made at their own tempo.
        if (player == nullptr || !realtime)
        {
            player = std::make_unique<LoopPlayer> (realtime);
            player->setTempo (120.0, bpm);
            ASSERT_TRUE (loadEveryCase (player->e, cases));
        }
        else
        {
            player->setTempo (120.0, bpm);
        }

        for (int i = 0; i < (int)cases.size (); ++i)
        {
            const auto& c = cases[(size_t)i];
            SCOPED_TRACE (describe (c) + " at " + juce::String (bpm) + " bpm" +
                          (realtime ? ", real-time master stretching" : ""));
            const double pass = twoBars * 120.0 / bpm;
            const int frames = (int)(partPlayed (c.jump) * pass);
            // The saw's own audio at its joins, cut without a fade; a stretched rendering
            // carries the end of a loud beat into the start of the next (its slices' own
            // material, which a reversed slice plays last).
            std::vector<float> cut;
            if (c.saw)
            {
                auto* fadeLength = player->e.loopParam (i, "crossfadeBufferSize")->getValue ();
                const int length = fadeLength->getAsInt ();
                fadeLength->setAsInt (0);
                cut = player->play (i, frames);
                fadeLength->setAsInt (length);
            }
            const auto played = player->play (i, frames);
            const auto worst = worstAgainstAround (played, c.saw ? &cut : nullptr);
            const auto row = describe (c) + " at " + juce::String (bpm) + " bpm";
            if (worst.excess > worstOfAll.excess)
                worstOfAll.excess = worst.excess, excessRow = row;
            if (!c.saw && worst.dip > worstOfAll.dip)
                worstOfAll.dip = worst.dip, dipRow = row;
            EXPECT_LE (worst.excess, 1.0)
                << "a window louder than both sides at " << worst.excessAt << " frames";
            if (!c.saw)
            {
                EXPECT_LE (worst.dip, 1.0)
                    << "a window quieter than both sides at " << worst.dipAt << " frames";
            }
        }
    }
    std::printf ("%s: highest rise %.2f dB (%s), deepest dip %.2f dB (%s)\n",
                 realtime ? "real-time master stretching" : "renderings per tempo",
                 worstOfAll.excess, excessRow.toRawUTF8 (), worstOfAll.dip, dipRow.toRawUTF8 ());
}

TEST (LoopJumpLevel, EveryJumpKeepsTheLevelAroundIt)
{
    // A part of the grid: scripts/loop-jump-grid runs all of it (every 10 bpm from 80 to 140,
    // half a minute). The sanitizer build plays one tempo. At 90 bpm, pitch -7, the saw's
    // rendering carries the end of a loud beat past the start of the next, where a reversed
    // beat ends.
    const std::vector<double> tempos = underThreadSanitizer
                                           ? std::vector<double>{110.0}
                                           : std::vector<double>{80.0, 90.0, 110.0, 140.0};
    for (const bool realtime : {false, true})
        checkEveryJump (realtime, tempos);
}

TEST (LoopJumpLevel, AJumpSoonAfterANoteFadesAsAtTheFirstNote)
{
    // A loop range of 441 frames: its first join comes before the 20 ms of audio a jump's
    // fade looks back on. What the loop played before its note is silence, so every note
    // (the first, and one after another note) sounds the same.
    LoopPlayer player (false);
    player.setTempo (120.0, 120.0);
    player.e.setDouble (0, "beginLoopFraction", 0.25);
    player.e.setDouble (0, "endLoopFraction", 0.25 + 441.0 / twoBars);
    ASSERT_TRUE (player.e.load (0, sawLoop ().getFullPathName ()));
    const auto first = player.play (0, 4410);
    const auto again = player.play (0, 4410);
    int differing = 0;
    for (size_t i = 0; i < first.size (); ++i)
        differing += first[i] != again[i] ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

TEST (LoopJumpLevel, DISABLED_EveryJumpKeepsTheLevelAroundItAtEveryTempo)
{
    // The whole grid, which scripts/loop-jump-grid runs.
    for (const bool realtime : {false, true})
        checkEveryJump (realtime, {80.0, 90.0, 100.0, 110.0, 120.0, 130.0, 140.0});
}
} // namespace jumpLevelTest
} // namespace sonivo::test
