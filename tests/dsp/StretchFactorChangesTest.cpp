// Every engine mode of both generations under factors that change as a player changes them:
// every block, every few blocks and at random moments, the stretch alone, the pitch alone and
// both, ten minutes of audio per mode. Every block must come out, and the input the engine
// takes must follow the stretch the blocks were asked at.

#include "tests/dsp/StretchTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_stretch_factor_changes_test
{
using namespace sonivo::test::dsp;

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;

struct EngineMode
{
    int generation, mode;
    /** Input frames the engine takes per hop at stretch 1.1 and pitch 1: the vocoders'
        analysis hop, the first-generation Pro engine's hop of a quarter frame, and for the
        monophonic engines the hop of their pitch-mark analysis. */
    int hop;
};

std::ostream& operator<< (std::ostream& os, const EngineMode& m)
{
    return os << "generation " << m.generation << " mode " << m.mode;
}

enum class Changes
{
    stretch,
    pitch,
    both
};

/** When the factors change: every `every` blocks, or (every = 0) after a seeded random
    number of blocks from 1 to 40. */
struct Schedule
{
    Changes what;
    int every;
};

const char* describe (Changes c)
{
    return c == Changes::stretch ? "stretch" : c == Changes::pitch ? "pitch" : "stretch and pitch";
}

/** The material, looped: a tone with a chord struck every half second and clicks on it. */
const std::vector<float>& material()
{
    static const std::vector<float> x = [] {
        StretchMaterial m;
        m.seconds = 12.0;
        m.toneStart = m.busyStart = 0.0;
        m.toneEnd = m.busyEnd = m.seconds;
        return m.make();
    }();
    return x;
}

/** The mode's engine on one channel. */
struct AnyEngine : AnyGenerationEngine
{
    explicit AnyEngine (const EngineMode& m) : AnyGenerationEngine (m.generation, m.mode, 1024, 1, rate) {}
};

class FactorChanges : public ::testing::TestWithParam<EngineMode>
{
};
} // namespace

// The player sets the factors before every block (pitch by reference) and hands the engine
// exactly the input it asks for. Nine schedules follow one another in one stream of ten
// minutes, each ending in a second and a half at stretch 1.1 and pitch 1. At the end of each
// of those calm stretches, the input taken beyond what the blocks' stretches asked for
// (frames taken minus the sum of block size over stretch) must be where it was in a calm
// stretch after a few seconds of changes, within one hop of the engine: a difference there is
// output that no
// longer follows the factors, and it grows without bound (seconds within minutes) where the
// factors change faster than the engine's hops. Every block must be rendered: process
// returns 0, and the tone that runs through the material keeps coming out.
TEST_P (FactorChanges, EveryBlockComesOutAndTheOutputFollowsTheFactors)
{
    const EngineMode mode = GetParam();
    AnyEngine engine (mode);
    ASSERT_TRUE (engine.valid());

    const Schedule schedules[] = {
        { Changes::stretch, 1 }, { Changes::pitch, 1 }, { Changes::both, 1 },
        { Changes::stretch, 4 }, { Changes::pitch, 4 }, { Changes::both, 4 },
        { Changes::stretch, 0 }, { Changes::pitch, 0 }, { Changes::both, 0 },
    };
    const int busyBlocks = static_cast<int> (65.5 * rate / block);
    const int calmBlocks = static_cast<int> (1.5 * rate / block);
    const int settledBlocks = static_cast<int> (1.0 * rate / block); // the calm's last second

    const auto& x = material();
    const int loop = static_cast<int> (x.size());
    std::vector<float> in (1 << 17), out (block);
    float* inRows[1] = { in.data() };
    float* outRows[1] = { out.data() };

    std::mt19937 random (2024u + static_cast<unsigned> (10 * mode.generation + mode.mode));
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    long long taken = 0;
    double asked = 0.0; // input frames the blocks' stretches asked for
    // The calm factors: a stretch whose blocks do not line up with the engines' hops, so
    // that the smallest excess over a calm second is the same whatever the hops' phase.
    const float calmStretch = 1.1f;
    float stretch = calmStretch, pitch = 1.0f;
    double reference = 0.0;
    std::size_t allocations = 0;

    // Runs `count` blocks, changing the factors by `schedule` (none: they stay); `settled` is
    // the smallest excess of input taken over its last second. False when a block did not
    // come out.
    auto runBlocks = [&] (int count, const Schedule* schedule, double& settled) {
        settled = 1e300;
        int untilChange = 0;
        double level = 0.0;
        RealtimeAllocationCounter counter; // nothing in the loop allocates but the engine
        for (int b = 0; b < count; ++b)
        {
            if (schedule != nullptr && --untilChange <= 0)
            {
                untilChange = schedule->every > 0 ? schedule->every : 1 + static_cast<int> (unit (random) * 40.0);
                if (schedule->what != Changes::pitch)
                    stretch = static_cast<float> (std::exp (std::log (0.5) + unit (random) * std::log (4.0)));
                if (schedule->what != Changes::stretch)
                    pitch = static_cast<float> (std::pow (2.0, (unit (random) * 24.0 - 12.0) / 12.0));
            }
            float p = pitch;
            if (engine.setFactors (&p, stretch) != 0)
            {
                ADD_FAILURE() << "factors refused: stretch " << stretch << ", pitch " << pitch;
                return false;
            }
            const int need = engine.framesNeeded (block);
            if (need < 0 || need > static_cast<int> (in.size()))
            {
                ADD_FAILURE() << "input need " << need << " at block " << b;
                return false;
            }
            for (int i = 0; i < need; ++i)
                in[static_cast<std::size_t> (i)] = x[static_cast<std::size_t> ((taken + i) % loop)];
            const int status = engine.process (inRows, need, outRows);
            if (status != 0)
            {
                ADD_FAILURE() << "process returned " << status << " at block " << b << " after " << asked / rate
                              << " s of input asked for";
                return false;
            }
            taken += need;
            asked += block / static_cast<double> (stretch);
            for (float v : out)
                level += static_cast<double> (v) * v;
            if (b >= count - settledBlocks)
                settled = std::min (settled, static_cast<double> (taken) - asked);
        }
        allocations += counter.count();
        // The tone alone is at 0.5; the engines' start-up and the calm ends keep it far above.
        const double rms = std::sqrt (level / (static_cast<double> (count) * block));
        EXPECT_GT (rms, 0.1) << "the output fell silent";
        return std::isfinite (rms);
    };

    // The reference calm follows a few seconds of changes: what an engine holds at its start
    // (its priming, the input queued then) is left from the first change on.
    double unused = 0.0;
    const Schedule warmUp { Changes::both, 1 };
    ASSERT_TRUE (runBlocks (static_cast<int> (4.0 * rate / block), &warmUp, unused));
    stretch = calmStretch;
    pitch = 1.0f;
    ASSERT_TRUE (runBlocks (calmBlocks, nullptr, reference));
    for (const auto& schedule : schedules)
    {
        SCOPED_TRACE (::testing::Message() << describe (schedule.what) << " changing "
                                           << (schedule.every > 0 ? "every " + std::to_string (schedule.every) + " blocks"
                                                                  : std::string ("at random moments")));
        double settled = 0.0;
        ASSERT_TRUE (runBlocks (busyBlocks, &schedule, unused));
        stretch = calmStretch;
        pitch = 1.0f;
        ASSERT_TRUE (runBlocks (calmBlocks, nullptr, settled));
        EXPECT_NEAR (settled, reference, mode.hop) << "input taken beyond the asked, in frames";
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_GE (asked, 600.0 * rate) << "ten minutes of audio";
}

// A caller that changes the stretch between getFramesNeeded and process hands over less input
// than the block needs at the new stretch. The engine may still render the whole block from
// what it holds; if it cannot, it must say so: a block passed off as rendered with silence
// at its end (one engine once did that when its own input prediction fell a frame short) is
// a click the caller cannot know of.
TEST_P (FactorChanges, ABlockTheInputCannotFillIsReportedNotPadded)
{
    AnyEngine engine (GetParam());
    ASSERT_TRUE (engine.valid());
    const auto& x = material();
    std::vector<float> out (block);
    float* outRows[1] = { out.data() };
    int position = 0;
    int reported = 0;
    for (int b = 0; b < 120; ++b)
    {
        SCOPED_TRACE (::testing::Message() << "block " << b);
        float pitch = 1.0f;
        ASSERT_EQ (engine.setFactors (&pitch, 2.0f), 0);
        const int need = engine.framesNeeded (block);
        ASSERT_GE (need, 0);
        ASSERT_LE (position + need, static_cast<int> (x.size()));
        // From block 60 on, every fifth block is asked for at stretch 2 and rendered at 0.5.
        const bool starved = b >= 60 && b % 5 == 0;
        if (starved)
        {
            pitch = 1.0f;
            ASSERT_EQ (engine.setFactors (&pitch, 0.5f), 0);
        }
        float* in[1] = { const_cast<float*> (x.data()) + position };
        const int status = engine.process (in, need, outRows);
        position += need;
        if (status != 0)
        {
            EXPECT_TRUE (starved) << "status " << status;
            ++reported;
            continue;
        }
        // The tone runs through the material at 0.5: a rendered block ends in it.
        double tail = 0.0;
        for (int i = block - 64; i < block; ++i)
            tail += static_cast<double> (out[static_cast<std::size_t> (i)]) * out[static_cast<std::size_t> (i)];
        EXPECT_GT (std::sqrt (tail / 64.0), 0.05) << "a block reported as rendered ends in silence";
    }
    RecordProperty ("reported", reported);
}

INSTANTIATE_TEST_SUITE_P (EveryEngineMode, FactorChanges,
                          ::testing::Values (EngineMode { 2, 0, 256 }, EngineMode { 2, 1, 256 },
                                             EngineMode { 2, 2, 512 }, EngineMode { 2, 3, 1024 },
                                             EngineMode { 2, 4, 1024 }, EngineMode { 1, 0, 512 },
                                             EngineMode { 1, 1, 512 }, EngineMode { 1, 2, 1024 },
                                             EngineMode { 1, 3, 1024 }, EngineMode { 1, 4, 1024 },
                                             EngineMode { 1, 5, 1024 }),
                          EngineModeName());
} // namespace dsp_stretch_factor_changes_test
