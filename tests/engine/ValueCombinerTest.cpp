/*
 * Checks how a slice value, a base value and an optional fine value are combined into one target
 * parameter. A write to an input recomputes the result within the same call, so the tests set
 * inputs and read the target straight away, without rendering or pumping messages. Most targets
 * multiply their inputs, balance adds them, and the result is held within the target's range. The
 * resampling ratio can also take in a tempo factor, and a separate provider averages the
 * reciprocals of the slice factors.
 */
#include "engine/looptime/LoopValueCombination.h"
#include "engine/looptime/ResamplingSliceSumProvider.h"
#include "engine/looptime/ResamplingValueCombiner.h"
#include "tests/engine/LoopTimeTestSupport.h"

#include <gtest/gtest.h>

using namespace sonivo::test;
using tvnControllableHandle::FloatParamDefHandle;

namespace
{
struct CountingListener : tvnControllableAPI::ParameterChangeListener
{
    void parameterChanged (const tvnControllableAPI::Parameter::Ptr&) override { ++calls; }
    int calls = 0;
};

void setRange (FloatParamDefHandle& h, double lo, double hi, double value)
{
    h.minimum.set (lo);
    h.maximum.set (hi);
    h.defaultValue.set (value);
}

/** A target with its sequencer registered as the loop registers it; the base and fine
    values are handles of their own. */
struct Combined
{
    // The target's range has to be set before addSliceSequencer, because the combiner takes its
    // limits when it is built. The last three doubles are the default and the limits of the slice
    // values; without withFine the combiner gets no third input.
    Combined (SnapPairFactory& snap, tvnControllableAudio::AudioEventQueue& queue,
              const juce::String& name, double lo, double hi, double value, bool withFine,
              double sliceDefault, double sliceLo, double sliceHi, bool copyRangeToBase = false,
              const LoopTempoInputs& tempo = {})
        : target (name), base (name + ".xyMode"), fine (name + ".fine")
    {
        setRange (target, lo, hi, value);
        // One is the neutral factor, so a fine input that a test leaves alone does not alter the
        // product.
        fine.defaultValue.set (1.0);
        if (copyRangeToBase)
            setRange (base, lo, hi, value);
        sequencer = new SliceSequencer (target.def, queue, snap);
        combiner = LoopValueCombination::addSliceSequencer (
            [this] (tvnControllableAPI::ParameterDef* p) { owner->addParameter (p, false); },
            sequencers, sequencer.get (), base.def, withFine ? fine.def : nullptr, sliceDefault,
            sliceLo, sliceHi, tempo);
    }
    // Writes the parameter's current value and not its list of slice values.
    void slice (double v) { sequencer->getSlicesParameter ()->getValue ()->setAsDouble (v); }
    double result () const { return target.value.get (); }

    FloatParamDefHandle target, base, fine;
    // Created by its initialiser, before the constructor body runs, so the callback passed there
    // can already add parameters to it.
    juce::ReferenceCountedObjectPtr<tvnControllableLib::BasicControllable> owner{
        new tvnControllableLib::BasicControllable ()};
    juce::ReferenceCountedArray<SliceSequencer> sequencers;
    SliceSequencer::Ptr sequencer;
    FloatValueCombiner* combiner = nullptr;
};

struct CombinerFixture : ::testing::Test
{
    SnapFactoryAdapter snap;
    tvnControllableAudio::AudioEventQueue::Ptr queue{new tvnControllableAudio::AudioEventQueue ()};
};
} // namespace

TEST_F (CombinerFixture, FilterTargetsMultiplyWithinTheRangeTheyHadWhenBuilt)
{
    Combined frequency (snap, *queue, "filterFrequency", 20.0, 20000.0, 5000.0, false, 1.0, 0.25,
                        4.0, true);
    // The base keeps the range copied from its target.
    EXPECT_EQ (frequency.base.minimum.get (), 20.0);
    EXPECT_EQ (frequency.base.maximum.get (), 20000.0);
    frequency.base.value.set (10000.0);
    // 10000 × 4 is 40000, which is held at the maximum of 20000; with 0.25 the product is 2500 and
    // lies inside the range.
    frequency.slice (4.0);
    EXPECT_DOUBLE_EQ (frequency.result (), 20000.0);
    frequency.slice (0.25);
    EXPECT_DOUBLE_EQ (frequency.result (), 2500.0);
    // A later range change does not reach the combiner.
    frequency.target.maximum.set (40000.0);
    frequency.slice (4.0);
    EXPECT_DOUBLE_EQ (frequency.result (), 20000.0);

    Combined filterGain (snap, *queue, "filterGain", 0.0, 1.0, 0.5, false, 0.5, 0.0, 1.0);
    EXPECT_EQ (filterGain.base.value.get (), 0.5);
    // The slice default is already 0.5, so another value is written first to make the next write a
    // change. The result is then 0.5 × 0.5 = 0.25.
    filterGain.slice (0.25);
    filterGain.slice (0.5);
    EXPECT_DOUBLE_EQ (filterGain.result (), 0.25);
}

TEST_F (CombinerFixture, GainMultipliesSliceBaseAndVelocityAndBalanceAdds)
{
    Combined gain (snap, *queue, "gain", 0.0, 2.0, 1.0, true, 1.0, 0.0, 2.0);
    gain.base.value.set (0.70794576);
    gain.slice (2.0);
    EXPECT_DOUBLE_EQ (gain.result (), 1.41589152);
    // The product would now be 2 × 0.70794576 × 2, about 2.83.
    gain.fine.value.set (2.0);              // the velocity writer's input
    EXPECT_DOUBLE_EQ (gain.result (), 2.0); // clamped
    EXPECT_EQ (gain.owner->findParameter ("gain.xyMode"), gain.base.def);
    EXPECT_EQ (gain.sequencer->getNumSliceEvents (), 16);

    Combined balance (snap, *queue, "balance", -1.0, 1.0, 0.0, false, 0.0, -1.0, 1.0);
    balance.base.value.set (0.9);
    // 0.9 + 0.3 is 1.2 and is held at 1.0; 0.9 - 0.3 gives 0.6, so the sum starts from the base
    // again and not from the held result.
    balance.slice (0.3);
    EXPECT_DOUBLE_EQ (balance.result (), 1.0);
    balance.slice (-0.3);
    EXPECT_DOUBLE_EQ (balance.result (), 0.6);
}

TEST_F (CombinerFixture, AnUnchangedResultNotifiesNobody)
{
    FloatParamDefHandle u ("u"), v ("v"), t ("t");
    setRange (t, 0.0, 4.0, 1.0);
    u.value.set (1.0);
    v.value.set (1.0);
    const FloatValueCombiner::Ptr combiner (
        new MultiplyingValueCombiner (u.def->getValue (), v.def->getValue (), t.def->getValue ()));
    CountingListener listener;
    t.def->addListener (&listener, true);
    // Forces a recomputation with unchanged inputs: 1 × 1 equals the value the target already has,
    // so its listener stays silent.
    u.def->notifyListeners (false);
    EXPECT_EQ (listener.calls, 0);
    u.value.set (2.0);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (t.value.get (), 2.0);
    t.def->removeListener (&listener, true);
}

TEST_F (CombinerFixture, TheResamplingRatioFollowsTheTempoOnlyInPitchSpeedMode)
{
    tvnControllableHandle::IntParamDefHandle mode ("resamplingMode");
    FloatParamDefHandle sourceBpm ("sourceBpm"), masterBpm ("masterBpm"),
        relativeBpm ("relativeBpm");
    mode.value.set (2);
    masterBpm.value.set (120.0);
    relativeBpm.value.set (1.0);
    Combined ratio (snap, *queue, "resamplingRatio", 0.125, 8.0, 1.0, true, 1.0, 0.125, 8.0, false,
                    LoopTempoInputs{mode.def, sourceBpm.def, masterBpm.def, relativeBpm.def});
    ASSERT_NE (ratio.combiner, nullptr);

    struct Case
    {
        int mode;
        double source;
        double expected;
    };
    // Mode 3 multiplies by master over source tempo: 1.5 × 120 / 100 = 1.8. A source tempo of 0
    // gives no usable quotient, so the factor is left out and 1.5 remains, as it does in modes 2
    // and 0.
    for (const auto& c :
         {Case{2, 100.0, 1.5}, Case{3, 100.0, 1.8}, Case{3, 0.0, 1.5}, Case{0, 100.0, 1.5}})
    {
        SCOPED_TRACE (c.mode);
        mode.value.set (c.mode);
        sourceBpm.value.set (c.source);
        // Passing through 1.0 makes the following 1.5 a change in each case, so the ratio is
        // recomputed with the mode and tempo just set.
        ratio.slice (1.0);
        ratio.slice (1.5); // u × v × w = 1.5
        EXPECT_DOUBLE_EQ (ratio.result (), c.expected);
    }
}

TEST_F (CombinerFixture, UnknownTargetsGetNoCombinerAndNoEvents)
{
    Combined other (snap, *queue, "colour", 0.0, 1.0, 0.5, false, 1.0, 0.0, 2.0);
    EXPECT_EQ (other.combiner, nullptr);
    EXPECT_EQ (other.sequencer->getNumSliceEvents (), 0);
    EXPECT_EQ (queue->getNumEvents (), 0);
    // Still registered and listed, with its slice range.
    EXPECT_EQ (other.sequencers.size (), 1);
    EXPECT_EQ (other.sequencer->getSlicesParameter ()->getMaximum ()->getAsDouble (), 2.0);
}

TEST (ResamplingSliceSumProvider, IsTheMeanOfTheReciprocalFactors)
{
    FloatParamDefHandle slices ("resamplingRatio.slices");
    ResamplingSliceSumProvider provider (slices.def);
    // Starts at a value the provider does not produce here, which proves that an empty list writes
    // 0 and does not leave the variable alone.
    double sum = -1.0;
    EXPECT_EQ (provider.getValue (nullptr, sum), 0);
    EXPECT_EQ (sum, 0.0);
    for (double f : {1.0, 1.0, 2.0, 2.0})
        slices.def->getValueList ()->addDouble (f);
    provider.getValue (nullptr, sum);
    // The reciprocals are 1, 1, 0.5 and 0.5; their sum of 3 over 4 entries is 0.75.
    EXPECT_DOUBLE_EQ (sum, 0.75);
    // The provider is read-only: a write is refused with -1.
    EXPECT_EQ (provider.setValue (nullptr, 2.0), -1);
}
