// A reversed loop plays in the order its reverse settings give in every resampling mode:
// whether the resampler plays a slice's material once, repeats it, stops it short or follows
// the tempo by speed, and whether it restarts the source at slice starts or not.

#include "tests/engine/LoopPlayTestSupport.h"
#include "tests/support/ThreadSanitizer.h"

namespace sonivo::test
{
namespace reverseOrderTest
{
constexpr int resamplingSlices = 16; // the resampling slices' default grid
constexpr int flagSlices = 8;
constexpr double rampPeak = 0.5;

/** Two bars at 120 bpm of a 441 Hz tone whose level rises linearly from 0 to rampPeak: the
    level tells which part of the loop plays. */
juce::File rampLoop ()
{
    return twoBarLoop ("Ramp_120_q", [] (int i) {
        return (float)(rampPeak * i / twoBars * loopSine (i));
    });
}

struct Case
{
    int mode; // 0 Vari-Speed, 1 Sliced, 2 Looped, 3 Pitch-Speed
    double ratio; // "resamplingRatio.xyMode"
    bool global; // "globalReverse"
    bool flags; // every other eighth reversed ("reverse.slices")
};

juce::String describe (const Case& c)
{
    const char* modes[] = {"Vari-Speed", "Sliced", "Looped", "Pitch-Speed"};
    return juce::String (modes[c.mode]) + " x" + juce::String (c.ratio) +
           (c.global ? ", reversed" : "") + (c.flags ? ", odd eighths reversed" : "");
}

/** Where the loop's material comes from, frame by frame, as its settings say: the part of
    the sample (0 its start, 1 its end) that output frame t plays, or -1 for silence. */
struct Order
{
    double ratio, lengthRatio;
    int length;
    Case c;

    double partAt (int t) const
    {
        // The timeline runs through the sample at the loop's length ratio, round and round
        // (before the start lies the end).
        const double turns = (double)t * lengthRatio / length;
        const double time = turns - std::floor (turns);
        double place = time; // the slice's material at the timeline's pace
        if (c.mode == 1 || c.mode == 2)
        {
            // The slice's material at the resampling ratio, from the slice start: once, then
            // silence (Sliced) or again from the start (Looped).
            const double slot = std::floor (time * resamplingSlices);
            double into = (time * resamplingSlices - slot) * ratio;
            if (into >= 1.0 && c.mode == 1)
                return -1.0;
            into = std::fmod (into, 1.0);
            place = (slot + into) / resamplingSlices;
        }
        // A reversed eighth plays its material from the other end; a reversed loop plays
        // the eighths in mirrored order, each from its end.
        const int eighth = juce::jlimit (0, flagSlices - 1, (int)std::floor (place * flagSlices));
        const bool flagged = c.flags && eighth % 2 == 1;
        const double into = place * flagSlices - eighth;
        const int source = c.global ? flagSlices - 1 - eighth : eighth;
        const bool backwards = flagged != c.global;
        return (source + (backwards ? 1.0 - into : into)) / flagSlices;
    }
};

double toDb (double rms)
{
    return 20.0 * std::log10 (juce::jmax (rms, 1.0e-9));
}

class LoopReverseOrder : public ::testing::Test
{
protected:
    /** Plays every case on a loop of its own at the tempo and checks the level of every 1/128
        of half a pass through the loop against the level of the material that should play. */
    void checkAtTempo (double bpm, const std::vector<Case>& cases)
    {
        LoopPlayer player (false);
        auto& e = player.e;
        player.setTempo (bpm, bpm);
        const auto url = rampLoop ().getFullPathName ();
        for (int i = 0; i < (int)cases.size (); ++i)
        {
            const auto& c = cases[(size_t)i];
            e.setDouble (i, "gain.xyMode", 1.0); // unity: the level is the material's
            e.loopParam (i, "resamplingMode")->getValue ()->setAsInt (c.mode);
            e.setDouble (i, "resamplingRatio.xyMode", c.ratio);
            e.loopParam (i, "globalReverse")->getValue ()->setAsBool (c.global);
            if (c.flags)
            {
                e.loopParam (i, "reverse.snapMode")->getValue ()->setAsInt (flagSlices);
                auto* slices = e.loopParam (i, "reverse.slices");
                for (int s = 0; s < flagSlices; ++s)
                    slices->getValueList ()->getItem (s)->setAsBool (s % 2 == 1);
                slices->notifyListeners (false);
            }
        }
        // One loop prepares the tempo's rendering; the others find it in the pool.
        ASSERT_TRUE (e.load (0, url));
        for (int i = 1; i < (int)cases.size (); ++i)
            e.loopParam (i, "fileName")->getValue ()->setFromString (url);
        pumpMessagesFor (30);
        ASSERT_TRUE (pumpMessagesUntil (
            [&] {
                for (int i = 0; i < (int)cases.size (); ++i)
                    if (!e.isSettled (i))
                        return false;
                return true;
            },
            90000));

        for (int i = 0; i < (int)cases.size (); ++i)
        {
            const auto& c = cases[(size_t)i];
            SCOPED_TRACE (describe (c) + " at " + juce::String (bpm) + " bpm");
            const Order order{e.getDouble (i, "resamplingRatio"),
                              e.getDouble (i, "resamplingLengthRatio"),
                              e.loopParam (i, "totalLength")->getValue ()->getAsInt (), c};
            ASSERT_GT (order.length, 0);
            const int pass = (int)(order.length / order.lengthRatio);
            const auto played = player.play (i, pass / 2);
            checkOrder (played, order, pass / 128);
        }
    }

    /** Each window's level against the level of the material it should play, within 1 dB
        (or both below 40 dB under the ramp's peak). Windows within 6 ms of a place where the
        material jumps are left out: their fades are another test's. */
    static void checkOrder (const std::vector<float>& played, const Order& order, int window)
    {
        constexpr int margin = 265;
        const double floorDb = toDb (rampPeak / std::sqrt (2.0)) - 40.0;
        juce::String levels;
        int wrong = 0;
        for (int from = 0; from + window <= (int)played.size (); from += window)
        {
            double expected = 0.0, measured = 0.0;
            bool jumps = false;
            double last = order.partAt (from - margin);
            for (int t = from - margin + 1; t < from + window + margin; ++t)
            {
                const double part = order.partAt (t);
                jumps = jumps || std::abs (part - last) > 0.001;
                last = part;
            }
            for (int t = from; t < from + window; ++t)
            {
                const double part = order.partAt (t);
                const double level = part < 0.0 ? 0.0 : rampPeak * part;
                expected += level * level / 2.0;
                measured += (double)played[(size_t)t] * played[(size_t)t];
            }
            const double want = juce::jmax (floorDb, toDb (std::sqrt (expected / window)));
            const double got = juce::jmax (floorDb, toDb (std::sqrt (measured / window)));
            levels << juce::String (got - want, 1) << (jumps ? "* " : " ");
            if (!jumps && std::abs (got - want) > 1.0)
                ++wrong;
        }
        EXPECT_EQ (wrong, 0) << "level minus the expected level per window (* near a jump): "
                             << levels;
    }
};

/** Every mode at both ratios with every reverse setting. The sanitizer build keeps one
    ratio: the other takes the same threads with other numbers. */
std::vector<Case> everyCase ()
{
    std::vector<Case> cases;
    for (int mode : {0, 1, 2, 3})
        for (double ratio : underThreadSanitizer ? std::vector<double>{2.0}
                                                 : std::vector<double>{2.0, 0.5})
            for (const auto& [global, flags] :
                 {std::pair{true, false}, {false, true}, {true, true}})
                cases.push_back ({mode, ratio, global, flags});
    return cases;
}

TEST_F (LoopReverseOrder, EveryResamplingModePlaysTheOrderTheReverseSettingsGive)
{
    // At the loop's own tempo and at another (Pitch-Speed then resamples by the tempo too);
    // the sanitizer build plays the other, whose rendering takes the preparation thread.
    for (const double bpm : {120.0, 97.0})
        if (!underThreadSanitizer || bpm != 120.0)
            checkAtTempo (bpm, everyCase ());
}
} // namespace reverseOrderTest
} // namespace sonivo::test
