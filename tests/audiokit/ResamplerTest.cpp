/*
 * Checks how a slice-aware resampler turns ratio, mode and slice bounds into sound, read position
 * and a scheduled repeat. The tests set parameters on a fresh chain, then either schedule a slice
 * and pull blocks through it or call the resampler directly. Source and timeline share one scale,
 * but they are moved by hand and have to be kept in step. Results are read from the samples, the
 * source's read position and the repeat event's time.
 */
#include "audiokit/core/AudioSourceChain.h"
#include "audiokit/core/MemoryAudioSource.h"
#include "audiokit/sources/ResamplingModeValueConverter.h"
#include "audiokit/sources/SliceAwareResampler.h"
#include "controllable/api/ParameterValueList.h"
#include "controllable/handle/ParamDefHandles.h"
#include "tests/audiokit/AudioKitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tvnControllableAudio;

namespace
{
/** Records the value a parameter had when its direct listeners were told. */
class ValueRecorder : public tvnControllableAPI::ParameterChangeListener
{
public:
    void parameterChanged (
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& p) override
    {
        // Read inside the callback, because a position set in the middle of a block has already
        // moved on when the block returns.
        values.push_back (p->getValue()->getAsInt());
    }
    std::vector<int> values;
};

/** A loop chain on a timeline measured in fractions of its 1000-sample source: memory root
    (a sine of period 100 samples), then the slice-aware resampler. */
struct SliceChain
{
    // One sample is 0.001 of the timeline: position 0.25 is frame 250, and a slice of length 0.25
    // has 250 frames.
    static constexpr int length = 1000;

    SliceChain()
        : samples (2, length), memory (new MemoryAudioSource()),
          chain (new AudioSourceChain (sonivo::test::makeStrategy())),
          timeline (new sonivo::test::FractionTimeline (length))
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                samples.setSample (
                    c, i, std::sin (juce::MathConstants<float>::twoPi * (float)i / 100.0f));
        memory->setBuffer (&samples, false);
        chain->setTimeline (sonivo::test::makeStrategy(), timeline.get());
        chain->setRootAudioSource (memory.get(), false);
        resampler = new SliceAwareResampler (memory->findParameter ("nextReadPosition"),
                                             memory->findParameter ("totalLength"));
        chain->appendProvider (resampler.get());
        chain->getAudioSource()->prepareToPlay (128, 44100.0);
    }
    // memory is reference counted and may live on through another handle, so the buffer is taken
    // from it before samples goes.
    ~SliceChain() { memory->setBuffer (nullptr, false); }

    void set (const char* name, double v)
    {
        resampler->findParameter (name)->getValue()->setAsDouble (v);
    }
    void setMode (int m) { resampler->findParameter ("resamplingMode")->getValue()->setAsInt (m); }
    int readPosition() const { return (int)memory->getNextReadPosition(); }

    /** Starts slice playing at t: timeline and source there, the repeat scheduled. */
    void startSlice (double begin, double sliceLength)
    {
        // The time and the slice bounds have to be in place before scheduleNextRepeat, which works
        // out the event from them: begin 0.25 and length 0.25 at ratio 2 give 0.25 + 0.25 / 2 =
        // 0.375.
        timeline->setPosition (begin);
        memory->setNextReadPosition ((juce::int64)std::lround (begin * length));
        resampler->setSliceBeginTime (begin);
        resampler->setSliceLength (sliceLength);
        // Clears the silence that a slice which ended in Sliced mode leaves behind.
        resampler->setSilenced (false);
        resampler->scheduleNextRepeat();
    }

    void render (juce::AudioBuffer<float>& buffer)
    {
        chain->getAudioSource()->getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    }

    juce::AudioBuffer<float> samples;
    MemoryAudioSource::Ptr memory;
    AudioSourceChain::Ptr chain;
    juce::ReferenceCountedObjectPtr<sonivo::test::FractionTimeline> timeline;
    SliceAwareResampler::Ptr resampler;
};

// Counts sign changes in channel 0 from frame from up to to - 1. Zero counts as positive, so -0.1,
// 0, 0.1 is one crossing, not two.
int zeroCrossings (const juce::AudioBuffer<float>& b, int from, int to)
{
    int n = 0;
    for (int i = from + 1; i < to; ++i)
        n += (b.getSample (0, i - 1) < 0.0f) != (b.getSample (0, i) < 0.0f);
    return n;
}
} // namespace

// The linear value is the base 32 logarithm of the ratio, and writing either one updates the
// other: 32^0.2 = 2, and -1 gives 1/32 = 0.03125. A ratio of 1 sits at 0.
TEST (Resampler, RatioIsAlsoShownAsItsLogarithmToBase32)
{
    SliceChain f;
    auto* ratio = f.resampler->findParameter ("resamplingRatio");
    auto* linear = f.resampler->findParameter ("resamplingLinear");
    EXPECT_EQ (ratio->getValue()->getAsDouble(), 1.0);
    EXPECT_NEAR (linear->getValue()->getAsDouble(), 0.0, 1e-12);
    EXPECT_TRUE (linear->isTransient());

    ratio->getValue()->setAsDouble (2.0);
    EXPECT_NEAR (linear->getValue()->getAsDouble(), 0.2, 1e-12);
    linear->getValue()->setAsDouble (-1.0);
    EXPECT_NEAR (ratio->getValue()->getAsDouble(), 0.03125, 1e-12);
    linear->getValue()->setAsDouble (5.0); // clamped to the shared maximum
    EXPECT_NEAR (ratio->getValue()->getAsDouble(), 32.0, 1e-9);

    const double choices[] = {0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0, 1.0, 1.5, 2.0, 3.0, 4.0};
    ASSERT_EQ (ratio->getChoices()->size(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ (ratio->getChoices()->getItem (i)->getAsDouble(), choices[i]);
}

TEST (Resampler, ModeNamesAndChoices)
{
    ResamplingModeValueConverter converter;
    const std::pair<int, const char*> written[] = {{0, "Vari-Speed"}, {1, "Sliced"},
                                                   {2, "Looped"},     {3, "Pitch-Speed"},
                                                   {7, "Looped"},     {-1, "Looped"}};
    for (const auto& [mode, text] : written)
    {
        juce::String out;
        converter.intToText (mode, out);
        EXPECT_EQ (out, text) << mode;
    }
    // Matching is case sensitive: "sliced" is no known name and falls back to 2 like other unknown
    // text.
    const std::pair<const char*, int> read[] = {{"Vari-Speed", 0},  {"Sliced", 1},
                                                {"Pitch-Speed", 3}, {"Looped", 2},
                                                {"anything", 2},    {"sliced", 2}};
    for (const auto& [text, mode] : read)
    {
        // -5 is no expected result, so a converter that left out untouched would fail.
        int out = -5;
        converter.textToInt (text, out);
        EXPECT_EQ (out, mode) << text;
    }

    SliceChain f;
    auto* mode = f.resampler->findParameter ("resamplingMode");
    EXPECT_EQ (mode->getValue()->getAsInt(), 2);
    EXPECT_EQ (mode->getValue()->toString(), "Looped");
    const int order[] = {1, 2, 0, 3};
    ASSERT_EQ (mode->getChoices()->size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (mode->getChoices()->getItem (i)->getAsInt(), order[i]);
    mode->getValue()->setFromString ("Sliced");
    EXPECT_EQ (mode->getValue()->getAsInt(), 1);
}

TEST (Resampler, VariSpeedAtRatioTwoPlaysAtDoubleSpeedWithoutRepeats)
{
    SliceChain f;
    f.setMode (0);
    f.set ("resamplingRatio", 2.0);
    EXPECT_EQ (f.resampler->findParameter ("resamplingLengthRatio")->getValue()->getAsDouble(),
               2.0);
    EXPECT_FALSE (f.resampler->getRepeatEvent()->isActive());

    juce::AudioBuffer<float> buffer (2, 400);
    f.render (buffer);
    // A period of 100 input samples lasts 50 output samples: 16 crossings in 400.
    EXPECT_NEAR (zeroCrossings (buffer, 0, 400), 16, 1);
    // 400 output frames at ratio 2 use 800 input frames; the margin leaves room for the frames
    // read ahead.
    EXPECT_NEAR (f.readPosition(), 800, 8);

    // In modes 0 and 3 the length ratio equals the resampling ratio; in mode 1 it is 1 although
    // the ratio is still 2.
    f.setMode (3);
    EXPECT_EQ (f.resampler->findParameter ("resamplingLengthRatio")->getValue()->getAsDouble(),
               2.0);
    f.setMode (1);
    EXPECT_EQ (f.resampler->findParameter ("resamplingLengthRatio")->getValue()->getAsDouble(),
               1.0);
}

TEST (Resampler, AtRatioOneAJumpOfTheReadPositionIsHeardAtTheNextFrame)
{
    // Starting at 1.5 leaves frames read ahead by the resampling; after going back to 1 they must
    // not sound once the position jumps.
    for (const double before : {1.0, 1.5})
    {
        SCOPED_TRACE (before);
        SliceChain f;
        f.set ("resamplingRatio", before);
        juce::AudioBuffer<float> buffer (2, 64);
        f.render (buffer);
        f.set ("resamplingRatio", 1.0);
        f.render (buffer);

        // Moved as a loop end moves it: the next output frame is the new position's frame.
        f.memory->setNextReadPosition (500);
        f.render (buffer);
        // Exact equality can be asked for because ratio 1 hands the input through without
        // interpolating.
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (0, i), f.samples.getSample (0, 500 + i)) << i;
        EXPECT_EQ (f.readPosition(), 564);
    }
}

TEST (Resampler, SlicedModeFallsSilentWhereTheResampledSliceEnds)
{
    SliceChain f;
    f.set ("resamplingRatio", 2.0);
    f.setMode (1);
    // The slice covers frames 250 to 499, which last 125 output frames at ratio 2.
    f.startSlice (0.25, 0.25);
    EXPECT_TRUE (f.resampler->getRepeatEvent()->isActive());
    EXPECT_DOUBLE_EQ (f.resampler->getRepeatEvent()->getTime(), 0.375);
    EXPECT_EQ (f.resampler->getRepeatEvent()->describe(),
               "ResamplerRepeatEvent at 0.375 with sliceBeginTime=0.25");

    juce::AudioBuffer<float> buffer (2, 256);
    f.render (buffer);
    EXPECT_TRUE (f.resampler->isSilenced());
    // The third argument is a frame count: frames 0 to 119 lie before the end at 125, and 126 to
    // 255 after it. The few between are left unchecked.
    EXPECT_GT (buffer.getMagnitude (0, 0, 120), 0.5f);
    EXPECT_EQ (buffer.getMagnitude (0, 126, 130), 0.0f);
    f.render (buffer);
    EXPECT_EQ (buffer.getMagnitude (0, 0, 256), 0.0f);

    f.startSlice (0.5, 0.25); // the next slice event
    f.render (buffer);
    EXPECT_GT (buffer.getMagnitude (0, 0, 100), 0.5f);
}

TEST (Resampler, LoopedModeRestartsTheSliceAndSchedulesTheNextRepeat)
{
    SliceChain f;
    f.set ("resamplingRatio", 2.0);
    f.setMode (2);
    f.startSlice (0.25, 0.25);
    ValueRecorder positions;
    auto* position = f.memory->findParameter ("nextReadPosition");
    position->addListener (&positions, true);
    positions.values.reserve (64);

    juce::AudioBuffer<float> buffer (2, 130);
    f.render (buffer); // the repeat fires after 125 samples
    position->removeListener (&positions, true);
    // 250 is the slice's begin, 0.25 * 1000. Another 5 frames are rendered after the restart, so
    // the position at the end of the block would not show it.
    EXPECT_NE (std::find (positions.values.begin(), positions.values.end(), 250),
               positions.values.end());
    EXPECT_DOUBLE_EQ (f.resampler->getRepeatEvent()->getTime(), 0.5);
    EXPECT_FALSE (f.resampler->isSilenced());

    // Already past 0.5: the next repeat is the first one ahead.
    f.timeline->setPosition (0.61);
    // Repeats lie at 0.25 + k * 0.125; from 0.61 the first one ahead is k = 3, at 0.625.
    f.resampler->scheduleNextRepeat();
    EXPECT_DOUBLE_EQ (f.resampler->getRepeatEvent()->getTime(), 0.625);
    f.timeline->setPosition (0.6245); // less than one sample before it: too close
    // 0.625 is half a sample ahead (0.0005 * 1000), so scheduling goes on to k = 4, at 0.75.
    f.resampler->scheduleNextRepeat();
    EXPECT_DOUBLE_EQ (f.resampler->getRepeatEvent()->getTime(), 0.75);
}

TEST (Resampler, RatioOneDeactivatesTheRepeatAndStopsScheduling)
{
    SliceChain f;
    f.set ("resamplingRatio", 2.0);
    f.startSlice (0.25, 0.25);
    ASSERT_DOUBLE_EQ (f.resampler->getRepeatEvent()->getTime(), 0.375);
    f.set ("resamplingRatio", 1.0);
    EXPECT_FALSE (f.resampler->getRepeatEvent()->isActive());
    f.startSlice (0.5, 0.25);
    // Still the old time, as scheduling at ratio 1 writes nothing: the time has a meaning only
    // while the event is active.
    EXPECT_DOUBLE_EQ (f.resampler->getRepeatEvent()->getTime(), 0.375);
}

TEST (Resampler, SchedulingEndsForAnyPositionAndSliceLength)
{
    SliceChain f;
    f.set ("resamplingRatio", 0.5);
    // None of these gives a usable step: adding zero or a negative length never gets past the
    // position, NaN fails each ordered comparison, and an infinite slice has no next repeat.
    const double lengths[] = {0.0, std::nan (""), -0.25, std::numeric_limits<double>::infinity()};
    for (double l : lengths)
    {
        SCOPED_TRACE (l);
        // A mark that shows whether scheduling has written a time.
        f.resampler->getRepeatEvent()->setTime (0.123);
        f.startSlice (0.0, l);
        EXPECT_EQ (f.resampler->getRepeatEvent()->getTime(), 0.123); // nothing scheduled
    }
    // A tiny slice far behind the position: computed, not stepped a billion times.
    f.resampler->setSliceLength (1e-9);
    f.resampler->setSliceBeginTime (0.0);
    f.timeline->setPosition (0.9);
    f.resampler->scheduleNextRepeat();
    // The step is 1e-9 / 0.5 = 2e-9, and the repeat has to lie more than a sample ahead, past 0.9
    // + 0.001. So it falls within one step after 0.901, with 1e-12 for rounding. Stepping there
    // from 0 would take some 450 million rounds.
    const double t = f.resampler->getRepeatEvent()->getTime();
    EXPECT_GT (t, 0.901);
    EXPECT_LE (t - 2e-9, 0.901 + 1e-12);
}

TEST (Resampler, RestartAtMapsSlicePositionsIntoTheSource)
{
    // Only a slice whose own flag is set lies elsewhere in the buffer the source plays: a
    // wholly reversed sample plays the reversed buffer, whose positions run with the
    // timeline, so no flag set keeps the position whatever "globalReverse" says.
    struct Case
    {
        const char* name;
        std::vector<bool> flags; // empty: no reverse flags
        double position;
        int expected;
    };
    // Four flags make four slices of 250 frames. A reversed slice k is looked up in its mirrored
    // place, slice 3 - k, at the same offset. For 0.3, k is 1 and the offset 50: 2 * 250 + 50 =
    // 550. For 0.05 it is 3 * 250 + 50 = 800. At 0.9995 the offset 249.5 becomes 250, counted from
    // slice 0.
    const Case cases[] = {
        {"no flags", {}, 0.3, 300},
        {"slice 1 reversed", {false, true, false, false}, 0.3, 550},
        {"slice 1 forward, all else reversed", {true, false, true, true}, 0.3, 300},
        {"slice 0 reversed", {true, false, true, true}, 0.05, 800},
        {"forward slice", {false, true, false, false}, 0.6, 600},
        {"no slice reversed", {false, false, false, false}, 0.3, 300},
        {"at the very end: last slice", {false, false, false, true}, 0.9995, 250},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SliceChain f;
        f.set ("resamplingRatio", 2.0);
        tvnControllableHandle::BoolParamDefHandle flags ("sliceReverse");
        for (bool b : c.flags)
            flags.def->getValueList()->addBool (b);
        if (!c.flags.empty())
            f.resampler->setSliceReverseFlags (flags.def);
        // 17 is none of the expected positions, so a restart that did nothing would be seen.
        f.memory->setNextReadPosition (17);
        f.resampler->restartAt (c.position);
        EXPECT_EQ (f.readPosition(), c.expected);
    }
}

TEST (Resampler, RestartAtLeavesAnEmptySourceAlone)
{
    SliceChain f;
    f.memory->setBuffer (nullptr, false);
    ASSERT_EQ (f.memory->getTotalLength(), 0);
    // Not 0, since 0.3 of an empty source is 0 and a move there would go unnoticed.
    f.memory->setNextReadPosition (5);
    f.resampler->restartAt (0.3);
    EXPECT_EQ (f.readPosition(), 5);
}

TEST (Resampler, TheResamplingSourceIsRebuiltOnlyWhenTheInputSourceChanges)
{
    SliceChain f;
    auto* first = f.resampler->getResamplingSource();
    ASSERT_NE (first, nullptr);
    auto* input = f.resampler->getInput();
    // Called straight on the resampler as chain, old input, new input; the same provider on both
    // sides must keep the resampling source.
    f.resampler->inputChanged (f.chain.get(), input, input);
    EXPECT_EQ (f.resampler->getResamplingSource(), first);

    MemoryAudioSource::Ptr other (new MemoryAudioSource());
    AudioSourceChain::Ptr otherChain (new AudioSourceChain (sonivo::test::makeStrategy()));
    otherChain->setRootAudioSource (other.get(), false);
    f.resampler->inputChanged (f.chain.get(), input, otherChain->getRootProvider());
    EXPECT_NE (f.resampler->getResamplingSource(), nullptr);
    EXPECT_NE (f.resampler->getResamplingSource(), first);
    f.resampler->inputChanged (f.chain.get(), otherChain->getRootProvider(), nullptr);
    EXPECT_EQ (f.resampler->getResamplingSource(), nullptr);
    f.resampler->inputChanged (f.chain.get(), nullptr, input); // back for the destructor
}
