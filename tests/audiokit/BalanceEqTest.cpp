#include "audiokit/core/AudioSourceChain.h"
#include "audiokit/sources/InterpolatedBalanceSource.h"
#include "audiokit/sources/ParamEqSource.h"
#include "audiokit/sources/ParameterInterpolator.h"
#include "controllable/handle/ParamDefHandles.h"
#include "tests/audiokit/AudioKitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace tvnControllableAudio;

namespace
{
/** A member's processing that records each call: where, how long, and the smoothed value. */
class RecordingProcessor : public juce::AudioSource, public CrossfadeableSource
{
public:
    struct Call
    {
        // Position in the buffer handed over, not in the stream, so it starts again with each
        // render that begins at 0.
        int start;
        int frames;
        double value;
    };

    RecordingProcessor() { calls.reserve (1024); }
    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        // The smoothed value is read during the call, as real processing would read it, so the log
        // shows what was in force for exactly these frames. Without a reader it logs 0. The audio
        // is left as it is.
        calls.push_back (
            {info.startSample, info.numSamples, reader != nullptr ? reader->get() : 0.0});
    }

    // Not owned. The fixture points it at the reader that the interpolator returned for the
    // parameter.
    tvnControllableLib::FloatShortcutValue* reader = nullptr;
    std::vector<Call> calls;
};

// Wires one parameter, an interpolator and a recorder together. The recorder is declared first
// because the interpolator is built with references to it, and so it also outlives the
// interpolator.
struct InterpolatorFixture
{
    // The recorder is passed twice: once as the audio source to call and once as the crossfade
    // state to consult.
    explicit InterpolatorFixture (int rampLength, int subBlock = 16)
        : interpolator (processor, subBlock, processor)
    {
        // The default is set before the parameter is added, so smoothing starts from 0 in every
        // test and the expected steps can be worked out from there.
        value.defaultValue.set (0.0);
        value.minimum.set (-10.0);
        value.maximum.set (10.0);
        processor.reader = &interpolator.addParameter (value.def, rampLength);
    }

    void render (int start, int frames)
    {
        // Grows the buffer when the requested range would not fit and never shrinks it. Old
        // content is not kept, since the tests read only the call log.
        buffer.setSize (2, juce::jmax (buffer.getNumSamples(), start + frames), false, false,
                        true);
        interpolator.getNextAudioBlock ({&buffer, start, frames});
    }

    RecordingProcessor processor;
    tvnControllableHandle::FloatParamDefHandle value{"value"};
    ParameterInterpolator interpolator;
    juce::AudioBuffer<float> buffer{2, 4096};
};

/** Fills every channel with a fixed, seeded noise; rendered by chains as their root. */
class NoiseSource : public juce::AudioSource
{
public:
    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        // Draws one random number per frame, not per channel, so the sequence does not depend on
        // the channel count or on how the frames are split into blocks. Even channels get the
        // number itself and odd ones -0.5 times it: 0.4 gives 0.4 and -0.2.
        for (int i = 0; i < info.numSamples; ++i)
        {
            const float x = dist (random);
            for (int c = 0; c < info.buffer->getNumChannels(); ++c)
                info.buffer->setSample (c, info.startSample + i, x * (c % 2 == 0 ? 1.0f : -0.5f));
        }
    }
    // The generator's state is a plain member, so copying the source gives a second one that
    // continues with the same noise.
    std::mt19937 random{22}; // fixed seed: a failure replays
    std::uniform_real_distribution<float> dist{-0.5f, 0.5f};
};

/** Chains a source under test behind a noise root. */
struct NoiseChain
{
    // Prepares the chain once the member is in it, at 128 frames and 44100. A parameter set before
    // this constructor runs is therefore taken over without a ramp; one set later is a change
    // while playing.
    explicit NoiseChain (ChainableAudioSourceProvider* member)
        : chain (new AudioSourceChain (sonivo::test::makeStrategy()))
    {
        chain->setRootAudioSource (&noise, false);
        chain->appendProvider (member);
        chain->getAudioSource()->prepareToPlay (128, 44100.0);
    }
    void render (juce::AudioBuffer<float>& buffer)
    {
        chain->getAudioSource()->getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    }

    // Declared before the chain, which holds a pointer to it, so that the chain's reference is
    // released first.
    NoiseSource noise;
    AudioSourceChain::Ptr chain;
};

/** An equaliser section that records what it is told, for the source's bookkeeping. */
class FakeSection : public CParametricEqIf
{
public:
    // Logs the length together with the frequency and Q set at that moment, and passes the audio
    // through unchanged. One entry thus means one stretch of frames filtered with constant
    // settings.
    int process (float**, float**, int n) override
    {
        processed.push_back ({n, frequency, q});
        return 0;
    }
    int setFilterType (int t) override
    {
        type = t;
        return 0;
    }
    int getFilterType() override { return type; }
    // Index 0 is the frequency and every other index is treated as Q.
    int setParameter (int index, float v) override
    {
        (index == 0 ? frequency : q) = v;
        return 0;
    }
    float getParameter (int index) override { return index == 0 ? frequency : q; }
    float getMagnitudeResponse (float) override { return 0.0f; }
    int setDenormalNoise (bool) override { return 0; }
    bool getDenormalNoise() override { return false; }
    int setBypass (bool on) override
    {
        bypass = on;
        return 0;
    }
    bool getBypass() override { return bypass; }
    int reset() override
    {
        // Counted rather than flagged, so that a test can tell one reset from a repeated one.
        ++resets;
        return 0;
    }

    struct Processed
    {
        int frames;
        float frequency;
        float q;
    };
    int type = 0;
    bool bypass = false;
    float frequency = 0.0f;
    float q = 0.0f;
    int resets = 0;
    std::vector<Processed> processed = []
    {
        std::vector<Processed> v;
        v.reserve (4096);
        return v;
    }();
};

// An equaliser whose sections are all recorders, created through the factory that the source
// takes. The lambda captures this object's address, so an instance must stay where it was built.
struct FakeEq
{
    FakeEq()
        : eq (new ParamEqSource (
              [this] (CParametricEqIf*& out, int, float)
              {
                  out = new FakeSection();
                  fakes.push_back (static_cast<FakeSection*> (out));
                  return 0;
              }))
    {
    }
    // Text goes to this overload and numbers to the one below, so a type or slope is set by its
    // displayed name. The parameter must exist, as the result of the lookup is used unchecked.
    void set (const char* name, const juce::String& text)
    {
        eq->findParameter (name)->getValue()->setFromString (text);
    }
    void set (const char* name, double v)
    {
        eq->findParameter (name)->getValue()->setAsDouble (v);
    }

    // Must stay declared before the source: the source calls the factory while it is being
    // constructed, and the factory appends to this list.
    std::vector<FakeSection*> fakes; // owned by the source
    ParamEqSource::Ptr eq;
};
} // namespace

// A ramp of 1200 frames takes 75 steps of 16. The remaining 2048 - 1200 = 848 frames need no
// further steps and arrive as a single call, the 76th.
TEST (ParameterInterpolator, ARampMovesOneRampLengththInStepsOfASubBlock)
{
    InterpolatorFixture f (1200);
    f.value.def->getValue()->setAsDouble (1.0);
    f.render (0, 2048);

    // 75 sub-blocks of 16 carry the ramp; the value reaches 1 for the one that ends at 1200.
    ASSERT_EQ (f.processor.calls.size(), 76u);
    for (int k = 0; k < 75; ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_EQ (f.processor.calls[(size_t)k].start, 16 * k);
        EXPECT_EQ (f.processor.calls[(size_t)k].frames, 16);
        EXPECT_NEAR (f.processor.calls[(size_t)k].value, 16.0 * (k + 1) / 1200.0, 1e-9);
    }
    // Compared exactly, unlike the steps before: the last step must land on the target itself and
    // not on a sum that carries rounding errors.
    EXPECT_EQ (f.processor.calls[74].value, 1.0);
    EXPECT_EQ (f.processor.calls[75].start, 1200);
    EXPECT_EQ (f.processor.calls[75].frames, 848);
    EXPECT_FALSE (f.interpolator.isRamping());

    f.processor.calls.clear();
    f.render (0, 128);
    ASSERT_EQ (f.processor.calls.size(), 1u); // idle: one call per block
}

// The block starts at frame 256, which shows that calls carry the buffer's offset. A ramp of 32
// frames gives two steps, 1.0 and 2.0, and the rest is 512 - 288 = 224 frames.
TEST (ParameterInterpolator, ARampEndingInsideABlockProcessesTheRestInOneCall)
{
    InterpolatorFixture f (32);
    f.value.def->getValue()->setAsDouble (2.0);
    f.render (256, 256);
    ASSERT_EQ (f.processor.calls.size(), 3u);
    EXPECT_EQ (f.processor.calls[0].start, 256);
    EXPECT_EQ (f.processor.calls[0].frames, 16);
    EXPECT_EQ (f.processor.calls[1].start, 272);
    EXPECT_EQ (f.processor.calls[1].frames, 16);
    EXPECT_EQ (f.processor.calls[2].start, 288);
    EXPECT_EQ (f.processor.calls[2].frames, 224);
    EXPECT_DOUBLE_EQ (f.processor.calls[0].value, 1.0);
    EXPECT_DOUBLE_EQ (f.processor.calls[1].value, 2.0);
}

// Even without a ramp the change costs one sub-block of its own: 16 frames, already at the target,
// then the other 112.
TEST (ParameterInterpolator, ARampLengthOfZeroReachesTheTargetAtTheNextSubBlock)
{
    InterpolatorFixture f (0);
    f.value.def->getValue()->setAsDouble (-3.0);
    f.render (0, 128);
    ASSERT_EQ (f.processor.calls.size(), 2u);
    EXPECT_EQ (f.processor.calls[0].frames, 16);
    EXPECT_EQ (f.processor.calls[0].value, -3.0);
    EXPECT_EQ (f.processor.calls[1].frames, 112);
}

// Preparing jumps to 4.0, so the first block is one call. The later change to 0.0 over 64 frames
// takes four steps of 1.0, namely 3, 2, 1 and 0, and a fifth call covers the other 64 frames.
TEST (ParameterInterpolator, PreparingStartsAtTheParametersValueAndLaterChangesStillRamp)
{
    InterpolatorFixture f (64);
    f.value.def->getValue()->setAsDouble (4.0); // set while stopped, as a restored state is
    f.interpolator.prepareToPlay (128, 44100.0);
    f.render (0, 128);
    ASSERT_EQ (f.processor.calls.size(), 1u); // no ramp: one call for the block
    EXPECT_EQ (f.processor.calls[0].value, 4.0);
    EXPECT_FALSE (f.interpolator.isRamping());

    f.value.def->getValue()->setAsDouble (0.0);
    f.processor.calls.clear();
    f.render (0, 128);
    ASSERT_EQ (f.processor.calls.size(), 5u); // four sub-blocks of the ramp, then the rest
    EXPECT_DOUBLE_EQ (f.processor.calls[0].value, 3.0);
    EXPECT_DOUBLE_EQ (f.processor.calls[3].value, 0.0);
}

// The restarted ramp begins at the 2.0 reached so far, not at the old target of 4.0, and gets the
// full length again: four steps of 0.5 give 1.5, 1.0, 0.5 and 0.0.
TEST (ParameterInterpolator, AChangeDuringARampRestartsItFromTheCurrentValue)
{
    InterpolatorFixture f (64);
    f.value.def->getValue()->setAsDouble (4.0);
    f.render (0, 32); // two sub-blocks: 1.0, 2.0
    ASSERT_DOUBLE_EQ (f.processor.calls.back().value, 2.0);
    f.value.def->getValue()->setAsDouble (0.0);
    f.processor.calls.clear();
    f.render (0, 128);
    // From 2.0 down to 0.0 over a full 64 samples.
    ASSERT_EQ (f.processor.calls.size(), 5u);
    EXPECT_DOUBLE_EQ (f.processor.calls[0].value, 1.5);
    EXPECT_DOUBLE_EQ (f.processor.calls[3].value, 0.0);
}

TEST (ParameterInterpolator, EveryFrameGetsTheSameValueHoweverTheAudioIsSplitIntoBlocks)
{
    // Sub-blocks counted from each block's start gave the frames after a block boundary in a
    // ramp other values than one long block did: a loop (played in pieces of the host's
    // blocks) and its export (rendered in blocks of its own) differed by a smoothed pan.
    constexpr int total = 2048, changeAt = 640; // a second change at a frame every split has
    // Renders the same 2048 frames cut by the given pattern and returns the smoothed value that
    // each frame was processed with. The ramp of 300 frames is no multiple of 16, so its end falls
    // inside a sub-block.
    const auto valuesPerFrame = [&] (const std::vector<int>& split)
    {
        InterpolatorFixture f (300);
        f.value.def->getValue()->setAsDouble (1.0);
        // A frame that no call covers keeps -99, a value outside the parameter's range of -10 to
        // 10.
        std::vector<double> values (total, -99.0);
        int position = 0;
        for (std::size_t b = 0; position < total; ++b)
        {
            // No piece may run across frame 640, or the second change would come at different
            // frames for different splits. For the pattern 512, 5 the third piece is cut from 512
            // to 123 frames to end there.
            const int end = position < changeAt ? changeAt : total;
            const int frames = std::min (split[b % split.size()], end - position);
            f.processor.calls.clear();
            f.render (position, frames);
            for (const auto& call : f.processor.calls)
                std::fill (values.begin() + call.start, values.begin() + call.start + call.frames, call.value);
            position += frames;
            // Reached exactly once for every pattern, because the pieces above are cut to end on
            // this frame.
            if (position == changeAt)
                f.value.def->getValue()->setAsDouble (-2.0);
        }
        return values;
    };
    const auto whole = valuesPerFrame ({total});
    // Lengths below, just beside and far above the sub-block of 16, so block borders fall at many
    // different places within a step.
    const std::vector<int> splits[] = {{128}, {37}, {1, 15, 17, 100, 3}, {512, 5}};
    for (const auto& split : splits)
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << split[0] << (split.size() > 1 ? " and others" : ""));
        const auto values = valuesPerFrame (split);
        for (int i = 0; i < total; ++i)
            ASSERT_EQ (values[(std::size_t)i], whole[(std::size_t)i]) << "frame " << i;
    }
}

// During a pre-render the change is neither applied nor lost: the block is one call at the old
// 0.0. The ramp starts with the next ordinary block, whose first step is 4.0 * 16 / 64 = 1.0.
TEST (ParameterInterpolator, ACrossfadePreRenderHoldsTheSmoothedValues)
{
    InterpolatorFixture f (64);
    f.value.def->getValue()->setAsDouble (4.0);
    f.processor.crossfadeRendering = true;
    f.render (0, 128);
    ASSERT_EQ (f.processor.calls.size(), 1u);
    EXPECT_EQ (f.processor.calls[0].value, 0.0);
    f.processor.crossfadeRendering = false;
    f.render (0, 128);
    // The log is not cleared between the renders, so entry 1 is the first call of the second one.
    EXPECT_EQ (f.processor.calls[1].frames, 16);
    EXPECT_DOUBLE_EQ (f.processor.calls[1].value, 1.0);
}

// An integer parameter gets a reader that stays unattached and gives 0.0, neither its default of 7
// nor the 3 set later. Changing it starts no ramp, so the block remains one call.
TEST (ParameterInterpolator, OnlyNonVolatileFloatParametersAreSmoothed)
{
    RecordingProcessor processor;
    ParameterInterpolator interpolator (processor, 16, processor);
    tvnControllableHandle::IntParamDefHandle count ("count");
    count.defaultValue.set (7);
    auto& reader = interpolator.addParameter (count.def, 100);
    EXPECT_EQ (reader.get(), 0.0);
    EXPECT_FALSE (reader.isAttached());
    count.def->getValue()->setAsInt (3);
    juce::AudioBuffer<float> buffer (2, 64);
    interpolator.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    EXPECT_EQ (processor.calls.size(), 1u);
}

// A positive balance scales the even channels by 1 - balance and a negative one scales the odd
// channels by 1 + balance; the other side keeps its full level. So -0.25 gives 1.0 and 0.75, and
// four channels repeat the pattern of the first pair.
TEST (InterpolatedBalanceSource, AttenuatesOneSideOnly)
{
    struct Case
    {
        double balance;
        int channels;
        std::vector<float> gains;
    };
    const Case cases[] = {
        {0.5, 2, {0.5f, 1.0f}},    {-1.0, 2, {1.0f, 0.0f}},
        {-0.25, 2, {1.0f, 0.75f}}, {0.5, 4, {0.5f, 1.0f, 0.5f, 1.0f}},
        {0.0, 2, {1.0f, 1.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.balance) + " on " + juce::String (c.channels));
        InterpolatedBalanceSource::Ptr balance (new InterpolatedBalanceSource());
        NoiseChain plain (balance.get());
        balance->findParameter ("balance")->getValue()->setAsDouble (c.balance);
        juce::AudioBuffer<float> buffer (c.channels, 1280);
        plain.render (buffer); // lets the 1200-sample ramp finish
        ASSERT_EQ (balance->getSmoothedBalance(), c.balance);

        // The copy has to be made after the ramp has been rendered: it takes over the generator's
        // state at that point, so both sources produce the same next 128 frames.
        NoiseSource reference = plain.noise; // the same noise continues
        juce::AudioBuffer<float> expected (c.channels, 128);
        reference.getNextAudioBlock (juce::AudioSourceChannelInfo (expected));
        juce::AudioBuffer<float> out (c.channels, 128);
        plain.render (out);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < 128; i += 7)
                EXPECT_EQ (out.getSample (ch, i), expected.getSample (ch, i) * c.gains[(size_t)ch]);
    }
}

// Blocks as long as a sub-block let the test see every step: 16 / 1200 after the first block and
// exactly 1 after the 75th. The block after that is rendered wholly at the target, so the left
// channel is silent while the right one still sounds.
TEST (InterpolatedBalanceSource, AMoveToOneRampsOver1200Samples)
{
    InterpolatedBalanceSource::Ptr balance (new InterpolatedBalanceSource());
    NoiseChain chain (balance.get());
    balance->findParameter ("balance")->getValue()->setAsDouble (1.0);
    juce::AudioBuffer<float> buffer (2, 16);
    for (int k = 1; k <= 75; ++k)
    {
        chain.render (buffer);
        ASSERT_NEAR (balance->getSmoothedBalance(), k * 16 / 1200.0, 1e-9) << k;
    }
    EXPECT_EQ (balance->getSmoothedBalance(), 1.0);
    chain.render (buffer);
    EXPECT_EQ (buffer.getMagnitude (0, 0, 16), 0.0f);
    EXPECT_GT (buffer.getMagnitude (1, 0, 16), 0.0f);
}

TEST (ParamEqSource, RegistersItsParametersInTheViewsOrder)
{
    FakeEq f;
    juce::StringArray names;
    for (auto* p : f.eq->getParameters())
        names.add (p->getName());
    EXPECT_EQ (names, juce::StringArray ({"filterFrequency", "filterQ", "filterType", "filterSlope",
                                          "filterGain"}));
    // All six sections exist from construction on, whatever the slope. Until a type is chosen they
    // are bypassed and none of them runs.
    EXPECT_EQ (f.fakes.size(), 6u);
    for (auto* s : f.fakes)
    {
        EXPECT_TRUE (s->bypass);
        EXPECT_EQ (s->frequency, 5000.0f);
        EXPECT_EQ (s->q, 0.5f);
    }
    EXPECT_EQ (f.eq->getActiveSections(), 0);
}

// Each running section stands for 12 dB of slope, so 48dB runs four and 72dB all six. With the
// type Off none runs, whatever the slope says.
TEST (ParamEqSource, TypeAndSlopeSetCodesBypassAndTheSectionsThatRun)
{
    struct Case
    {
        const char* type;
        const char* slope;
        int code;
        int active;
    };
    // The rows build on each other, as they share one equaliser: Off sets no code of its own, so
    // that row expects the 10 left behind by Notch.
    const Case cases[] = {
        {"Low", "12dB", 1, 1},    {"High", "24dB", 3, 2}, {"Band", "48dB", 4, 4},
        {"Notch", "72dB", 10, 6}, {"Off", "36dB", 10, 0}, {"Low", "60dB", 1, 5},
    };
    FakeEq f;
    NoiseChain chain (f.eq.get());
    juce::AudioBuffer<float> buffer (2, 64);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + " " + c.slope);
        f.set ("filterType", c.type);
        f.set ("filterSlope", c.slope);
        // The logs are emptied for each case, so that one render leaves exactly one entry in every
        // section that runs and none in the others.
        for (auto* s : f.fakes)
            s->processed.clear();
        chain.render (buffer); // the change is taken over by the rendering thread
        EXPECT_EQ (f.eq->getActiveSections(), c.active);
        for (size_t i = 0; i < f.fakes.size(); ++i)
        {
            // The code goes to all six sections, including those that the slope leaves idle.
            EXPECT_EQ (f.fakes[i]->type, c.code);
            EXPECT_EQ (f.fakes[i]->bypass, c.active == 0);
            EXPECT_EQ (f.fakes[i]->processed.size(), (int)i < c.active ? 1u : 0u);
        }
    }
}

TEST (ParamEqSource, PreparingTakesOverATypeAndSlopeSetBefore)
{
    // A loop's first block is often a note-on among many: the filters are designed before it.
    FakeEq f;
    NoiseChain chain (f.eq.get());
    f.set ("filterType", "High");
    f.set ("filterSlope", "24dB");
    // Setting a parameter only records the change. The count stays at 0 until preparing, or
    // rendering a block, takes it over.
    EXPECT_EQ (f.eq->getActiveSections(), 0); // recorded, not taken over yet
    f.eq->prepareToPlay (128, 44100.0);
    EXPECT_EQ (f.eq->getActiveSections(), 2);
    for (auto* s : f.fakes)
        EXPECT_EQ (s->type, 3);

    // Without a new preparation, the next block takes a change over.
    f.set ("filterType", "Off");
    juce::AudioBuffer<float> buffer (2, 64);
    chain.render (buffer);
    EXPECT_EQ (f.eq->getActiveSections(), 0);
}

TEST (ParamEqSource, AFrequencyAndQSetBeforePreparingAreTheFirstBlocksWithoutASweep)
{
    // A restored state's filter must not sweep from the default at the loop's first note.
    FakeEq f;
    NoiseChain chain (f.eq.get());
    f.set ("filterType", "Low");
    f.set ("filterSlope", "12dB");
    f.set ("filterFrequency", 1000.0);
    f.set ("filterQ", 2.5);
    // The chain was already prepared with the defaults when it was built, so it has to be prepared
    // again after the changes. Without this the values would glide from 5000 and 0.5.
    chain.chain->getAudioSource()->prepareToPlay (128, 44100.0);
    juce::AudioBuffer<float> buffer (2, 128);
    chain.render (buffer);

    const auto& p = f.fakes[0]->processed;
    // A single call for the whole block shows that nothing is gliding, since a glide would cut the
    // block into sub-blocks of 64.
    ASSERT_EQ (p.size(), 1u);
    EXPECT_EQ (p[0].frames, 128);
    EXPECT_EQ (p[0].frequency, 1000.0f);
    EXPECT_FLOAT_EQ (p[0].q, 2.5f);
}

TEST (ParamEqSource, OffLeavesTheAudioUntouched)
{
    ParamEqSource::Ptr eq (new ParamEqSource());
    NoiseChain chain (eq.get());
    // Starts from the same seed as the chain's own noise and is pulled for the same number of
    // frames, so the two buffers can be compared sample by sample.
    NoiseSource reference;
    juce::AudioBuffer<float> out (2, 256), expected (2, 256);
    chain.render (out);
    reference.getNextAudioBlock (juce::AudioSourceChannelInfo (expected));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (out.getSample (c, i), expected.getSample (c, i));
}

TEST (ParamEqSource, LowAt48dBIsFourLowPassSectionsInSeries)
{
    ParamEqSource::Ptr eq (new ParamEqSource());
    // Type and slope are set before the chain is built, so its preparation takes them over and the
    // first block is already filtered by four sections.
    eq->findParameter ("filterType")->getValue()->setFromString ("Low");
    eq->findParameter ("filterSlope")->getValue()->setFromString ("48dB");
    NoiseChain chain (eq.get());

    // Real filter sections that this test creates and destroys itself, set to the code of Low and
    // to the equaliser's default frequency and Q.
    CParametricEqIf* sections[4] = {};
    for (auto*& s : sections)
    {
        ASSERT_EQ (CParametricEqIf::CreateInstance (s, 2, 44100.0f), 0);
        s->setFilterType (1);
        s->setParameter (0, 5000.0f);
        s->setParameter (1, 0.5f);
    }
    NoiseSource reference;
    double error = 0.0, energyIn = 0.0, energyOut = 0.0;
    for (int block = 0; block < 20; ++block)
    {
        juce::AudioBuffer<float> out (2, 128), expected (2, 128);
        chain.render (out);
        reference.getNextAudioBlock (juce::AudioSourceChannelInfo (expected));
        // Measured before the sections run, because they overwrite this buffer with their output.
        energyIn += expected.getRMSLevel (0, 0, 128);
        float* ptrs[2] = {expected.getWritePointer (0), expected.getWritePointer (1)};
        // Every section works in place on what the one before it wrote, which is what puts the
        // four in series.
        for (auto* s : sections)
            s->process (ptrs, ptrs, 128);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 128; ++i)
                error = std::max (
                    error, (double)std::abs (out.getSample (c, i) - expected.getSample (c, i)));
        energyOut += out.getRMSLevel (0, 0, 128);
    }
    for (auto*& s : sections)
        CParametricEqIf::DestroyInstance (s);
    EXPECT_LT (error, 1e-6);
    EXPECT_LT (energyOut, 0.5 * energyIn); // white noise loses most of its energy above 5 kHz
}

TEST (ParamEqSource, FrequencyGlidesByEqualRatiosAndQLinearlyOver1024FramesIn64FrameSteps)
{
    // Type and slope are set before the chain prepares, while frequency and Q are changed after
    // it, so only those two glide and section 0 is the only one that runs.
    FakeEq f;
    f.set ("filterType", "Low");
    f.set ("filterSlope", "12dB");
    NoiseChain chain (f.eq.get());
    // Two octaves down: the most the frequency covers in 1024 frames.
    f.set ("filterFrequency", 1250.0);
    f.set ("filterQ", 2.5);
    juce::AudioBuffer<float> buffer (2, 128);
    // Ten blocks make 1280 frames: 1024 of glide in 16 sub-blocks and 256 at rest in two whole
    // blocks.
    for (int b = 0; b < 10; ++b)
        chain.render (buffer);

    const auto& p = f.fakes[0]->processed;
    ASSERT_EQ (p.size(), 16u + 2u); // 16 sub-blocks of 64, then one call per block
    for (size_t k = 0; k < 16; ++k)
    {
        // Each step multiplies the frequency by 0.25 to the power of 1/16, about 0.917, so the
        // first sub-block runs at about 4585 Hz. Q rises by 0.125 per step, from 0.625 in the
        // first to 2.5 in the last.
        SCOPED_TRACE (k);
        EXPECT_EQ (p[k].frames, 64);
        EXPECT_NEAR (p[k].frequency, 5000.0 * std::pow (0.25, (k + 1) / 16.0), 0.01);
        EXPECT_NEAR (p[k].q, 0.5 + 2.0 * (k + 1) / 16.0, 1e-5);
    }
    EXPECT_EQ (p[16].frames, 128);
    EXPECT_EQ (p[16].frequency, 1250.0f);
}

TEST (ParamEqSource, EveryLeapGlidesByEqualRatiosAtMostTwoOctavesPer1024Frames)
{
    // A leap of up to two octaves takes 1024 frames, a longer one 1024 frames per two octaves
    // (a filter closed faster over a bass keeps what it held and thumps): across the whole
    // range either way, eight octaves down from the default, exactly two, one, a short step.
    // Every sub-block of 64 frames takes the same ratio and lies strictly on the way; the
    // target arrives with the sub-block in which the glide's time ends. Blocks of 100 frames
    // cut the sub-blocks, which must not change the glide.
    struct Leap
    {
        float from, to;
    };
    const Leap leaps[] = {{20000.0f, 20.0f},  {20.0f, 20000.0f}, {5000.0f, 20.0f},
                          {20.0f, 5000.0f},   {5000.0f, 1250.0f}, {440.0f, 880.0f},
                          {1000.0f, 990.0f}};
    for (const auto& leap : leaps)
    {
        SCOPED_TRACE (juce::String (leap.from) + " Hz to " + juce::String (leap.to) + " Hz");
        FakeEq f;
        f.set ("filterType", "High");
        f.set ("filterSlope", "72dB");
        NoiseChain chain (f.eq.get());
        f.set ("filterFrequency", leap.from);
        chain.chain->getAudioSource()->prepareToPlay (128, 44100.0); // starts at "from"
        f.set ("filterFrequency", leap.to);
        const double octaves = std::abs (std::log2 ((double)leap.to / leap.from));
        // From 20000 to 20 Hz is 9.97 octaves, so the glide lasts about 5102 frames. From 440 to
        // 880 Hz is a single octave, and the lower bound keeps it at 1024.
        const double glide = 1024.0 * std::max (1.0, octaves / 2.0);
        juce::AudioBuffer<float> buffer (2, 100);
        // Renders at least 200 frames beyond the glide, so that the frames held at the target are
        // checked as well.
        for (int b = 0; b * 100 < (int)glide + 200; ++b)
            chain.render (buffer);

        // The frequency each frame was filtered at, by the section's calls.
        std::vector<float> frequencyAt;
        // Section 5 is the last of the six, and it runs because the slope is 72dB. Spreading its
        // calls over single frames makes the result independent of how the blocks of 100 cut the
        // sub-blocks.
        for (const auto& call : f.fakes[5]->processed)
            frequencyAt.insert (frequencyAt.end(), (size_t)call.frames, call.frequency);
        // The first frame filtered at exactly the target. If the target is never reached this is
        // the number of frames rendered, which the next check rejects.
        const auto arrival = (int)(std::find (frequencyAt.begin(), frequencyAt.end(), leap.to) -
                                   frequencyAt.begin());
        EXPECT_LE (arrival, glide);
        // The target applies to the whole sub-block in which the glide ends, so it arrives up to
        // 64 frames early: at frame 960 for a glide of 1024, where the last sub-block covers 960
        // to 1023.
        EXPECT_GT (arrival, glide - 65.0);
        ASSERT_EQ (arrival % 64, 0);
        // The factor for one sub-block. For 440 to 880 Hz it is 2 to the power of 1/16, about
        // 1.044, so the first 64 frames run at about 459.5 Hz.
        const double ratio = std::pow ((double)leap.to / leap.from, 64.0 / glide);
        for (int k = 0; k < arrival / 64; ++k)
        {
            SCOPED_TRACE ("sub-block " + juce::String (k));
            const double expected = leap.from * std::pow (ratio, k + 1);
            for (int i = 64 * k; i < 64 * (k + 1); ++i)
                ASSERT_NEAR (frequencyAt[(size_t)i], expected, 1e-5 * expected) << "frame " << i;
        }
        for (size_t i = (size_t)arrival; i < frequencyAt.size(); ++i)
            ASSERT_EQ (frequencyAt[i], leap.to) << "frame " << i;
    }
}

TEST (ParamEqSource, AfterACrossfadePreRenderTheNextBlockResetsAndJumpsToTheTargets)
{
    FakeEq f;
    f.set ("filterType", "High");
    f.set ("filterSlope", "24dB");
    NoiseChain chain (f.eq.get());
    juce::AudioBuffer<float> buffer (2, 128);
    chain.render (buffer);
    // Set after a block has been rendered at 5000 Hz, so there is an old value that a ramp could
    // wrongly start from.
    f.set ("filterFrequency", 300.0);

    f.eq->crossfadeRendering = true;
    chain.render (buffer);
    EXPECT_EQ (f.fakes[0]->processed.back().frequency, 5000.0f); // held during the pre-render
    EXPECT_EQ (f.fakes[0]->resets, 0);

    f.eq->crossfadeRendering = false;
    // Marks where the log stands, so that the loop below looks only at the calls of the block
    // after the pre-render.
    const size_t before = f.fakes[0]->processed.size();
    chain.render (buffer);
    EXPECT_EQ (f.fakes[0]->resets, 1);
    EXPECT_EQ (f.fakes[1]->resets, 1);
    EXPECT_EQ (f.fakes[2]->resets, 0); // not running
    int frames = 0;
    for (size_t i = before; i < f.fakes[0]->processed.size(); ++i)
    {
        EXPECT_EQ (f.fakes[0]->processed[i].frequency, 300.0f); // no ramp from the old value
        frames += f.fakes[0]->processed[i].frames;
    }
    // Added up rather than counted in calls, as the block may be cut into any number of pieces
    // provided that together they cover it.
    EXPECT_EQ (frames, 128);
    chain.render (buffer);
    // The reset belongs to the first block after the pre-render; repeating it would cut off the
    // filter's ringing in every block.
    EXPECT_EQ (f.fakes[0]->resets, 1);
}
