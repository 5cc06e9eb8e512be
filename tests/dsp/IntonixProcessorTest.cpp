/*
 * Drives the Intonix pitch-correction processor through its public interface and measures what
 * comes out: latency, pitch, level, phase and residual error. Most tests push a synthetic signal
 * through run(), which feeds equal input and output blocks, so the output lags by getLatency().
 * Two tests instead ask setBlockSize() before each process() call how much input is wanted; this
 * front-loads the latency and lines output frame i up with input frame i. Pitch and error are
 * measured well after the start, once the latency has passed and the tone has settled. The
 * remaining tests cover setter ranges, flushing, resetting and independence from the routine
 * table.
 */
#include "dsp/intonix/Intonix.h"
#include "tests/dsp/StretchTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_intonix_processor_test
{
using namespace sonivo::test::dsp;

namespace
{
/** Creates a processor and destroys it at the end of the scope. */
struct Processor
{
    IntonixIf* p = nullptr;
    int status = -1;

    Processor (int block, int channels, float rate) { status = IntonixIf::CreateInstance (p, block, channels, rate); }
    // After a refused creation p is null; DestroyInstance then just returns an error code, which
    // is ignored here.
    ~Processor() { IntonixIf::DestroyInstance (p); }
    IntonixIf* operator->() const { return p; }
    // Reaches the members that the interface does not expose. The cast result is dereferenced
    // directly, so the creation must have succeeded before this is called.
    Intonix& impl() const { return *dynamic_cast<Intonix*> (p); }
};

std::vector<float> sine (double hz, int n, double amplitude = 0.5, double rate = 44100.0)
{
    std::vector<float> x (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t> (i)] = static_cast<float> (amplitude * std::sin (2.0 * stretchPi * hz * i / rate));
    return x;
}

/** Runs whole 128-frame blocks of the signal through the processor (both channels get the
    given signals) and returns the output channels; every call must return the block. */
std::vector<std::vector<float>> run (IntonixIf* p, const std::vector<std::vector<float>>& in, int block = 128,
                                     std::size_t* allocations = nullptr)
{
    const int channels = static_cast<int> (in.size());
    // A tail shorter than a block is dropped: 88200 frames in blocks of 128 give 689 blocks, or
    // 88192 frames of output.
    const int total = static_cast<int> (in[0].size()) / block * block;
    std::vector<std::vector<float>> out (in.size(), std::vector<float> (static_cast<std::size_t> (total)));
    std::vector<float*> ip (in.size()), op (in.size());
    // Counting starts once all buffers exist and is read before returning, so the figure covers
    // just the processing loop.
    RealtimeAllocationCounter counter;
    for (int pos = 0; pos < total; pos += block)
    {
        for (int c = 0; c < channels; ++c)
        {
            ip[static_cast<std::size_t> (c)] = const_cast<float*> (in[static_cast<std::size_t> (c)].data()) + pos;
            op[static_cast<std::size_t> (c)] = out[static_cast<std::size_t> (c)].data() + pos;
        }
        // The first calls must already return a full block, although the engine has not yet
        // received a whole latency of input.
        const int got = p->process (ip.data(), block, op.data());
        EXPECT_EQ (got, block) << "at frame " << pos;
    }
    if (allocations != nullptr)
        *allocations = counter.count();
    return out;
}
} // namespace

TEST (IntonixProcessor, FrameSizeHopAndLatencyFollowTheSampleRate)
{
    // For a refused rate only the status is compared; the size and latency entries are
    // placeholders.
    struct Case
    {
        float rate;
        // At 44100 Hz the hop is 4096 / 8 = 512 and 55.86 ms are 2463.4 frames, or 4.81 hops,
        // rounded up to 5: 5 · 512 + 4096 = 6656. At 48000 Hz it is 5.24 hops, hence 6 and 7168.
        // The pair 31999 and 32000 sits on the edge where the FFT size doubles.
        int status, fftSize, latency;
    };
    // Latency = decision delay · hop + N/2 + N/2; the delay is ceil(55.86 ms · rate / hop).
    const Case cases[] = {
        { 11024.0f, 2, 0, 0 },      { 11025.0f, 0, 2048, 3 * 256 + 2048 }, { 31999.0f, 0, 2048, 7 * 256 + 2048 },
        { 32000.0f, 0, 4096, 4 * 512 + 4096 }, { 44100.0f, 0, 4096, 6656 },  { 48000.0f, 0, 4096, 7168 },
        { 96000.0f, 0, 8192, 6 * 1024 + 8192 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        Processor p (128, 2, c.rate);
        ASSERT_EQ (p.status, c.status);
        if (c.status != 0)
        {
            EXPECT_EQ (p.p, nullptr);
            continue;
        }
        EXPECT_EQ (p.impl().getFftSize(), c.fftSize);
        EXPECT_EQ (p.impl().getHopSize(), c.fftSize / 8);
        EXPECT_EQ (p->getLatency(), c.latency);
    }
    // Zero channels are refused like a bad rate, and destroying a null pointer reports the same
    // code.
    IntonixIf* none = nullptr;
    EXPECT_EQ (IntonixIf::CreateInstance (none, 128, 0, 44100.0f), 2);
    EXPECT_EQ (none, nullptr);
    EXPECT_EQ (IntonixIf::DestroyInstance (none), 2);
}

TEST (IntonixProcessor, ImpulseReappearsAfterExactlyTheLatencyInEveryBlock)
{
    // 20000-frame blocks hold more than the 4N frames of the basic output FIFO: nothing of
    // them may be lost.
    for (int block : { 128, 1000, 20000 })
    {
        SCOPED_TRACE (block);
        Processor p (block, 1, 44100.0f);
        ASSERT_EQ (p.status, 0);
        // The amount of input asked for comes in whole hops, and the hop is 512 at this rate.
        EXPECT_EQ (p->setBlockSize (block) % 512, 0);
        const int latency = p->getLatency();
        const int impulseAt = 10000;
        // Blocks of 20000 need 60000 frames for three calls; the smaller ones use 40000. In all
        // cases the expected peak at 10000 + 6656 = 16656 lies inside the output.
        std::vector<float> x (static_cast<std::size_t> (std::max (40000, 3 * block)), 0.0f);
        x[impulseAt] = 1.0f;
        // A non-zero start makes the check below fail if run() ever stopped storing its count.
        std::size_t allocations = 99;
        const auto y = run (p.p, { x }, block, &allocations)[0];
        EXPECT_EQ (allocations, 0u);
        int loudest = 0;
        for (int i = 1; i < static_cast<int> (y.size()); ++i)
            if (std::fabs (y[static_cast<std::size_t> (i)]) > std::fabs (y[static_cast<std::size_t> (loudest)]))
                loudest = i;
        EXPECT_EQ (loudest, impulseAt + latency);
        EXPECT_GT (y[static_cast<std::size_t> (loudest)], 0.5f);
        // Nothing before the impulse's first window reaches the output (beyond rounding).
        for (int i = 0; i < impulseAt + latency - 2048; ++i)
            ASSERT_LT (std::fabs (y[static_cast<std::size_t> (i)]), 1e-6f) << i;
    }
}

TEST (IntonixProcessor, FedWhatSetBlockSizeAsksTheOutputKeepsStepWithTheInput)
{
    // A caller that front-loads the latency hears input frame i as output frame i: the
    // impulse comes out where it went in, every block is full, and the caller's input runs
    // ahead of its output without the output ever waiting for it.
    // With a lead-in the engine hears silence before the first frame: nothing else moves.
    struct Case
    {
        float rate;
        int block;
        bool leadIn;
    };
    for (const Case c : { Case { 44100.0f, 128, false }, Case { 48000.0f, 128, false }, Case { 44100.0f, 96, false },
                          Case { 22050.0f, 128, false }, Case { 44100.0f, 128, true }, Case { 48000.0f, 96, true } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.block << (c.leadIn ? ", lead-in" : ""));
        Processor p (128, 1, c.rate);
        ASSERT_EQ (p.status, 0);
        ASSERT_EQ (p->setLeadIn (c.leadIn), 0);
        const int impulseAt = 20000, total = 40000;
        // The input is 20000 frames longer than the output because the caller reads ahead by the
        // latency plus whatever rounding to hops adds.
        std::vector<float> x (static_cast<std::size_t> (total + 20000), 0.0f), y (static_cast<std::size_t> (total), 0.0f);
        x[impulseAt] = 1.0f;
        int consumed = 0;
        // Before anything has been processed, the request must cover the block itself and the
        // whole latency; later requests only top up what the engine has used.
        const int firstNeed = p->setBlockSize (c.block);
        EXPECT_GE (firstNeed, c.block + p->getLatency());
        for (int pos = 0; pos + c.block <= total; pos += c.block)
        {
            const int need = p->setBlockSize (c.block);
            float* in[1] = { x.data() + consumed };
            float* out[1] = { y.data() + pos };
            ASSERT_EQ (p->process (in, need, out), c.block) << pos;
            consumed += need;
            // The input consumed must never fall behind the output delivered, or the engine would
            // have produced frames it had not heard yet.
            ASSERT_GE (consumed - pos - c.block, 0);
        }
        int loudest = 0;
        for (int i = 1; i < total; ++i)
            if (std::fabs (y[static_cast<std::size_t> (i)]) > std::fabs (y[static_cast<std::size_t> (loudest)]))
                loudest = i;
        // There is no latency term here, unlike in the test above: the extra input of the first
        // call has already absorbed it.
        EXPECT_EQ (loudest, impulseAt);
        EXPECT_GT (y[static_cast<std::size_t> (loudest)], 0.5f);
        // Reset starts the same alignment again.
        EXPECT_EQ (p->reset(), 0);
        EXPECT_EQ (p->setBlockSize (c.block), firstNeed);
    }
}

TEST (IntonixProcessor, WithALeadInAResetEngineAnswersANoteAsAfterAPause)
{
    // Without it the first frames after a reset, having no earlier frame, counted as onsets: a
    // tone from the very first frame came out uncorrected and corrected together, -3.8, +3.7,
    // +6.2, +5.5 and +1.5 dB against its steady level in its first five 10-ms windows. With it
    // the engine hears the note exactly as one that has been listening to silence does.
    struct Case
    {
        float rate;
        bool afterReset; // reset after another tone, else new
    };
    for (const Case c : { Case { 44100.0f, false }, Case { 44100.0f, true }, Case { 48000.0f, false }, Case { 48000.0f, true } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz" << (c.afterReset ? ", after a reset" : ", new"));
        const int total = 2 * static_cast<int> (c.rate), tenMs = static_cast<int> (c.rate) / 100;
        // Feeds what the engine asks for 128-frame blocks of a 452 Hz tone (47 cents above A,
        // which the correction moves to A), after a second of silence in whole hops (so that
        // the tone meets the frame grid as it does after a reset) or at once; returns the
        // output from the tone's start on.
        const auto answer = [&] (bool leadIn, bool afterAPause)
        {
            // Each answer gets a processor of its own, so the two runs compared below share no
            // state.
            Processor p (128, 2, c.rate);
            EXPECT_EQ (p->setLeadIn (leadIn), 0);
            EXPECT_EQ (p->setPitchCorrectFactor (1.0f), 0);
            const int hop = p.impl().getHopSize();
            // Rounded down to the hop grid: at 44100 Hz the pause is 86 · 512 = 44032 frames, at
            // 48000 Hz it is 93 · 512 = 47616. A pause that ended between two hops would put the
            // tone at another position in the analysis windows, and the exact comparison below
            // would fail.
            const int silence = afterAPause ? static_cast<int> (c.rate) / hop * hop : 0;
            const auto feed = [&] (double hz)
            {
                // The extra latency and 4096 frames keep the reads inside the buffer, since the
                // engine consumes more input than it returns.
                std::vector<float> x (static_cast<std::size_t> (silence + total + p->getLatency() + 4096), 0.0f);
                for (int i = silence; i < static_cast<int> (x.size()); ++i)
                    x[static_cast<std::size_t> (i)] = static_cast<float> (0.5 * std::sin (2.0 * stretchPi * hz * (i - silence) / c.rate));
                // Both channels get the same tone; the second output has to exist but is not
                // examined.
                std::vector<float> y (static_cast<std::size_t> (silence + total)), other (y.size());
                int consumed = 0;
                for (int pos = 0; pos + 128 <= static_cast<int> (y.size()); pos += 128)
                {
                    const int need = p->setBlockSize (128);
                    float* in[2] = { x.data() + consumed, x.data() + consumed };
                    float* out[2] = { y.data() + pos, other.data() + pos };
                    EXPECT_EQ (p->process (in, need, out), 128) << pos;
                    consumed += need;
                }
                return std::vector<float> (y.begin() + silence, y.end());
            };
            if (c.afterReset)
            {
                // Leaves the engine full of another tone, whose output is discarded. The settings
                // are not repeated after the reset, so the final pitch check also depends on
                // reset() keeping the correction amount.
                feed (330.0);
                EXPECT_EQ (p->reset(), 0);
            }
            return feed (452.0);
        };
        // The reference has no lead-in but hears a real second of silence; the other run has the
        // lead-in and no silence.
        const auto afterAPause = answer (false, true);
        const auto afterAReset = answer (true, false);
        ASSERT_EQ (afterAReset.size(), afterAPause.size());
        // Compared for exact equality, as both runs should carry out the same arithmetic on the
        // same frames.
        for (std::size_t i = 0; i < afterAReset.size(); ++i)
            ASSERT_EQ (afterAReset[i], afterAPause[i]) << "frame " << i;

        const auto levelDb = [&] (int from, int frames)
        {
            double sum = 0.0;
            for (int i = from; i < from + frames; ++i)
                sum += static_cast<double> (afterAReset[static_cast<std::size_t> (i)]) * afterAReset[static_cast<std::size_t> (i)];
            // The small constant keeps the logarithm finite for a window of pure silence.
            return 10.0 * std::log10 (sum / frames + 1.0e-30);
        };
        // The steady level is taken from 0.5 s to 1.5 s after the start of the tone, far from the
        // onset windows it is compared with.
        const double steady = levelDb (50 * tenMs, 100 * tenMs);
        for (int w = 0; w < 5; ++w)
            EXPECT_NEAR (levelDb (w * tenMs, tenMs), steady, 1.0) << "10-ms window " << w;
        EXPECT_NEAR (centsBetween (measureFrequency (afterAReset, 50 * tenMs, 150 * tenMs, c.rate), 440.0), 0.0, 3.0);
    }
}

TEST (IntonixProcessor, SettersAcceptTheirRangesAndRefuseBeyond)
{
    Processor p (128, 2, 44100.0f);
    ASSERT_EQ (p.status, 0);
    auto& impl = p.impl();
    struct Case
    {
        const char* name;
        std::function<int (float)> set;
        std::function<float()> get;
        // The last accepted value is the one a setter must still hold after each refused one. For
        // the offset it is also the value 2.0 that the unchanged-value check below sets again.
        float accepted[3];
        float refusedValues[3];
    };
    const float nan = std::nanf ("");
    // Transient, smoothing, sensitivity, amount and formant include their limits. The two
    // references and the maximum frequency exclude them: 340 and 540 Hz are refused while 341 and
    // 539 Hz pass.
    const Case cases[] = {
        { "offset", [&] (float v) { return p->setPitchClassOffset (11, v); }, [&] { return p->getPitchClassOffset (11); }, { 0.5f, -3.0f, 2.0f }, { nan, nan, nan } },
        { "transient", [&] (float v) { return p->setTransientFactor (v); }, [&] { return p->getTransientFactor(); }, { 1.5f, 0.0f, 1.0f }, { 1.6f, -0.01f, nan } },
        { "smoothing", [&] (float v) { return p->setSmoothing (v); }, [&] { return p->getSmoothing(); }, { 300.0f, 0.0f, 46.0f }, { 300.1f, -1.0f, nan } },
        { "reference", [&] (float v) { return p->setReferenceFrequency (v); }, [&] { return p->getReferenceFrequency(); }, { 341.0f, 539.0f, 440.0f }, { 340.0f, 540.0f, nan } },
        { "target reference", [&] (float v) { return p->setTargetReferenceFrequency (v); }, [&] { return p->getTargetReferenceFrequency(); }, { 341.0f, 539.0f, 440.0f }, { 340.0f, 540.0f, nan } },
        { "sensitivity", [&] (float v) { return p->setSensitivity (v); }, [&] { return p->getSensitivity(); }, { 0.0f, 1.0f, 0.25f }, { -0.01f, 1.01f, nan } },
        { "amount", [&] (float v) { return p->setPitchCorrectFactor (v); }, [&] { return p->getPitchCorrectFactor(); }, { 0.0f, 1.0f, 0.5f }, { -0.01f, 1.01f, nan } },
        { "max frequency", [&] (float v) { return p->setMaxFrequency (v); }, [&] { return p->getMaxFrequency(); }, { 81.0f, 5999.0f, 350.0f }, { 80.0f, 6000.0f, nan } },
        { "formant", [&] (float v) { return p->setFormantFactor (v); }, [&] { return p->getFormantFactor(); }, { 0.5f, 2.0f, 1.0f }, { 0.49f, 2.01f, nan } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (float v : c.accepted)
        {
            EXPECT_EQ (c.set (v), 0) << v;
            EXPECT_EQ (c.get(), v);
        }
        const float kept = c.get();
        for (float v : c.refusedValues)
        {
            // The offset has no refused value in this table; its NaN entries merely fill the
            // array.
            if (std::isnan (v) && std::string (c.name) == "offset")
                continue;
            EXPECT_EQ (c.set (v), 2) << v;
            EXPECT_EQ (c.get(), kept);
        }
    }

    // Pitch classes outside 0..11 are refused; the same value again does not dirty the grid.
    EXPECT_EQ (p->setPitchClassOffset (12, 1.0f), 2);
    EXPECT_EQ (p->setPitchClassOffset (-1, 1.0f), 2);
    // The getters answer an invalid class with a neutral value, 0 or false, instead of an error
    // code.
    EXPECT_EQ (p->getPitchClassOffset (12), 0.0f);
    EXPECT_EQ (p->setPitchClassEnabled (12, false), 2);
    EXPECT_FALSE (p->getPitchClassEnabled (-1));
    EXPECT_TRUE (p->getPitchClassEnabled (0));
    std::vector<float> silence (128, 0.0f), out (128);
    float* in[2] = { silence.data(), silence.data() };
    float* o[2] = { out.data(), out.data() };
    // Processing a block brings the target grid up to date and clears the dirty flag, which gives
    // the checks below a known starting point. The output is not examined, so both channels may
    // share one buffer.
    p->process (in, 128, o);
    EXPECT_FALSE (impl.areTargetsDirty());
    EXPECT_EQ (p->setPitchClassOffset (11, 2.0f), 0); // unchanged value
    EXPECT_FALSE (impl.areTargetsDirty());
    EXPECT_EQ (p->setPitchClassOffset (11, 1.0f), 0);
    EXPECT_TRUE (impl.areTargetsDirty());
}

TEST (IntonixProcessor, OnsetGainFollowsTheTransientFactor)
{
    Processor p (128, 1, 44100.0f);
    ASSERT_EQ (p.status, 0);
    struct Case
    {
        float factor, gain;
    };
    // 10^((28.9581 x^4 - 71.0663 x^3 + 46.115 x^2 + 4.9933 x - 9) / 20)
    const Case cases[] = { { 0.0f, 0.3548f }, { 1.0f, 1.0f }, { 1.5f, 2.818f } };
    // The polynomial is a gain in dB: -9 at factor 0, which is 10^(-9/20) = 0.3548, then 0 at
    // factor 1 and +9 at factor 1.5, which is 2.818.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.factor);
        ASSERT_EQ (p->setTransientFactor (c.factor), 0);
        EXPECT_NEAR (p.impl().getAnalysis().getOnsetGain(), c.gain, c.gain * 0.01f);
    }
}

namespace
{
// One steady tone, the settings of a single pitch class and the frequency expected from them. The
// class counts semitones from C, so 9 is A; the offset is in semitones, and the amount runs from 0
// (pitch kept) to 1 (moved fully to the grid).
struct Correction
{
    const char* name;
    double input;
    float amount;
    int pitchClass;
    float offset;
    bool enabled;
    double expected;
};

double correctedFrequency (const Correction& c)
{
    Processor p (128, 1, 44100.0f);
    EXPECT_EQ (p.status, 0);
    p->setPitchCorrectFactor (c.amount);
    p->setPitchClassOffset (c.pitchClass, c.offset);
    p->setPitchClassEnabled (c.pitchClass, c.enabled);
    const auto y = run (p.p, { sine (c.input, 3 * 44100) })[0];
    // Measuring starts about 1.45 s in, beyond the latency and the settling of the correction, and
    // stops short of the end of the output.
    return measureFrequency (y, 44100 + 20000, 3 * 44100 - 4000);
}
} // namespace

TEST (IntonixProcessor, CorrectsTowardsTheGridWithOffsetsAndDisabledClasses)
{
    const double a4 = 440.0, aSharp4 = 440.0 * std::pow (2.0, 1.0 / 12.0);
    // The border between A4 and A#4 lies 50 cents up, near 452.9 Hz: 452 Hz is 47 cents above A4
    // and falls back to 440, while 455 Hz is 58 cents above and goes on to 466.2. Offsets are
    // applied even with amount 0 or a disabled class, so 446 Hz raised by 2 semitones becomes
    // 500.6 Hz.
    const Correction cases[] = {
        { "sharp A4 snaps to A4", 452.0, 1.0f, 9, 0.0f, true, a4 },
        { "455 Hz goes to A#4", 455.0, 1.0f, 9, 0.0f, true, aSharp4 },
        { "amount 0 with +2 on A transposes", 446.0, 0.0f, 9, 2.0f, true, 446.0 * std::pow (2.0, 2.0 / 12.0) },
        { "disabled A keeps its pitch but takes the offset", 452.0, 1.0f, 9, 1.0f, false, 452.0 * std::pow (2.0, 1.0 / 12.0) },
        { "amount 0 leaves the pitch", 452.0, 0.0f, 9, 0.0f, true, 452.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const double f = correctedFrequency (c);
        EXPECT_NEAR (centsBetween (f, c.expected), 0.0, 5.0) << f;
    }
}

TEST (IntonixProcessor, StereoWithEqualChannelsStaysEqual)
{
    Processor p (128, 2, 44100.0f);
    ASSERT_EQ (p.status, 0);
    p->setPitchCorrectFactor (1.0f);
    auto x = sine (452.0, 2 * 44100);
    const auto material = StretchMaterial().make();
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] += 0.5f * material[i + 5 * 44100]; // chord with attacks and clicks
    std::size_t allocations = 99;
    const auto y = run (p.p, { x, x }, 128, &allocations);
    EXPECT_EQ (allocations, 0u);
    double energy = 0.0;
    for (std::size_t i = 0; i < y[0].size(); ++i)
    {
        ASSERT_NEAR (y[0][i], y[1][i], 1e-6f) << i;
        energy += y[0][i] * y[0][i];
    }
    // Two silent channels would also be equal, so the output must carry real energy.
    EXPECT_GT (energy, 100.0);
}

TEST (IntonixProcessor, FlushDrainsInHopChunksThenReturnsZeroWithSilence)
{
    struct Case
    {
        int block, chunk;
    };
    // Each flush returns at most one hop of 512 frames and at most one block: blocks of 128 drain
    // 128 at a time, blocks of 1024 drain 512 at a time.
    for (const Case c : { Case { 128, 128 }, Case { 1024, 512 } })
    {
        SCOPED_TRACE (c.block);
        Processor p (c.block, 1, 44100.0f);
        ASSERT_EQ (p.status, 0);
        const auto x = sine (300.0, 10 * c.block * 8);
        run (p.p, { x }, c.block);
        // Filled with ones so that the zeros found after the loop must have been written by
        // flush().
        std::vector<float> out (static_cast<std::size_t> (c.block), 1.0f);
        float* o[1] = { out.data() };
        int total = 0, calls = 0, got = 0;
        // The call limit ends the loop if flush() never reports empty; the check on got after it
        // then fails.
        while ((got = p->flush (o)) > 0 && calls < 1000)
        {
            EXPECT_EQ (got, c.chunk);
            total += got;
            ++calls;
        }
        EXPECT_EQ (got, 0);
        // What is left inside must be about the latency: for 128-frame blocks at least 6656 - 128
        // = 6528 frames.
        EXPECT_GE (total, p->getLatency() - c.block);
        // The call that returns 0 still has to write silence over the whole block, even where the
        // block is longer than a chunk.
        for (float v : out)
            ASSERT_EQ (v, 0.0f);
        EXPECT_EQ (p->flush (o), 0);
    }
}

TEST (IntonixProcessor, ResetRestartsTheSameAlignment)
{
    Processor p (128, 1, 44100.0f);
    ASSERT_EQ (p.status, 0);
    p->setFormantCorrection (true);
    ASSERT_EQ (p->setFormantFactor (1.5f), 0);
    std::vector<float> x (20000, 0.0f);
    x[3000] = 1.0f;
    // This run only fills the engine with state for reset() to clear; its output is not compared.
    const auto first = run (p.p, { x })[0];
    EXPECT_EQ (p->reset(), 0);
    // The formant switch and factor fall back to their defaults on reset, so the second run works
    // without formant correction.
    EXPECT_FALSE (p->getFormantCorrection());
    EXPECT_EQ (p->getFormantFactor(), 1.0f);
    const auto second = run (p.p, { x })[0];
    // At least one spectral frame must be free again after the second run; frames still held from
    // before the reset would use up the pool.
    EXPECT_EQ (p.impl().getFramePool().getNumInUse() <= p.impl().getFramePool().size() - 1, true);
    int loudest = 0;
    for (int i = 0; i < static_cast<int> (second.size()); ++i)
        if (std::fabs (second[static_cast<std::size_t> (i)]) > std::fabs (second[static_cast<std::size_t> (loudest)]))
            loudest = i;
    EXPECT_EQ (loudest, 3000 + p->getLatency());
}

TEST (IntonixProcessor, UnitRatiosReproduceTheInputDelayed)
{
    Processor p (128, 1, 44100.0f);
    ASSERT_EQ (p.status, 0);
    // Amount 0 and no offsets: every ratio is exactly 1 and steady regions are copied.
    std::vector<float> x (3 * 44100);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float> (0.3 * std::sin (2 * stretchPi * 220.0 * i / 44100.0) + 0.2 * std::sin (2 * stretchPi * 661.0 * i / 44100.0)
                                   + 0.1 * std::sin (2 * stretchPi * 1500.0 * i / 44100.0));
    const auto y = run (p.p, { x })[0];
    const int latency = p->getLatency();
    double error = 0.0, energy = 0.0;
    // The first second is skipped, which leaves out the latency and the start of the tones. It
    // also keeps i - latency from going negative.
    for (int i = 44100; i < static_cast<int> (y.size()); ++i)
    {
        const double d = y[static_cast<std::size_t> (i)] - x[static_cast<std::size_t> (i - latency)];
        error += d * d;
        energy += static_cast<double> (x[static_cast<std::size_t> (i - latency)]) * x[static_cast<std::size_t> (i - latency)];
    }
    // -40 dB allows a residual of one ten-thousandth of the signal's energy.
    EXPECT_LT (10.0 * std::log10 (error / energy), -40.0);
}

TEST (IntonixProcessor, ShiftKeepsTheInterChannelPhaseDifference)
{
    Processor p (128, 2, 44100.0f);
    ASSERT_EQ (p.status, 0);
    p->setPitchCorrectFactor (1.0f);
    const int n = 3 * 44100;
    std::vector<float> l (static_cast<std::size_t> (n)), r (l.size());
    for (int i = 0; i < n; ++i)
    {
        const double phase = 2 * stretchPi * 452.0 * i / 44100.0;
        l[static_cast<std::size_t> (i)] = static_cast<float> (0.4 * std::sin (phase));
        r[static_cast<std::size_t> (i)] = static_cast<float> (0.4 * std::cos (phase)); // 90 degrees ahead
    }
    const auto y = run (p.p, { l, r });
    const int from = 2 * 44100, to = n - 2000;
    const double fl = measureFrequency (y[0], from, to), fr = measureFrequency (y[1], from, to);
    EXPECT_NEAR (centsBetween (fl, 440.0), 0.0, 5.0);
    EXPECT_NEAR (centsBetween (fr, 440.0), 0.0, 5.0);
    // Phase difference from the correlation of the two outputs and of L with R shifted by a
    // quarter period: cos and sin of the difference.
    double c = 0.0, s = 0.0, el = 0.0, er = 0.0;
    // At 440 Hz a quarter period is 44100 / 440 / 4 = 25.06, so 25 frames. The range ends 2000
    // frames before the input does, which leaves room for reading i + quarter.
    const int quarter = static_cast<int> (std::lround (44100.0 / fl / 4.0));
    for (int i = from; i < to; ++i)
    {
        c += y[0][static_cast<std::size_t> (i)] * y[1][static_cast<std::size_t> (i)];
        s += y[0][static_cast<std::size_t> (i + quarter)] * y[1][static_cast<std::size_t> (i)];
        el += y[0][static_cast<std::size_t> (i)] * y[0][static_cast<std::size_t> (i)];
        er += y[1][static_cast<std::size_t> (i)] * y[1][static_cast<std::size_t> (i)];
    }
    const double norm = std::sqrt (el * er);
    // A zero correlation alone would fit R leading or lagging by 90 degrees. The second figure
    // settles it: L read a quarter period ahead must coincide with R, which gives +1, while the
    // opposite order would give -1.
    EXPECT_NEAR (c / norm, 0.0, 0.1);  // in quadrature
    EXPECT_NEAR (s / norm, 1.0, 0.1);  // R is L a quarter period later
}

TEST (IntonixProcessor, BothRoutineTablesGiveTheSameCorrection)
{
    // The spectrum layouts differ between the two back ends; the processor reaches bins only
    // through the table, so its output must not depend on which one is in force.
    const auto x = sine (452.0, 2 * 44100);
    std::vector<std::vector<float>> outputs;
    for (Backend b : { Backend::generic, Backend::accelerated })
    {
        // Declared before the processor and therefore destroyed after it, so the processor is
        // created, run and destroyed under one table.
        BackendScope scope (b);
        Processor p (128, 1, 44100.0f);
        ASSERT_EQ (p.status, 0);
        p->setPitchCorrectFactor (1.0f);
        outputs.push_back (run (p.p, { x })[0]);
    }
    double error = 0.0, energy = 0.0;
    for (std::size_t i = 0; i < outputs[0].size(); ++i)
    {
        const double d = outputs[0][i] - outputs[1][i];
        error += d * d;
        energy += static_cast<double> (outputs[1][i]) * outputs[1][i];
    }
    ASSERT_GT (energy, 1000.0);
    // The added constant avoids the logarithm of zero when both outputs are identical.
    EXPECT_LT (10.0 * std::log10 ((error + 1e-30) / energy), -60.0);
}

TEST (IntonixProcessor, FormantCorrectionIsNeutralAtFactorOneAndReshapesOtherwise)
{
    struct Case
    {
        float formantFactor;
        bool neutral;
    };
    // Twelve harmonics of 180 Hz falling off as 1/h, up to 2160 Hz, give the spectrum an envelope
    // that a formant shift can visibly move.
    std::vector<float> x (3 * 44100);
    for (std::size_t i = 0; i < x.size(); ++i)
        for (int h = 1; h <= 12; ++h)
            x[i] += static_cast<float> (0.3 / h * std::sin (2 * stretchPi * 180.0 * h * i / 44100.0));
    for (const Case c : { Case { 1.0f, true }, Case { 2.0f, false } })
    {
        SCOPED_TRACE (c.formantFactor);
        Processor p (128, 1, 44100.0f);
        ASSERT_EQ (p.status, 0);
        p->setFormantCorrection (true);
        // No pitch correction or offset is set, so any difference from the delayed input comes
        // from the formant stage.
        ASSERT_EQ (p->setFormantFactor (c.formantFactor), 0);
        const auto y = run (p.p, { x })[0];
        const int latency = p->getLatency();
        double error = 0.0, energy = 0.0;
        for (int i = 44100; i < static_cast<int> (y.size()); ++i)
        {
            const double ref = x[static_cast<std::size_t> (i - latency)];
            error += (y[static_cast<std::size_t> (i)] - ref) * (y[static_cast<std::size_t> (i)] - ref);
            energy += ref * ref;
        }
        const double db = 10.0 * std::log10 (error / energy);
        // Factor 1 must leave less than 0.01 % of the energy as error, factor 2 more than 1 %. The
        // second bound shows that the setting really has an effect.
        if (c.neutral)
            EXPECT_LT (db, -40.0);
        else
            EXPECT_GT (db, -20.0);
    }
}

TEST (IntonixProcessor, AttacksKeepTheirPlaceWhileTheToneIsCorrected)
{
    Processor p (128, 1, 44100.0f);
    ASSERT_EQ (p.status, 0);
    p->setPitchCorrectFactor (1.0f);
    auto x = sine (452.0, 4 * 44100, 0.3);
    // A click of 64 frames, about 1.5 ms, that falls linearly from 0.9 to zero on top of the tone,
    // two seconds in.
    const int click = 2 * 44100;
    for (int i = 0; i < 64; ++i)
        x[static_cast<std::size_t> (click + i)] += 0.9f * (1.0f - i / 64.0f);
    const auto y = run (p.p, { x })[0];
    const int at = click + p->getLatency();
    float peak = 0.0f;
    int where = 0;
    // The search covers one FFT size to each side, so an attack displaced by up to a full window
    // would still be found and then fail the position check.
    for (int i = at - 4096; i < at + 4096; ++i)
        if (std::fabs (y[static_cast<std::size_t> (i)]) > peak)
        {
            peak = std::fabs (y[static_cast<std::size_t> (i)]);
            where = i;
        }
    EXPECT_GT (peak, 0.6f);              // the attack stands out of the 0.3 tone
    EXPECT_NEAR (where, at, 256);        // at its own place, not smeared over a window
    for (float v : y)
        ASSERT_TRUE (std::isfinite (v));
    // Before and well after the attack the tone is corrected.
    EXPECT_NEAR (centsBetween (measureFrequency (y, at - 30000, at - 6000), 440.0), 0.0, 5.0);
    // Both ranges keep thousands of frames away from the click, because windows that contain it
    // would disturb the frequency measurement.
    EXPECT_NEAR (centsBetween (measureFrequency (y, at + 12000, static_cast<int> (y.size()) - 2000), 440.0), 0.0, 5.0);
}
} // namespace dsp_intonix_processor_test
