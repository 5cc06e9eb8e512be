// The first-generation factory, the multichannel phase vocoder and the Classic engine.

#include "dsp/stretch1/CDurmixMC.h"
#include "dsp/stretch1/CDurmixProIf.h"
#include "tests/dsp/StretchTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_classic_engine_test
{
using namespace sonivo::test::dsp;

namespace
{
// The vocoder is released with a plain delete, unlike the engines, which go back through
// DestroyInstance.
struct VocoderDeleter
{
    void operator() (CDurmixMCIf* p) const { delete p; }
};
using VocoderPtr = std::unique_ptr<CDurmixMCIf, VocoderDeleter>;

VocoderPtr makeVocoder (int channels, int mode = 0, float rate = 44100.0f, int block = 512)
{
    CDurmixMCIf* raw = nullptr;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ (CDurmixMCIf::CreateInstance (&raw, block, channels, mode, rate), 0);
    return VocoderPtr (raw);
}

// The tests read hops, bin counts and the frame size from the concrete class. The cast is valid
// only for objects that really are a CDurmixMC, as those from makeVocoder are taken to be.
CDurmixMC& impl (const VocoderPtr& p)
{
    return *static_cast<CDurmixMC*> (p.get());
}

std::vector<float> sine (int n, double hz, float amplitude, double rate = 44100.0)
{
    std::vector<float> x (static_cast<std::size_t> (n));
    // The phase is computed from the sample index in double precision instead of being summed up,
    // so no rounding error builds up over long signals.
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t> (i)] = amplitude * static_cast<float> (std::sin (2.0 * stretchPi * hz * i / rate));
    return x;
}

/** Runs a vocoder over per-channel inputs block by block; returns per-channel output. */
std::vector<std::vector<float>> runVocoder (CDurmixMCIf& v, const std::vector<std::vector<float>>& in, float stretch,
                                            float pitch, int block = 512)
{
    // The channel count comes from the input and has to match that of the vocoder; likewise block
    // has to be the size it was created with.
    const auto channels = in.size();
    std::vector<std::vector<float>> out (channels);
    std::vector<std::vector<float>> blockOut (channels, std::vector<float> (static_cast<std::size_t> (block)));
    std::vector<float*> outPtr (channels), inPtr (channels);
    for (std::size_t c = 0; c < channels; ++c)
        outPtr[c] = blockOut[c].data();
    // The call writes the pitch it really achieves back through the pointer, so it gets a copy and
    // the caller does not see the rounded value.
    float p = pitch;
    EXPECT_EQ (v.setPitchRefStretchFactor (&p, false, stretch), 0);
    // The length of the first channel stands for all, so no channel may be shorter.
    const int total = static_cast<int> (in[0].size());
    int position = 0;
    for (;;)
    {
        // Asked anew before each block: the first one needs extra input, and later needs depend on
        // what is still held.
        const int need = v.getFramesNeeded (block);
        // Stops before reading past the input. The tail is not flushed, so the output consists of
        // whole blocks only.
        if (position + need > total)
            break;
        // process takes pointers to non-const samples, hence the cast.
        for (std::size_t c = 0; c < channels; ++c)
            inPtr[c] = const_cast<float*> (in[c].data()) + position;
        EXPECT_EQ (v.process (inPtr.data(), need, outPtr.data()), 0);
        position += need;
        for (std::size_t c = 0; c < channels; ++c)
            out[c].insert (out[c].end(), blockOut[c].begin(), blockOut[c].end());
    }
    return out;
}

// Several rows break more than one rule, so the status shows which check came first: 49 channels
// with mode 99 gives 5000005, the channel error, not the mode error. The rows also touch the
// limits from both sides, such as a block of 1024 against 1025, or a rate of 8000 against 7999.
TEST (FirstGenerationFactory, ChecksInOrderAndMapsModes)
{
    struct Case
    {
        int block, channels, mode;
        float rate;
        int status;
    };
    const Case cases[] = {
        { 1025, 2, 2, 1000.0f, 5000003 }, // block size first, even with a bad rate
        { 1024, 0, 2, 7999.0f, 5000004 }, // then the rate
        { 512, 2, 2, 384001.0f, 5000004 },
        { 512, 0, 2, 44100.0f, 5000005 }, // then the channels
        { 512, 49, 99, 44100.0f, 5000005 },
        { 512, 2, 6, 44100.0f, 5000003 }, // then the mode
        { 512, 2, -1, 44100.0f, 5000003 },
        { 512, 2, 2, 44100.0f, 0 },
        { 512, 2, 0, 44100.0f, 0 }, // the Pro engine
        { 1024, 1, 1, 8000.0f, 0 },
        { 512, 2, 4, 44100.0f, 0 },
        { 512, 1, 5, 44100.0f, 0 },
        { 512, 48, 3, 8000.0f, 0 },
        { 512, 1, 3, 384000.0f, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "block " << c.block << " channels " << c.channels << " mode " << c.mode
                                           << " rate " << c.rate);
        // Starts from a non-null value that is never dereferenced, so a null afterwards proves
        // that the refusal wrote it.
        CDurmixProIf* engine = reinterpret_cast<CDurmixProIf*> (0x1);
        EXPECT_EQ (CDurmixProIf::CreateInstance (&engine, c.block, c.channels, c.mode, c.rate), c.status);
        EXPECT_EQ (engine != nullptr, c.status == 0);
        if (engine != nullptr)
        {
            EXPECT_EQ (CDurmixProIf::DestroyInstance (&engine), 0);
            EXPECT_EQ (engine, nullptr);
        }
    }
    CDurmixProIf* none = nullptr;
    EXPECT_EQ (CDurmixProIf::DestroyInstance (&none), 5000003);

    // The two factories differ on refusal: the engine's sets the pointer to null, this one does
    // not touch it. A caller who wants to test the pointer afterwards has to start from null here.
    CDurmixMCIf* vocoder = reinterpret_cast<CDurmixMCIf*> (0x1);
    EXPECT_EQ (CDurmixMCIf::CreateInstance (&vocoder, 512, 49, 0, 44100.0f), 5000003);
    EXPECT_EQ (vocoder, reinterpret_cast<CDurmixMCIf*> (0x1)) << "refusal leaves the pointer alone";
}

TEST (FirstGenerationFactory, ClassicModesDifferOnlyInVocoderMode)
{
    // Modes 2 and 3 both give the Classic engine, whose vocoder behaves the same in modes 0/1.
    const auto x = sine (44100, 440.0, 0.5f);
    std::vector<std::vector<float>> outputs;
    for (int mode : { 2, 3 })
    {
        CDurmixProIf* engine = nullptr;
        ASSERT_EQ (CDurmixProIf::CreateInstance (&engine, 512, 1, mode, 44100.0f), 0);
        StretchRun run;
        renderWithEngine (engine, run, x, x, 1.5f, 1.0f, 512);
        outputs.push_back (run.left);
        // Called after the output was stored, so these two setters cannot affect the comparison;
        // only their status is checked.
        EXPECT_EQ (engine->setFormantFactor (2.0f), 0);
        EXPECT_EQ (engine->setEnvelopeOrder (64), 0);
        CDurmixProIf::DestroyInstance (&engine);
    }
    // Two empty or very short outputs would compare equal and prove nothing.
    ASSERT_GT (outputs[0].size(), 40000u);
    // Exact equality, sample by sample, with no tolerance.
    EXPECT_EQ (outputs[0], outputs[1]);
}

// The product of pitch and stretch is realised as synthesis hop / analysis hop, both whole
// numbers: 2.0 · 2.0 = 4 = 512 / 128. Where no pair fits exactly, the factor passed by pointer is
// overwritten with the value really reached, and the factor passed by value is kept.
TEST (MultichannelVocoder, HopTableAndWrittenBackFactors)
{
    struct Case
    {
        int mode;
        float pitch, stretch;
        int status, anaHop, synHop;
    };
    // N = 4096 at 44100 Hz. The analysis hop comes from the table by the factor, or one
    // a little smaller whose pair of hops gives the factor more nearly.
    const Case cases[] = {
        { 0, 2.0f, 1.0f, 0, 512, 1024 },
        { 0, 1.1f, 1.0f, 0, 1021, 1123 }, // 1126 / 1024 would be 0.6 cents flat
        { 0, 1.0f, 1.5f, 0, 1024, 1536 },
        { 2, 1.0f, 1.5f, 0, 512, 768 },    // band mode keeps N/8 at low factors
        { 0, 1.0f, 3.0f, 0, 256, 768 },
        { 0, 2.0f, 2.0f, 0, 128, 512 },
        { 0, 10.0f, 1.0f, 0, 64, 640 },   // the upper edge is accepted
        { 0, 0.1f, 1.0f, 0, 1020, 102 },  // so is the lower edge
        { 0, 10.01f, 1.0f, 5000003, 1024, 1024 },
        { 0, 0.099f, 1.0f, 5000003, 1024, 1024 },
        { 0, std::numeric_limits<float>::quiet_NaN(), 1.0f, 5000003, 1024, 1024 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "mode " << c.mode << " pitch " << c.pitch << " stretch " << c.stretch);
        auto v = makeVocoder (1, c.mode);
        const int hopBefore = impl (v).getAnalysisHop();
        float p = c.pitch;
        EXPECT_EQ (v->setPitchRefStretchFactor (&p, false, c.stretch), c.status);
        // The hops listed in the refused rows are not compared; what counts is that the hop from
        // before the call is still in force.
        if (c.status != 0)
        {
            EXPECT_EQ (impl (v).getAnalysisHop(), hopBefore) << "a refusal changes nothing";
            continue;
        }
        EXPECT_EQ (impl (v).getAnalysisHop(), c.anaHop);
        EXPECT_EQ (impl (v).getSynthesisHop(), c.synHop);
        const float timeFactor = static_cast<float> (c.synHop) / static_cast<float> (c.anaHop);
        // For pitch 1.1 the hops give 1123 / 1021, so about 1.0999 is written back.
        EXPECT_FLOAT_EQ (p, timeFactor / c.stretch) << "the rounding goes into the pitch";

        // The same request from the other side: the pitch stays fixed and the stretch absorbs the
        // rounding. With hops 1123 / 1021 and pitch 1.1, a stretch of 1 becomes about 0.9999.
        float s = c.stretch;
        ASSERT_EQ (v->setStretchRefPitchFactor (&s, false, c.pitch), 0);
        EXPECT_FLOAT_EQ (s, impl (v).getTimeFactor() / c.pitch) << "or into the stretch";
    }
}

// One bin is 44100 / 4096 = 10.77 Hz wide and the count is rounded up: 2000 Hz is 185.8 bins,
// giving 186, and 5 Hz gives 1. Above half the sample rate it stays at N/2 = 2048.
TEST (MultichannelVocoder, SplitFrequencyBinCounts)
{
    auto v = makeVocoder (1, 2);
    const struct
    {
        float hz;
        int bins;
    } cases[] = { { 2000.0f, 186 }, { 22050.0f, 2048 }, { 40000.0f, 2048 }, { 5.0f, 1 }, { 0.0f, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        EXPECT_EQ (v->setSplitFrequency (c.hz), 0);
        EXPECT_EQ (impl (v).getProcessedBins(), c.bins);
    }
}

TEST (MultichannelVocoder, StereoModesAndRefusals)
{
    auto mono = makeVocoder (1);
    // Only a two-channel vocoder accepts the independent mode; one channel and three are both
    // refused.
    EXPECT_EQ (mono->setStereoInputMode (1), 5000002);
    auto three = makeVocoder (3);
    // From three channels on, one internal lead channel is added to those of the caller.
    EXPECT_EQ (impl (three).getNumInternalChannels(), 4);
    EXPECT_EQ (three->setStereoInputMode (1), 5000002);

    // Default mode: L = R in gives L = R out (the encode/decode pair is exact).
    const auto x = sine (44100, 330.0, 0.4f);
    auto stereo = makeVocoder (2);
    const auto same = runVocoder (*stereo, { x, x }, 1.3f, 1.2f);
    ASSERT_GT (same[0].size(), 20000u);
    float peak = 0.0f, diff = 0.0f;
    for (std::size_t i = 0; i < same[0].size(); ++i)
    {
        peak = std::max (peak, std::fabs (same[0][i]));
        diff = std::max (diff, std::fabs (same[0][i] - same[1][i]));
    }
    // Without this, two silent outputs would pass the comparison that follows.
    EXPECT_GT (peak, 0.2f);
    // The limit is relative to the peak, 80 dB below it.
    EXPECT_LE (diff, 1e-4f * peak);

    // Independent mode: a silent right channel stays silent while the left one plays.
    auto independent = makeVocoder (2);
    ASSERT_EQ (independent->setStereoInputMode (1), 0);
    const std::vector<float> silence (x.size(), 0.0f);
    const auto split = runVocoder (*independent, { x, silence }, 1.0f, 1.0f);
    float leftPeak = 0.0f, rightPeak = 0.0f;
    for (std::size_t i = 0; i < split[0].size(); ++i)
    {
        leftPeak = std::max (leftPeak, std::fabs (split[0][i]));
        rightPeak = std::max (rightPeak, std::fabs (split[1][i]));
    }
    EXPECT_GT (leftPeak, 0.2f);
    // Exactly zero, not merely small: any mixing of the two channels would leave a trace of the
    // left one here.
    EXPECT_EQ (rightPeak, 0.0f);
}

// Every caller channel comes back as itself (the lead channel is dropped), up to 48 channels,
// which take 49 internal channels.
TEST (MultichannelVocoder, ChannelCountsArePreserved)
{
    for (int channels : { 1, 3, 7, 48 })
    {
        SCOPED_TRACE (channels);
        auto v = makeVocoder (channels);
        EXPECT_EQ (impl (v).getNumInternalChannels(), channels >= 3 ? channels + 1 : channels);
        std::vector<std::vector<float>> in;
        // Each channel has its own frequency, 60 Hz from the next, so a swapped channel is found.
        // Even between the top two, 2910 and 2970 Hz, the distance is about 35 cents against a
        // tolerance of 5.
        for (int c = 0; c < channels; ++c)
            in.push_back (sine (3 * 44100, 150.0 + 60.0 * c, 0.3f));
        const float pitch = 1.25f;
        const auto out = runVocoder (*v, in, 1.0f, pitch);
        ASSERT_EQ (static_cast<int> (out.size()), channels);
        // runVocoder keeps the written-back pitch to itself, so the same factors are set once more
        // to learn it. Measuring against the plain 1.25 would count the rounding of the hops as an
        // error.
        const float writtenPitch = [&] { float p = pitch; float s = 1.0f; impl (v).setPitchRefStretchFactor (&p, false, s); return p; }();
        for (int c = 0; c < channels; ++c)
        {
            const auto& y = out[static_cast<std::size_t> (c)];
            // The measurement below uses samples up to 60000, so there must be more than that.
            ASSERT_GT (y.size(), 60000u);
            const double f = measureFrequency (y, 20000, 60000);
            EXPECT_NEAR (centsBetween (f, (150.0 + 60.0 * c) * writtenPitch), 0.0, 5.0) << "channel " << c;
        }
    }
}

TEST (MultichannelVocoder, NeedsProcessAndFlush)
{
    auto v = makeVocoder (1);
    const int N = impl (v).getFrameSize();
    float p = 1.0f;
    ASSERT_EQ (v->setPitchRefStretchFactor (&p, false, 1.0f), 0);
    const int firstNeed = v->getFramesNeeded (512);
    // The latency is reported as a negative number, -2048 for N = 4096.
    EXPECT_EQ (v->getLatency(), -N / 2);
    // (512 + N/2) / 1024 + 1 = 3 frames of 1024, plus N/2 while the first frame is pending.
    EXPECT_EQ (firstNeed, 3 * 1024 + N / 2);

    const auto x = sine (firstNeed + 44100, 440.0, 0.5f);
    std::vector<float> y (512);
    float* out[1] = { y.data() };
    float* in[1] = { const_cast<float*> (x.data()) };
    // -1 means no output yet, not that the input was refused: these N/2 frames are kept, and the
    // next call brings only the remaining 5120 - 2048 = 3072.
    EXPECT_EQ (v->process (in, N / 2, out), -1) << "too little input";
    in[0] += N / 2;
    EXPECT_EQ (v->process (in, firstNeed - N / 2, out), 0);
    int position = firstNeed;
    for (int block = 0; block < 20; ++block)
    {
        const int need = v->getFramesNeeded (512);
        in[0] = const_cast<float*> (x.data()) + position;
        ASSERT_EQ (v->process (in, need, out), 0) << "block " << block;
        position += need;
    }

    // The flush delivers whole blocks, then the rest, then -1.
    int total = 0, last = 0, calls = 0;
    // The limit of 100 calls ends the loop even if the flush never reports -1; the check of last
    // then fails.
    for (; calls < 100; ++calls)
    {
        last = v->flushBuffer (out);
        if (last < 0)
            break;
        total += last;
    }
    EXPECT_EQ (last, -1);
    EXPECT_GT (total, 0);
    EXPECT_LE (total, N + 1024) << "at most N/2 · (1 + time factor) plus the held surplus";

    // After a reset the first-frame surplus is needed again.
    v->reset();
    // The earlier call may have overwritten p, so it is set again before it is passed on.
    p = 1.0f;
    v->setPitchRefStretchFactor (&p, false, 1.0f);
    EXPECT_EQ (v->getFramesNeeded (512), firstNeed);
}

TEST (MultichannelVocoder, OversizedInputIsRefusedWithoutLoss)
{
    auto v = makeVocoder (1);
    std::vector<float> x (1 << 20, 0.1f), y (512);
    float* in[1] = { x.data() };
    float* out[1] = { y.data() };
    v->getFramesNeeded (512);
    // Unlike input that is too short, which is kept, input that is too long is turned down as a
    // whole.
    EXPECT_EQ (v->process (in, static_cast<int> (x.size()), out), 5000003);
    // Queued frames would lower the number still needed, so equal numbers show that the queue is
    // unchanged.
    EXPECT_EQ (v->getFramesNeededNow(), v->getFramesNeeded (512)) << "nothing was queued";
}
} // namespace
} // namespace dsp_classic_engine_test
