// The second-generation engine interface: factory, block protocol, identity at factor 1,
// flush, freeze and refusals.

#include "dsp/stretch/CDurmixEffV3Core.h"
#include "dsp/stretch/CDurmixEffV3mobileCore.h"
#include "dsp/stretch/CDurmixProV3.h"
#include "tests/dsp/StretchTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_stretch_engine_test
{
using namespace sonivo::test::dsp;

namespace
{
// Owns one engine for the length of a test. A refused creation leaves the pointer null, so each
// test asserts status before it goes through operator->.
struct Engine
{
    Engine (int mode, int channels = 2, float minFactor = 0.1f)
    {
        // The default member initialisers have already run here, although they stand further down,
        // so the pointer and status written by this call stay. 1024 is the largest block the
        // engine will accept later.
        status = CDurmixProV3If::CreateInstance (&engine, 1024, channels, mode, 44100.0f, minFactor);
    }
    // Runs after a failed creation too: DestroyInstance takes the null pointer and returns 0, as
    // FactoryChecksInOrder verifies.
    ~Engine() { CDurmixProV3If::DestroyInstance (engine); }
    CDurmixProV3If* operator->() { return engine; }
    CDurmixProV3If* engine = nullptr;
    int status = -1;
};

std::vector<float> tone (int n, double hz = 440.0)
{
    // The phase is worked out in double from the index, not accumulated, so long tones stay exact
    // in pitch. The peak is 0.5, which the level limits in the freeze test rely on.
    std::vector<float> x (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t> (i)] = static_cast<float> (0.5 * std::sin (2.0 * stretchPi * hz * i / 44100.0));
    return x;
}
} // namespace

TEST (StretchEngine, FactoryChecksInOrder)
{
    struct Case
    {
        int maxBlock, channels, mode;
        float rate, minFactor;
        int expected;
    };
    // The first four rows start with four bad arguments and mend one at a time, so the code
    // returned tells which check comes first. Block size and minimum factor share 5000003; only
    // the rows between them keep the two apart.
    const Case cases[] = {
        { 1025, 0, 1, 1000.0f, 0.0f, 5000003 },   // block size first
        { 1024, 0, 1, 1000.0f, 0.0f, 5000004 },   // then the sample rate
        { 1024, 0, 1, 44100.0f, 0.0f, 5000005 },  // then the channels
        { 1024, 2, 1, 44100.0f, 0.0f, 5000003 },  // then the minimum factor
        { 1024, 2, 1, 7999.0f, 0.1f, 5000004 },
        { 1024, 2, 1, 384001.0f, 0.1f, 5000004 },
        { 1024, 49, 1, 44100.0f, 0.1f, 5000005 },
        { 1024, 2, 1, 44100.0f, -1.0f, 5000003 },
        { 1024, 2, 1, 44100.0f, 0.001f, 5000003 }, // 256 × 0.001 leaves no synthesis hop
        { 1024, 2, 0, 44100.0f, 0.1f, 0 },        // the Pro core
        { 1024, 2, 3, 44100.0f, 0.1f, 0 },  // the monophonic engines
        { 1024, 2, 4, 44100.0f, 0.1f, 0 },
        { 1024, 2, 1, 44100.0f, 0.1f, 0 },
        { 1024, 1, 2, 8000.0f, 0.1f, 0 },
        { 1024, 48, 7, 384000.0f, 0.5f, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "block " << c.maxBlock << " channels " << c.channels << " mode " << c.mode
                                         << " rate " << c.rate << " min " << c.minFactor);
        // Starts as a non-null dummy, its own address, so that a null pointer after a refusal
        // proves that CreateInstance wrote it. Starting from null, an untouched pointer would pass
        // as well.
        CDurmixProV3If* engine = reinterpret_cast<CDurmixProV3If*> (&engine);
        EXPECT_EQ (CDurmixProV3If::CreateInstance (&engine, c.maxBlock, c.channels, c.mode, c.rate, c.minFactor), c.expected);
        EXPECT_EQ (engine == nullptr, c.expected != 0);
        EXPECT_EQ (CDurmixProV3If::DestroyInstance (engine), 0);
    }
    EXPECT_EQ (CDurmixProV3If::DestroyInstance (nullptr), 0);
}

TEST (StretchEngine, ModeSelectsTheCore)
{
    // Only 1 selects the efficient core here; unlisted numbers such as 7 and -1 fall to the mobile
    // one. Modes 0, 3 and 4 are left out because they create other engines.
    const std::pair<int, bool> cases[] = { { 1, false }, { 2, true }, { 5, true }, { 7, true }, { -1, true } };
    for (const auto& [mode, mobile] : cases)
    {
        Engine e (mode);
        ASSERT_EQ (e.status, 0) << mode;
        // The static_cast is unchecked and holds only for modes whose engine is a CDurmixProV3, so
        // look at the class behind a mode before adding it to the table.
        auto* core = static_cast<CDurmixProV3*> (e.engine)->getCore();
        EXPECT_EQ (dynamic_cast<CDurmixEffV3mobileCore*> (core) != nullptr, mobile) << mode;
        EXPECT_EQ (dynamic_cast<CDurmixEffV3Core*> (core) != nullptr, ! mobile) << mode;
    }
}

TEST (StretchEngine, BlockProtocol)
{
    Engine e (1);
    ASSERT_EQ (e.status, 0);
    float pitch = 1.0f;
    ASSERT_EQ (e->setPitchRefStretchFactor (&pitch, false, 1.0f), 0);
    EXPECT_EQ (e->getFramesNeeded (1025), -1);

    // The first block asks for the priming half frame plus whole analysis hops.
    const int need = e->getFramesNeeded (512);
    // Together with the next check this means at least three hops after priming: 1024 + 3 · 256 =
    // 1792 is the smallest count that passes both.
    EXPECT_GT (need, 1024 + 512);
    EXPECT_EQ ((need - 1024) % 256, 0);
    auto x = tone (need);
    std::vector<float> l (512), r (512);
    float* in[2] = { x.data(), x.data() };
    float* out[2] = { l.data(), r.data() };
    // The refusal must leave the engine as it was, since the same block with the full count has to
    // succeed right after.
    EXPECT_EQ (e->process (in, need - 1, out), 5000003) << "one frame short";
    ASSERT_EQ (e->process (in, need, out), 0);
    EXPECT_GE (e->getLatency(), 0);
    EXPECT_LT (e->getLatency(), 256) << "only the surplus of the last cycle waits";
    // This call takes no block size; after a 512-frame block it must agree with asking for 512
    // explicitly.
    EXPECT_EQ (e->getFramesNeededNow(), e->getFramesNeeded (512));

    // The limit applies to pitch times stretch, here 1.0 · 0.05. The pitch goes in by pointer
    // because the engine may write back the value in use; a refusal must leave it alone.
    float low = 1.0f;
    EXPECT_EQ (e->setPitchRefStretchFactor (&low, false, 0.05f), 2) << "combined 0.05 is below the minimum 0.1";
    EXPECT_FLOAT_EQ (low, 1.0f);
}

TEST (StretchEngine, ShortFirstInputIsRefused)
{
    Engine e (2);
    ASSERT_EQ (e.status, 0);
    float pitch = 1.0f;
    e->setPitchRefStretchFactor (&pitch, false, 1.0f);
    auto x = tone (1000);
    std::vector<float> l (512), r (512);
    float* in[2] = { x.data(), x.data() };
    float* out[2] = { l.data(), r.data() };
    // 1000 is 24 frames short of the 1024 for priming. As getFramesNeeded was never called,
    // process has to find the shortage by itself.
    EXPECT_EQ (e->process (in, 1000, out), 5000003) << "less than the priming half frame, without asking first";
}

TEST (StretchEngine, FactorOneReproducesTheInputWithoutLatency)
{
    // Noise rather than a tone: a shift of even one frame gives a large error, so this also proves
    // there is no latency.
    const auto x = randomSignal (3 * 44100, 5, 0.5f);
    for (int mode : { 1, 2 })
    {
        SCOPED_TRACE (mode);
        const auto run = renderStretch (mode, x, x, 1.0f, 1.0f);
        ASSERT_EQ (run.status, 0);
        // The efficient vocoder normalises by the running window sum, so even the first frames
        // are exact; the mobile one's fixed gain table needs a frame of overlap first.
        const std::size_t from = mode == 1 ? 0 : 2048;
        float worst = 0.0f, worstStart = 0.0f;
        for (std::size_t j = 0; j < x.size() - 4096; ++j)
        {
            // The conditional picks which of the two maxima is updated. In mode 2, frame 2047
            // still counts towards worstStart and 2048 towards worst; in mode 1 worstStart stays
            // 0.
            const float error = std::fabs (run.left[j] - x[j]);
            (j < from ? worstStart : worst) = std::max (j < from ? worstStart : worst, error);
        }
        EXPECT_LT (worst, 1e-4f);
        EXPECT_LT (worstStart, 0.1f);
    }
}

TEST (StretchEngine, FlushDeliversTheTailThenEnds)
{
    Engine e (1);
    ASSERT_EQ (e.status, 0);
    const auto x = tone (2 * 44100);
    std::vector<float> l (512), r (512);
    float* out[2] = { l.data(), r.data() };
    int position = 0;
    for (;;)
    {
        float pitch = 1.0f;
        // The factors come before getFramesNeeded because the input needed depends on them.
        e->setPitchRefStretchFactor (&pitch, false, 1.25f);
        const int need = e->getFramesNeeded (512);
        if (position + need > static_cast<int> (x.size()))
            break;
        float* in[2] = { const_cast<float*> (x.data()) + position, const_cast<float*> (x.data()) + position };
        ASSERT_EQ (e->process (in, need, out), 0);
        position += need;
    }
    // Buffered input, then silence for L/2 + Ha·((L/2)/Hs + 1) = 1024 + 256·4 frames: nine
    // cycles of 320 output frames beyond what already waits.
    const int waiting = e->getLatency();
    int total = 0, calls = 0, last = 0;
    for (;;)
    {
        const int got = e->flushBuffer (out);
        if (got < 0)
            break;
        // last still holds the previous call's count. That another block has followed proves the
        // previous one was not the final one, so it must have been full; the first pass has
        // nothing to check.
        if (last != 0)
        {
            EXPECT_EQ (last, 512) << "only the last block is short";
        }
        last = got;
        total += got;
        // Ends the test if the engine never reports its end; about 2880 frames need only a handful
        // of calls.
        ASSERT_LT (++calls, 100);
    }
    EXPECT_LE (last, 512);
    EXPECT_EQ (total, waiting + 9 * 320);
    EXPECT_EQ (e->flushBuffer (out), -1) << "stays ended";
}

TEST (StretchEngine, FreezeHoldsTheSoundWhileTheInputGoesSilent)
{
    for (bool frozen : { false, true })
    {
        Engine e (1);
        ASSERT_EQ (e.status, 0);
        auto x = tone (44100);
        // One second of tone, then two of silence. Freezing starts past frame 30000, well before
        // the tone ends at 44100, so a sounding spectrum is held.
        x.resize (3 * 44100, 0.0f);
        std::vector<float> l (512), r (512);
        float* out[2] = { l.data(), r.data() };
        int position = 0;
        float lastLevel = 0.0f;
        for (;;)
        {
            float pitch = 1.0f;
            e->setPitchRefStretchFactor (&pitch, false, 1.5f);
            if (frozen && position > 30000)
            {
                // Repeating the call on a frozen engine must succeed too. The second argument
                // keeps the input being read, so position goes on into the silence and the loop
                // comes to its end.
                EXPECT_EQ (e->setFreeze (true, true), 0);
            }
            const int need = e->getFramesNeeded (512);
            if (position + need > static_cast<int> (x.size()))
                break;
            float* in[2] = { x.data() + position, x.data() + position };
            ASSERT_EQ (e->process (in, need, out), 0);
            position += need;
            float level = 0.0f;
            for (float v : l)
                level = std::max (level, std::fabs (v));
            // Overwritten by every block, so only the last one is judged. At stretch 1.5 a block
            // takes about 341 frames, which puts it some 250 blocks into the silence.
            lastLevel = level;
        }
        if (frozen)
            EXPECT_GT (lastLevel, 0.2f) << "the frozen tone keeps sounding";
        else
            EXPECT_LT (lastLevel, 1e-3f) << "without freeze the silence comes through";
    }
}

TEST (StretchEngine, LargeFactorsRepeatAnalysesWithoutDrift)
{
    // Combined factors above 6 synthesise every analysis several times (per bin from 24 on).
    const auto x = StretchMaterial { 3.0, 0.2, 2.8, 1.5, 2.5 }.make();
    for (int mode : { 1, 2 })
        for (float stretch : { 8.0f, 24.0f })
        {
            SCOPED_TRACE (testing::Message() << "mode " << mode << " stretch " << stretch);
            const auto run = renderStretch (mode, x, x, stretch, 1.0f);
            ASSERT_EQ (run.status, 0);
            EXPECT_FALSE (run.refused);
            EXPECT_EQ (run.allocations, 0u);
            float peak = 0.0f;
            for (float v : run.left)
            {
                ASSERT_TRUE (std::isfinite (v));
                peak = std::max (peak, std::fabs (v));
            }
            EXPECT_GT (peak, 0.1f);
            EXPECT_LT (peak, 4.0f);
            // The factor in use, which whole-frame hops may move off the asked one. For 8 the
            // efficient core takes 63 frames in and gives 3 · 168 = 504 out, exactly 8.
            const double s = run.stretchUsed;
            EXPECT_NEAR (s, stretch, 0.05 * stretch);
            // Output blocks per consumed input over the last two seconds of output.
            const auto& consumed = run.consumedAfterBlock;
            const std::size_t blocks = static_cast<std::size_t> (2.0 * 44100.0 / 512.0);
            ASSERT_GT (consumed.size(), blocks + 1);
            // Input taken during the last 172 blocks, or 88064 output frames: the final entry
            // minus the one 172 places earlier. At stretch 8 that is about 11008 frames.
            const double in = consumed.back() - consumed[consumed.size() - 1 - blocks];
            // Input is taken in whole hops, so either end of the span can be off by part of one.
            // The margin is 512 input frames seen at the output, 4096 frames at stretch 8.
            EXPECT_NEAR (blocks * 512.0, in * s, 512.0 * s) << "one analysis hop per repeat group";
        }
}

TEST (StretchEngine, InputPositionFollowsTheDeliveredOutput)
{
    // The input position of the next output frame: latency removed and queued output
    // subtracted, so it is the delivered output divided by the stretch.
    const auto x = tone (5 * 44100);
    for (int mode : { 1, 2 })
        for (float stretch : { 0.8f, 1.25f, 2.0f })
        {
            SCOPED_TRACE (testing::Message() << "mode " << mode << " stretch " << stretch);
            Engine e (mode);
            ASSERT_EQ (e.status, 0);
            std::vector<float> l (512), r (512);
            float* out[2] = { l.data(), r.data() };
            int position = 0;
            for (int block = 1; block <= 200; ++block)
            {
                float pitch = 1.0f;
                e->setPitchRefStretchFactor (&pitch, false, stretch);
                const int need = e->getFramesNeeded (512);
                float* in[2] = { const_cast<float*> (x.data()) + position, const_cast<float*> (x.data()) + position };
                ASSERT_EQ (e->process (in, need, out), 0);
                position += need;
                // The margin stays at one frame from the first block (409.6 at stretch 1.25) to
                // the last, so an error adding up from block to block would show.
                ASSERT_NEAR (static_cast<double> (e->getInputPosition()), block * 512.0 / stretch, 1.0) << "block " << block;
            }
        }
}
} // namespace dsp_stretch_engine_test
