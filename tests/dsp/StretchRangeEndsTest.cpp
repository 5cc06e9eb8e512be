// Every engine mode at the ends of the factors it accepts: a pair a setter takes must render
// sound block after block with the input taken as the stretch asks, and a pair just beyond
// must be refused while the factors before it keep playing.

#include "tests/dsp/StretchTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <tuple>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_stretch_range_ends_test
{
using namespace sonivo::test::dsp;

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;
constexpr int window = 60; // blocks

struct EngineMode
{
    int generation, mode;
    /** A stretch at pitch 4 the mode's buffers are made for: it must be taken. */
    float sizedStretchAtPitch4;
};

std::ostream& operator<< (std::ostream& os, const EngineMode& m)
{
    return os << "generation " << m.generation << " mode " << m.mode;
}

/** The input by absolute frame: a 220 Hz tone with its third harmonic (RMS 0.29). */
float material (long long frame)
{
    const double t = static_cast<double> (frame) / rate;
    return static_cast<float> (0.4 * std::sin (2.0 * stretchPi * 220.0 * t) + 0.1 * std::sin (2.0 * stretchPi * 660.0 * t));
}

/** One stereo engine driven the way the player drives it: per block the factors (pitch by
    reference), the input need, and exactly that much input to process. */
struct Drive
{
    AnyGenerationEngine engine;
    std::vector<float> in[2], out[2];
    long long taken = 0;
    double asked = 0.0; // input frames the blocks' stretches asked for
    int failed = 0;     // blocks not rendered: a need beyond reason or process not 0

    explicit Drive (const EngineMode& m) : engine (m.generation, m.mode, 1024, 2)
    {
        for (int c = 0; c < 2; ++c)
            out[c].resize (block);
    }

    /** Sets the factors; returns the setter's status. */
    int set (float stretch, float pitch)
    {
        float p = pitch;
        const int status = engine.setFactors (&p, stretch);
        if (status != 0)
        {
            EXPECT_EQ (p, pitch) << "a refused pitch is not written back";
        }
        return status;
    }

    struct Window
    {
        double excess;   // the least input taken beyond the input asked for after a block
        double rms;      // of the output over the window
        double quietest; // the smallest RMS of a block in the window
    };

    /** `blocks` blocks, the factors set before each; `playing` is the stretch in force. */
    Window run (int blocks, float stretch, float pitch, float playing)
    {
        double sum = 0.0, quietest = 1e9, excess = 1e300;
        for (int b = 0; b < blocks; ++b)
        {
            set (stretch, pitch);
            const int need = engine.framesNeeded (block);
            if (need < 0 || need > (1 << 22))
            {
                ++failed;
                continue;
            }
            for (int c = 0; c < 2; ++c)
            {
                in[c].resize (std::max (in[c].size(), static_cast<std::size_t> (need)));
                for (int i = 0; i < need; ++i)
                    in[c][static_cast<std::size_t> (i)] = (c == 0 ? 1.0f : 0.8f) * material (taken + i);
            }
            float* inRows[2] = { in[0].data(), in[1].data() };
            float* outRows[2] = { out[0].data(), out[1].data() };
            const int status = engine.process (inRows, need, outRows);
            taken += need;
            asked += block / static_cast<double> (playing);
            // Engines take input in bursts where they look far ahead: just before one, what
            // they hold is least, and that least is steady while the input follows the stretch.
            excess = std::min (excess, static_cast<double> (taken) - asked);
            if (status != 0)
            {
                ++failed;
                continue;
            }
            double level = 0.0;
            for (float y : out[0])
                level += std::isfinite (y) ? static_cast<double> (y) * y : 1e9;
            sum += level;
            quietest = std::min (quietest, std::sqrt (level / block));
        }
        return { excess, std::sqrt (sum / (static_cast<double> (blocks) * block)), quietest };
    }
};

/** The smallest or largest stretch `d` takes at this pitch (0 when it takes none), to about
    a tenth of a per cent; the stretches it takes must form one interval. */
float stretchEnd (Drive& d, float pitch, bool smallest)
{
    auto takes = [&] (double s) { return d.set (static_cast<float> (s), pitch) == 0; };
    double first = 0.0, last = 0.0;
    bool gap = false;
    for (int k = -64; k <= 64; ++k) // stretch 1/256 to 256 in eighth-octave steps
    {
        const double s = std::pow (2.0, k / 8.0);
        if (takes (s))
        {
            gap = gap || (last > 0.0 && last < s / std::pow (2.0, 1.0 / 8.0) * 0.9999);
            if (first == 0.0)
                first = s;
            last = s;
        }
    }
    EXPECT_FALSE (gap) << "the stretches taken at pitch " << pitch << " are not one interval";
    if (first == 0.0)
        return 0.0f;
    // Between the last refused and the first taken grid point.
    double in = smallest ? first : last, out = smallest ? first / std::pow (2.0, 1.0 / 8.0) : last * std::pow (2.0, 1.0 / 8.0);
    for (int i = 0; i < 12; ++i)
    {
        const double mid = std::sqrt (in * out);
        (takes (mid) ? in : out) = mid;
    }
    return static_cast<float> (in);
}

class RangeEnds : public ::testing::TestWithParam<EngineMode>
{
};
} // namespace

// At pitches from 1/16 to 16, the smallest and the largest stretch each mode takes. At each:
// a second and a bit (past the longest latency, sixteen frames at pitch 1/16) of blocks,
// then a hundred blocks in which every block must render, the output keep the tone's level
// within 9 dB and no block fall silent, and the input taken keep to what the stretch asks
// (within 2 % plus two blocks' input and two frames, where the window asks for enough input
// to tell). Then the factors just beyond the end must be refused block after block while
// the end's factors go on playing the same way.
TEST_P (RangeEnds, EveryTakenEndRendersAndTheNextIsRefused)
{
    const EngineMode m = GetParam();
    Drive search (m);
    ASSERT_TRUE (search.engine.valid());
    EXPECT_EQ (search.set (m.sizedStretchAtPitch4, 4.0f), 0) << "the stretch the buffers are sized for at pitch 4";
    int ends = 0;
    for (float pitch : { 1.0f / 16.0f, 0.25f, 1.0f, 4.0f, 16.0f })
        for (bool smallest : { true, false })
        {
            const float stretch = stretchEnd (search, pitch, smallest);
            if (stretch == 0.0f)
                continue;
            ++ends;
            SCOPED_TRACE (::testing::Message() << "pitch " << pitch << ", stretch " << stretch);
            Drive d (m);
            ASSERT_EQ (d.set (stretch, pitch), 0);
            // Past the latency (a frame over the pitch) and the fade-in.
            const auto warm = d.run (24 + static_cast<int> (2048.0f / pitch / block), stretch, pitch, stretch);
            const auto taken = d.run (window, stretch, pitch, stretch);
            const float beyond = smallest ? stretch * 0.99f : stretch * 1.01f;
            EXPECT_NE (d.set (beyond, pitch), 0) << "the stretch just beyond the end";
            const auto kept = d.run (window, beyond, pitch, stretch);
            EXPECT_EQ (d.failed, 0) << "blocks not rendered";
            const double askedPerWindow = static_cast<double> (window) * block / stretch;
            const double tolerance = 0.02 * askedPerWindow + 2.0 * block / stretch + 8192.0;
            for (const auto& [w, before, name] : { std::tuple { taken, warm, "at the end" }, std::tuple { kept, taken, "beyond" } })
            {
                SCOPED_TRACE (name);
                EXPECT_GT (w.rms, 0.29 * std::pow (10.0, -9.0 / 20.0)) << "output level";
                // PSOLA grains at pitch 1/4 leave gaps, but no block is without sound.
                EXPECT_GT (w.quietest, 0.003) << "a block fell silent";
                if (askedPerWindow >= 100000.0)
                {
                    EXPECT_NEAR (w.excess, before.excess, tolerance) << "input taken beyond the input asked for";
                }
            }
        }
    EXPECT_GE (ends, 4);
}

INSTANTIATE_TEST_SUITE_P (EveryEngineMode, RangeEnds,
                          ::testing::Values (EngineMode { 2, 0, 0.025f }, EngineMode { 2, 1, 0.025f },
                                             EngineMode { 2, 2, 0.025f }, EngineMode { 2, 3, 0.1f },
                                             EngineMode { 2, 4, 0.1f }, EngineMode { 1, 0, 0.025f },
                                             EngineMode { 1, 1, 0.025f }, EngineMode { 1, 2, 0.025f },
                                             EngineMode { 1, 3, 0.025f }, EngineMode { 1, 4, 0.1f },
                                             EngineMode { 1, 5, 0.1f }),
                          EngineModeName());
} // namespace dsp_stretch_range_ends_test
