/*
 * Exercises a time and pitch stretching audio source, from its linked parameters to the frames it
 * pulls and writes. Each test builds a StretchChain, sets factors or a mode, prepares the chain
 * and renders blocks, then compares the output, the root's read position and the read-ahead. Where
 * a FakeEngineScope is alive, the test sets up the engine's behaviour through the shared
 * FakeEngineLog and reads back what the engine was asked to do, which makes exact frame counts
 * possible. The tests without it run the real engines and check sound, latency and allocations
 * with tolerances. Settings for the fake engine that affect its creation, such as a refusal or the
 * largest need, have to be in the log before prepareToPlay.
 */
#include "tests/audiokit/StretchTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include "dsp/basics/tvnfMemory.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tvnControllableAudio;
using sonivo::test::FakeEngineLog;
using sonivo::test::FakeEngineScope;
using sonivo::test::StretchChain;

namespace
{
void render (StretchChain& c, juce::AudioBuffer<float>& out, int frames, int start = 0)
{
    c.chain->getNextAudioBlock (juce::AudioSourceChannelInfo (&out, start, frames));
}

// Counts the DSP library's own allocations (the stretch source's input arrays use it).
std::atomic<int> dspAllocations { 0 };
// Holds the hook that was installed before the scope below; countingMalloc calls through it, so it
// must be set before countingMalloc is installed.
void* (*previousMallocHook) (std::size_t, std::size_t) = nullptr;
// Counts the request and passes it on unchanged, so the library gets its memory just as it would
// without the counting.
void* countingMalloc (std::size_t bytes, std::size_t alignment)
{
    ++dspAllocations;
    return previousMallocHook (bytes, alignment);
}

// Resets the count and reroutes the library's allocations through countingMalloc for its lifetime.
// Use one at a time: a second one inside it would save countingMalloc as the previous hook, which
// would then call itself without end.
struct DspAllocationScope
{
    DspAllocationScope()
    {
        dspAllocations = 0;
        // The old hook is saved before the new one goes in. In the other order countingMalloc
        // would be saved as its own predecessor.
        previousMallocHook = tvnfMallocHook;
        tvnfMallocHook = &countingMalloc;
    }
    ~DspAllocationScope() { tvnfMallocHook = previousMallocHook; }
};
} // namespace

// Pitch factor, semitones and cents are three views of one value: 12 semitones are a factor of 2
// and 1200 cents. Writing any of them has to update the other two, so each write is followed by
// reads of the others.
TEST (DurmixAudioSource, ViewsWriteTheirBaseFactorAndEveryOtherView)
{
    StretchChain c (true);
    c.set ("pitchSemitones", 12.0);
    EXPECT_NEAR (c.read ("pitchFactor"), 2.0, 1e-9);
    EXPECT_NEAR (c.read ("pitchCents"), 1200.0, 1e-6);
    c.set ("pitchCents", -700.0);
    EXPECT_NEAR (c.read ("pitchFactor"), std::pow (2.0, -7.0 / 12.0), 1e-9);
    EXPECT_NEAR (c.read ("pitchSemitones"), -7.0, 1e-9);

    // The semitone choices belong to the view, a whole octave down and up in semitones.
    const auto& choices = c.stretch->findParameter ("pitchSemitones")->getChoices ()->getItems ();
    // Whole semitones from -12 to 12 make 25 choices, so choice i stands for i - 12.
    ASSERT_EQ (choices.size (), 25);
    for (int i = 0; i < choices.size (); ++i)
        EXPECT_NEAR (choices[i]->getAsDouble (), i - 12.0, 1e-9) << i;
    // The factor itself stays continuous.
    c.set ("pitchFactor", 1.5);
    EXPECT_DOUBLE_EQ (c.read ("pitchFactor"), 1.5);
    EXPECT_NEAR (c.read ("pitchSemitones"), 12.0 * std::log2 (1.5), 1e-9);

    // The linear view is the base-10 logarithm of the inverse stretch, hence the opposite signs:
    // log10 (0.5), about -0.301, gives a stretch of 2, and a stretch of 0.5 reads back as log10
    // (2), about 0.301.
    c.set ("stretchLinear", std::log10 (0.5));
    EXPECT_NEAR (c.read ("stretchFactor"), 2.0, 1e-9);
    c.set ("stretchFactor", 0.5);
    EXPECT_NEAR (c.read ("stretchLinear"), std::log10 (2.0), 1e-9);
}

// The source starts in mode 0 and each row differs from the one before it, so every row is a real
// change. The new mode is looked at after a rendered block, both in the source and in the engine
// created last.
TEST (DurmixAudioSource, EachModeNameSelectsItsEngineGenerationAndMode)
{
    FakeEngineScope fake;
    const struct
    {
        const char* name;
        int mode;
    } cases[] = { { "Pro V3", 10 }, { "Efficient V3", 11 }, { "Pro", 0 }, { "Efficient", 2 }, { "Transient", 1 } };

    StretchChain c (false);
    c.chain->prepareToPlay (128, 44100.0);
    EXPECT_EQ (c.stretch->getCurrentMode(), 0) << "a new source starts as \"Pro\"";
    juce::AudioBuffer<float> out (2, 128);
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        c.setMode (k.name);
        render (c, out, 128);
        EXPECT_EQ (c.stretch->getCurrentMode(), k.mode);
        EXPECT_EQ (FakeEngineLog::get().createdModes.back(), k.mode);
    }

    // The default differs from the initial value: a reset to the default is a generation change.
    auto* mode = c.stretch->findParameter ("durmixProcMode");
    EXPECT_EQ (mode->getDefaultValue()->toString(), "Pro V3");
}

// Runs without a FakeEngineScope, so the factory itself is tested. The engine it returns belongs
// to the caller, here the unique_ptr; a refusal is a null pointer, which callers have to check
// for.
TEST (DurmixAudioSource, ReferencesToTheRealEnginesMapToBothGenerations)
{
    const struct
    {
        int mode;
    } cases[] = { { 10 }, { 11 }, { 0 }, { 2 }, { 1 } };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.mode);
        std::unique_ptr<DurmixEngine> engine (DurmixEngine::createDefault (k.mode, 128, 2, 44100.0f));
        ASSERT_NE (engine, nullptr);
        EXPECT_GT (engine->getFramesNeeded (128), 0);
    }
    EXPECT_EQ (DurmixEngine::createDefault (0, 128, 2, 1000.0f), nullptr) << "a refused rate gives no engine";
    EXPECT_EQ (DurmixEngine::createDefault (10, 128, 2, 1000.0f), nullptr);
}

// The rows lie just inside and just outside the limit: 1.0009 is 0.0009 away from one and
// bypassed, 1.0011 is 0.0011 away and processed. One factor outside the limit is enough to run the
// engine.
TEST (DurmixAudioSource, BypassPassesTheInputOnlyWhileAllFactorsAreWithinAThousandthOfOne)
{
    FakeEngineScope fake;
    const struct
    {
        const char* name;
        double value;
        bool processed;
    } cases[] = { { "stretchFactor", 1.0009, false }, { "pitchFactor", 0.9991, false }, { "formantFactor", 1.0009, false },
                  { "stretchFactor", 1.0011, true },  { "pitchFactor", 1.0011, true },  { "formantFactor", 0.998, true } };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (juce::String (k.name) + " " + juce::String (k.value, 4));
        // The log outlives each row's chain, so process calls of an earlier row would otherwise
        // count for this one.
        FakeEngineLog::get().clear();
        StretchChain c (true);
        c.chain->prepareToPlay (128, 44100.0);
        c.set (k.name, k.value);
        juce::AudioBuffer<float> out (2, 128);
        render (c, out, 128);
        EXPECT_EQ (FakeEngineLog::get().processCalls > 0, k.processed);
        if (! k.processed)
        {
            // The source is a ramp whose sample i holds i, so a passed-through block can be
            // compared exactly, without a tolerance.
            for (int i = 0; i < 128; ++i)
                ASSERT_EQ (out.getSample (1, i), (float) i);
            EXPECT_EQ (c.read ("durmixReadAhead"), 0.0);
        }
    }
}

// The counterpart of the bypass test: with false as the chain's first argument, factors of exactly
// one still go through the engine.
TEST (DurmixAudioSource, ALoopSourceAtUnityStillRunsTheEngineWithItsLatency)
{
    StretchChain c (false, 44100, 440.0);
    c.chain->prepareToPlay (128, 44100.0);
    juce::AudioBuffer<float> out (2, 128);
    render (c, out, 128);
    float largestDifference = 0.0f;
    for (int i = 0; i < 128; ++i)
        largestDifference = juce::jmax (largestDifference, std::abs (out.getSample (0, i) - c.buffer.getSample (0, i)));
    EXPECT_GT (largestDifference, 1e-3f) << "the input is not passed through";
    EXPECT_GT (c.rootPosition(), 128) << "the engine pulls ahead to fill its latency";
    EXPECT_GT (c.read ("durmixReadAhead"), 0.0);
}

TEST (DurmixAudioSource, ModeChangeWhilePlayingReplacesTheEngineGeneration)
{
    StretchChain c (false, 100000, 440.0);
    c.set ("stretchFactor", 1.25);
    c.chain->prepareToPlay (128, 44100.0);
    juce::AudioBuffer<float> out (2, 128);
    // Eight blocks give the first engine some read-ahead, so that the restart from 0 after the
    // mode change can be told apart from a value carried over.
    for (int b = 0; b < 8; ++b)
        render (c, out, 128);
    ASSERT_EQ (c.stretch->getCurrentMode(), 0);
    EXPECT_GT (c.read ("durmixReadAhead"), 0.0);

    c.setMode ("Pro V3");
    // Read-ahead restarts at 0 with the new engine, and counts only the block rendered since.
    const auto before = c.rootPosition();
    render (c, out, 128);
    EXPECT_EQ (c.stretch->getCurrentMode(), 10);
    EXPECT_TRUE (c.stretch->hasEngine());
    // At a stretch of 1.25 the 128 frames written stand for 102.4 input frames; whatever the root
    // moved beyond that is the new engine's read-ahead.
    EXPECT_NEAR (c.read ("durmixReadAhead"), (double) (c.rootPosition() - before) - 128 / 1.25, 1e-9);
}

TEST (DurmixAudioSource, ReadAheadGrowsByInputMinusOutputOverStretchExceptWhileFeedingSilence)
{
    FakeEngineScope fake;
    // The fake engine asks for this many frames on top of what the factors call for, which creates
    // a known read-ahead.
    FakeEngineLog::get().pad = 3;
    StretchChain c (false);
    c.set ("stretchFactor", 2.0);
    c.chain->prepareToPlay (128, 44100.0);
    juce::AudioBuffer<float> out (2, 128);
    render (c, out, 127); // needs ceil (63.5) + 3 = 67
    EXPECT_EQ (c.rootPosition(), 67);
    // 127 output frames at a stretch of 2 use up 63.5 input frames, so of the 67 pulled 3.5 are
    // ahead. The odd block length shows that the fraction is kept.
    EXPECT_DOUBLE_EQ (c.read ("durmixReadAhead"), 67 - 63.5);

    // Silence takes the place of the root's audio: the engine still receives 128 / 2 + 3 = 67
    // frames, but neither the root's position nor the read-ahead may move.
    c.stretch->feedSilence = true;
    render (c, out, 128);
    EXPECT_EQ (c.rootPosition(), 67);
    EXPECT_DOUBLE_EQ (c.read ("durmixReadAhead"), 67 - 63.5);
    EXPECT_EQ (FakeEngineLog::get().totalInput, 67 + 67) << "silence is still fed to the engine";
    c.stretch->feedSilence = false;
}

TEST (DurmixAudioSource, AShortBlockIsFinishedWithSilenceAndCountsOnlyTheOutputMade)
{
    // An engine whose input ran out writes part of the block or none of it; the buffer's old
    // content must not be heard in the rest.
    const struct
    {
        int written, status;
    } cases[] = {
        { 0, -1 },      // nothing, reported as -1 (left untouched by the first generation)
        { 50, 50 },     // part of the block, reported as its count
        { 0, 1000001 }, // an error code
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (testing::Message() << "written " << row.written << ", status " << row.status);
        FakeEngineScope fake;
        StretchChain c (false);
        c.set ("stretchFactor", 2.0);
        c.chain->prepareToPlay (128, 44100.0);
        FakeEngineLog::get().shortOutput = row.written;
        FakeEngineLog::get().shortStatus = row.status;
        juce::AudioBuffer<float> out (2, 128);
        // The 7s stand for old content of the buffer; one of them left after the block would show
        // that the remainder was not cleared.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (out.getWritePointer (ch), 7.0f, 128);
        render (c, out, 128);
        for (int ch = 0; ch < 2; ++ch)
        {
            // With nothing written there is no last written frame, and the index would be -1.
            if (row.written > 0)
            {
                EXPECT_EQ (out.getSample (ch, row.written - 1), FakeEngineLog::get().outputValue);
            }
            EXPECT_EQ (out.getMagnitude (ch, row.written, 128 - row.written), 0.0f);
        }
        // Input counts in full, output only as far as it was written: 50 frames at a stretch of 2
        // take 25 off the read-ahead, while a block with no output takes off nothing.
        EXPECT_DOUBLE_EQ (c.read ("durmixReadAhead"), FakeEngineLog::get().totalInput - row.written / 2.0);
    }
}

// Engine input that has been pulled but not yet heard must be pulled again after a restore, so the
// saved position lies behind the root's by the rounded read-ahead. With a pad of 2, 66 frames are
// pulled for 63.5 used, and 66 - 2 = 64 is restored; with a pad of 3 it is 67 - 4 = 63.
TEST (DurmixAudioSource, SaveStateKeepsTheRootPositionLessTheReadAheadRoundedHalfToEven)
{
    FakeEngineScope fake;
    const struct
    {
        int pad;
        int moveRootTo;
        bool looping;
        int restored;
    } cases[] = {
        { 2, -1, false, 66 - 2 }, // read-ahead 2.5 rounds to 2
        { 3, -1, false, 67 - 4 }, // read-ahead 3.5 rounds to 4
        { 3, 2, false, 0 },       // read-ahead beyond the root's position: back to 0
        { 3, 2, true, 200000 - 2 }, // ... of a looping root: as far back from its end
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (juce::String (k.pad) + (k.looping ? " looping" : ""));
        FakeEngineLog::get().clear();
        FakeEngineLog::get().pad = k.pad;
        StretchChain c (false);
        c.memory->findParameter ("sourceLooping")->getValue()->setAsBool (k.looping);
        c.set ("stretchFactor", 2.0);
        c.chain->prepareToPlay (128, 44100.0);
        juce::AudioBuffer<float> out (2, 128);
        render (c, out, 127);
        // A row with -1 leaves the root where the render put it. The others move it to 2, less
        // than the read-ahead of 4, so that the result would be -2: clamped to 0, or wrapped to
        // 199998 when looping.
        if (k.moveRootTo >= 0)
            c.memory->setNextReadPosition (k.moveRootTo);
        c.stretch->saveState();
        // Moves the root and the read-ahead on after the save, so that the restore has something
        // to undo.
        render (c, out, 128);
        const int resetsBefore = FakeEngineLog::get().resets;
        c.stretch->restoreState();
        EXPECT_EQ (c.rootPosition(), k.restored);
        EXPECT_EQ (c.read ("durmixReadAhead"), 0.0);
        EXPECT_EQ (FakeEngineLog::get().resets, resetsBefore + 1);

        // The factors are sent again after the reset.
        const int factorCalls = FakeEngineLog::get().factorCalls;
        render (c, out, 128);
        // No factor has changed since the last block, so the one further call comes from the reset
        // alone.
        EXPECT_EQ (FakeEngineLog::get().factorCalls, factorCalls + 1);
    }
}

// Preparing again with another block size and rate keeps the existing engine and resets it once.
// Only releaseResources destroys the engine and frees the input arrays, so a new rate takes effect
// with the first prepare after a release.
TEST (DurmixAudioSource, ASecondPrepareOnlyResetsAndKeepsTheEnginesRate)
{
    FakeEngineScope fake;
    StretchChain c (false);
    c.chain->prepareToPlay (128, 44100.0);
    c.chain->prepareToPlay (512, 48000.0);
    EXPECT_EQ (FakeEngineLog::get().createdModes.size(), 1u);
    EXPECT_EQ (FakeEngineLog::get().createdRate, 44100.0f);
    EXPECT_EQ (FakeEngineLog::get().resets, 1);

    c.chain->releaseResources();
    EXPECT_EQ (FakeEngineLog::get().destroyed, 1);
    EXPECT_EQ (c.stretch->getInputCapacity(), 0);
    c.chain->prepareToPlay (128, 48000.0);
    EXPECT_EQ (FakeEngineLog::get().createdRate, 48000.0f);
}

TEST (DurmixAudioSource, ARefusedEngineRendersSilenceAndPullsNothing)
{
    FakeEngineScope fake;
    FakeEngineLog::get().refuse = true;
    StretchChain c (false);
    c.set ("stretchFactor", 1.5);
    c.chain->prepareToPlay (128, 44100.0);
    EXPECT_FALSE (c.stretch->hasEngine());
    juce::AudioBuffer<float> out (2, 256);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (out.getWritePointer (ch), 7.0f, 256);
    // Renders frames 64 to 191 of 256; the samples at 63 and 192 are the nearest neighbours and
    // must keep their 7.
    render (c, out, 128, 64);
    EXPECT_EQ (out.getMagnitude (64, 128), 0.0f);
    EXPECT_EQ (out.getSample (0, 63), 7.0f) << "outside the block is left alone";
    EXPECT_EQ (out.getSample (1, 192), 7.0f);
    EXPECT_EQ (c.rootPosition(), 0);

    // A later mode change that the factory accepts brings the audio back.
    FakeEngineLog::get().refuse = false;
    // The source began as "Pro", so this is a change of mode, and the next block asks the factory
    // for an engine again.
    c.setMode ("Efficient");
    render (c, out, 128);
    EXPECT_EQ (out.getSample (0, 5), FakeEngineLog::get().outputValue);
}

TEST (DurmixAudioSource, LongRequestsAreRenderedInEngineBlocksOfAtMost128Frames)
{
    FakeEngineScope fake;
    StretchChain c (false);
    c.set ("stretchFactor", 0.5);
    c.chain->prepareToPlay (128, 44100.0);
    juce::AudioBuffer<float> out (2, 1000);
    out.clear();
    render (c, out, 1000);
    EXPECT_EQ (FakeEngineLog::get().largestOutputPerCall, 128);
    EXPECT_EQ (FakeEngineLog::get().totalOutput, 1000);
    // 1000 frames are seven blocks of 128 and a last one of 104.
    EXPECT_EQ (FakeEngineLog::get().processCalls, 8);
    EXPECT_EQ (out.getSample (1, 999), FakeEngineLog::get().outputValue);
    EXPECT_EQ (c.rootPosition(), FakeEngineLog::get().totalInput);
    // At a stretch of 0.5 each output frame uses up two input frames, 2000 in all; the read-ahead
    // has to add up over all eight engine blocks.
    EXPECT_DOUBLE_EQ (c.read ("durmixReadAhead"), FakeEngineLog::get().totalInput - 1000 / 0.5);
}

TEST (DurmixAudioSource, InputArraysAreSizedAtPrepareForTheLargestNeed)
{
    FakeEngineScope fake;
    FakeEngineLog::get().maxNeed = 4096;
    StretchChain c (false);
    c.chain->prepareToPlay (128, 44100.0);
    EXPECT_EQ (c.stretch->getInputCapacity(), 4096);

    // Beyond what the engine announced, the arrays still grow rather than overflow.
    c.set ("stretchFactor", 0.25);
    c.set ("pitchFactor", 8.0);
    FakeEngineLog::get().pad = 4096;
    juce::AudioBuffer<float> out (2, 128);
    render (c, out, 128);
    // The factors call for 128 * 8 / 0.25 = 4096 frames and the pad adds 4096, so 8192 are needed
    // where prepare made room for 4096.
    EXPECT_EQ (c.stretch->getInputCapacity(), 128 * 32 + 4096);
    EXPECT_EQ (c.rootPosition(), 128 * 32 + 4096);
}

// Two counters watch different things: the AllocationCounter the test's general allocations, the
// DSP hook those the library makes through its own allocator. The hook is installed before the
// chain exists, so the engine's creation is counted too.
TEST (DurmixAudioSource, RealEnginesRenderWithoutAllocatingExceptInTheBlockOfAModeChange)
{
    DspAllocationScope dsp;
    StretchChain c (false, 400000, 440.0);
    c.chain->prepareToPlay (128, 44100.0);
    juce::AudioBuffer<float> out (2, 512);
    const int allocationsAtPrepare = dspAllocations.load();
    // Shows that the hook really counts; without this, the later comparisons would also hold if it
    // were never called.
    ASSERT_GT (allocationsAtPrepare, 0);

    const struct
    {
        double stretch;
        double pitch;
    } extremes[] = { { 1.0, 1.0 }, { 0.25, 8.0 }, { 4.0, 0.125 }, { 0.25, 1.0 }, { 1.3, 2.0 } };
    for (const auto& k : extremes)
    {
        SCOPED_TRACE (k.stretch);
        c.set ("stretchFactor", k.stretch);
        c.set ("pitchFactor", k.pitch);
        // Started after the parameters are set, so that only rendering is measured.
        sonivo::test::AllocationCounter counter;
        for (int b = 0; b < 20; ++b)
            render (c, out, 512);
        EXPECT_EQ (counter.count(), 0u);
    }
    EXPECT_EQ (dspAllocations.load(), allocationsAtPrepare);

    c.set ("stretchFactor", 1.5);
    c.set ("pitchFactor", 1.0);
    c.setMode ("Efficient V3");
    render (c, out, 128); // creates the new engine
    // A fresh counter after the block that created the engine: that block may allocate, the twenty
    // after it may not.
    sonivo::test::AllocationCounter counter;
    const int afterChange = dspAllocations.load();
    for (int b = 0; b < 20; ++b)
        render (c, out, 512);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (dspAllocations.load(), afterChange);
}

namespace
{
// Estimates the frequency of channel 0 at 44100 Hz from its upward zero crossings. n crossings
// enclose n - 1 whole periods, so the distance from first to last is divided by that: at 300 Hz
// they lie 147 frames apart, and 44100 / 147 = 300. Fewer than two crossings give 0.
double zeroCrossingFrequency (const juce::AudioBuffer<float>& b, int start, int length)
{
    int first = -1, last = -1, count = 0;
    const float* x = b.getReadPointer (0);
    for (int i = start + 1; i < start + length; ++i)
    {
        // A sample of exactly 0 counts as positive, so a crossing that lands on it is counted
        // once.
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            if (first < 0)
                first = i;
            last = i;
            ++count;
        }
    }
    return count > 1 ? 44100.0 * (count - 1) / (last - first) : 0.0;
}
} // namespace

// One case per stretch mode, so that the modes run side by side.
class DurmixEveryMode : public ::testing::TestWithParam<const char*>
{
};

// Three semitones up turn 300 Hz into about 356.8 Hz, while the stretch of 1.25 must slow the
// input to 0.8 frames per output frame. Pitch and speed are measured separately, so a mix-up of
// the two factors fails here.
TEST_P (DurmixEveryMode, StretchesAndShiftsASineByItsFactors)
{
    const double inputHz = 300.0;
    const double pitch = std::pow (2.0, 3.0 / 12.0);
    const char* mode = GetParam();
    SCOPED_TRACE (mode);
    StretchChain c (true, 441000, inputHz);
    c.setMode (mode);
    c.set ("stretchFactor", 1.25);
    c.set ("pitchSemitones", 3.0);
    c.chain->prepareToPlay (128, 44100.0);

    // 1034 is the smallest number of blocks that covers the window measured below, which ends at
    // frame 44100 + 88200 = 132300.
    const int total = 128 * 1034; // about three seconds
    juce::AudioBuffer<float> out (2, total);
    for (int done = 0; done < total; done += 128)
        render (c, out, 128, done);
    // Past the latency the input is consumed at 1 / stretch per output frame.
    const auto inputAtOneSecond = c.rootPosition();
    // The position just taken lies after the three seconds above; consumption is measured over the
    // 44100 frames that follow, in blocks of 100 instead of 128.
    juce::AudioBuffer<float> more (2, 44100);
    for (int done = 0; done < 44100; done += 100)
        render (c, more, 100, done);
    // within a hop of the coarsest engine over one second
    EXPECT_NEAR ((double) (c.rootPosition() - inputAtOneSecond) / 44100.0, 1.0 / 1.25, 0.02);

    // Skips the first second, where the engine's latency and onset would disturb the measurement,
    // and uses the two after it.
    EXPECT_NEAR (zeroCrossingFrequency (out, 44100, 88200) / (inputHz * pitch), 1.0, 0.01);
    EXPECT_GT (out.getRMSLevel (0, 44100, 88200), 0.2f) << "the sine keeps its level";
}

// Each name reaches the test through GetParam and is passed to setMode as it stands, so it has to
// match a mode name exactly.
INSTANTIATE_TEST_SUITE_P (Modes, DurmixEveryMode,
                          ::testing::Values ("Pro V3", "Efficient V3", "Pro", "Efficient", "Transient"));
