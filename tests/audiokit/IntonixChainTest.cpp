#include "tests/audiokit/AudioKitTestSupport.h"
#include "tests/audiokit/IntonixTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tvnControllableAudio;
using namespace sonivo::test;

namespace
{
using Fixture = IntonixChainFixture<>;

/** Answers for a set of chains: the others that have the correction on, and a limit. */
class LoopSet : public IntonixAudioChain::LoopOwner
{
public:
    int countOtherLoopsWithIntonixOn (const IntonixAudioChain& loop) override
    {
        // The asking loop is left out, so the count is of the others alone. With a and b on, c
        // gets 2, which meets the limit, while b had got 1 and was let in. The parameter is read
        // here, not whether a chain is processing.
        int n = 0;
        for (auto* other : loops)
            if (other != &loop && other->getControllable ()
                                      ->findParameter ("intonix.isEnabled")
                                      ->getValue ()
                                      ->getAsBool ())
                ++n;
        return n;
    }
    int getMaxIntonixInstanceCount () override { return limit; }

    std::vector<IntonixAudioChain*> loops;
    int limit = 2;
};

void renderBlocks (Fixture& f, int blocks, juce::AudioBuffer<float>& out, int block = 128)
{
    for (int b = 0; b < blocks; ++b)
        f.render (out, block);
}
} // namespace

TEST (IntonixAudioChain, ParametersHaveTheirRangesDefaultsAndTexts)
{
    Fixture f;
    struct Case
    {
        const char* name;
        double minimum, maximum, value;
        const char* text;
    };
    const Case cases[] = {
        {"intonix.sensitivityFactor", 0.0, 1.0, 0.5, "50%"},
        {"intonix.transientFactor", 0.0, 1.5, 1.0, "100%"},
        {"intonix.smoothingFactor", 0.0, 300.0, 46.0, "46ms"},
        {"intonix.pitchCorrectFactor", 0.0, 1.0, 0.0, "0%"},
        {"intonix.rootPitch", 0.0, 11.0, 0.0, "C"},
        {"intonix.pitchOffsetInSemitones", -12.0, 12.0, 0.0, "0"},
        {"intonix.dryWetFactor", 0.0, 1.0, 1.0, "100%"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* p = f.param (c.name);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getMinimum ()->getAsDouble (), c.minimum);
        EXPECT_EQ (p->getMaximum ()->getAsDouble (), c.maximum);
        EXPECT_EQ (p->getValue ()->getAsDouble (), c.value);
        EXPECT_EQ (p->getValue ()->toString (), c.text);
    }
    f.set ("intonix.rootPitch", 10);
    EXPECT_EQ (f.param ("intonix.rootPitch")->getValue ()->toString (), "A#");
    f.set ("intonix.smoothingFactor", 12.6);
    EXPECT_EQ (f.param ("intonix.smoothingFactor")->getValue ()->toString (), "13ms");
    EXPECT_EQ (f.param ("intonix.rootPitch")->getChoices ()->size (), 12);
    EXPECT_EQ (f.param ("intonix.pitchOffsetInSemitones")->getChoices ()->size (), 25);

    // The default map is the major scale: a degree outside it goes to the scale tone one semitone
    // below, for example 1 to 0, 6 to 5 and 10 to 9.
    const int majorTargets[] = {0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (f.param (("intonix.mapPoint" + juce::String (i)).toRawUTF8 ())
                       ->getValue ()
                       ->getAsInt (),
                   majorTargets[i])
            << i;
    EXPECT_EQ (f.param ("intonix.chroma")->getValueList ()->size (), 12);
    EXPECT_TRUE (f.param ("intonix.chroma")->getType ()->isVolatile ());
    EXPECT_FALSE (f.param ("intonix.isEnabled")->getValue ()->getAsBool ());
    EXPECT_FALSE (f.param ("intonix.wasDisabledDueToInstanceLimit")->getValue ()->getAsBool ());
}

TEST (IntonixAudioChain, TheRootRotatesTheMapPointsToAbsolutePitchClasses)
{
    FakeIntonixScope fake;
    Fixture f;
    f.chain->prepareToPlay (128, 44100.0);
    f.enable ();
    // An identity map gives an offset of 0 everywhere, so the one point changed below stands out.
    // The default major map would already lower five classes.
    for (int i = 0; i < 12; ++i)
        f.set (("intonix.mapPoint" + juce::String (i)).toRawUTF8 (), i);
    f.set ("intonix.rootPitch", 2);
    f.set ("intonix.mapPoint1", 0);
    juce::AudioBuffer<float> out (2, 128);
    f.render (out, 128);
    auto& log = FakeIntonixLog::get ();
    // Degree 1 above root 2 is class 3, and its target 0 lies one below the degree, so the offset
    // is 0 - 1 = -1.
    EXPECT_EQ (log.offsets[3], -1.0f) << "degree 1 above D is D#";
    for (int pc = 0; pc < 12; ++pc)
    {
        if (pc != 3)
        {
            EXPECT_EQ (log.offsets[(size_t)pc], 0.0f) << pc;
        }
    }

    f.set ("intonix.pitchOffsetInSemitones", 3);
    f.render (out, 128);
    EXPECT_EQ (log.offsets[3], 2.0f);
    EXPECT_EQ (log.offsets[0], 3.0f);
    EXPECT_EQ (log.sensitivity, 0.5f);
    EXPECT_EQ (IntonixParameterSet::offsetOf (4, -1, 5), 5.0f)
        << "map point -1 keeps only the offset";
}

TEST (IntonixAudioChain, CorrectedOutputKeepsStepWithTheUncorrectedChain)
{
    // With an identity engine a loop sounds at the same output positions with the correction
    // on as off, whatever the dry/wet factor; only the members run ahead by the latency.
    for (double dryWet : {0.0, 0.5, 1.0})
    {
        SCOPED_TRACE (dryWet);
        FakeIntonixScope fake;
        FakeIntonixLog::get ().gain = 1.0f;
        Fixture f;
        f.chain->prepareToPlay (128, 44100.0);
        f.set ("intonix.dryWetFactor", dryWet);
        f.enable ();
        juce::AudioBuffer<float> out (2, 128);
        for (int b = 0; b < 20; ++b)
        {
            f.render (out, 128);
            for (int i = 0; i < 128; ++i)
                ASSERT_EQ (out.getSample (1, i), Fixture::sampleAt (128 * b + i))
                    << "block " << b << " frame " << i;
        }
        // After 2560 frames of output the members have read 2816, ahead by the engine's 256 frames
        // of latency. Those 256 input frames wait on the dry side until the wet signal for them
        // comes out, which is what keeps both parts in step.
        EXPECT_EQ (f.chain->getTimeline ()->getPosition (), 20 * 128 + 256.0);
        EXPECT_EQ (f.memory->getNextReadPosition (), 20 * 128 + 256);
        EXPECT_EQ (f.chain->getDryFramesHeld (), 256);
    }
}

TEST (IntonixAudioChain, AReportOfTheCorrectionGoingOnThatFindsItOnLeavesTheEnginesPlaying)
{
    // A host sets a state with the correction on and then prepares: the preparation switches
    // it on, and the parameter's report reaches the chain later, on the message thread. A
    // second switch there made new engines in the middle of the sound, whose first block
    // took the latency's worth of input once more: the loop skipped ahead by it.
    FakeIntonixScope fake;
    Fixture f;
    // Set without pumping messages, so the report is still pending when prepareToPlay finds the
    // parameter on and switches the correction on itself.
    f.param ("intonix.isEnabled")->getValue ()->setAsBool (true);
    f.chain->prepareToPlay (128, 44100.0);
    ASSERT_TRUE (f.chain->isProcessingEnabled ());
    const int engines = FakeIntonixLog::get ().created;
    juce::AudioBuffer<float> out (2, 128);
    int firstWrong = -1;
    for (int b = 0; b < 20 && firstWrong < 0; ++b)
    {
        if (b == 10)
            pumpMessagesFor (50); // the report comes
        f.render (out, 128);
        for (int i = 0; i < 128 && firstWrong < 0; ++i)
            if (out.getSample (0, i) != Fixture::sampleAt (128 * b + i))
                firstWrong = 128 * b + i;
    }
    EXPECT_EQ (firstWrong, -1) << "the loop plays on from where it was";
    EXPECT_EQ (FakeIntonixLog::get ().created, engines) << "no engine made anew";
}

TEST (IntonixAudioChain, WetAndDryMixByTheFactor)
{
    FakeIntonixScope fake;
    FakeIntonixLog::get ().gain = 3.0f;
    Fixture f;
    f.chain->prepareToPlay (128, 44100.0);
    f.set ("intonix.dryWetFactor", 0.25);
    f.enable ();
    juce::AudioBuffer<float> out (2, 128);
    // After three blocks the buffer holds input frames 256 to 383. A quarter of the wet signal at
    // gain 3 plus three quarters of the dry one gives 0.75 + 0.75 = 1.5 times the input.
    renderBlocks (f, 3, out);
    for (int i = 0; i < 128; ++i)
        ASSERT_FLOAT_EQ (out.getSample (0, i), Fixture::sampleAt (256 + i) * (3.0f * 0.25f + 0.75f))
            << i;
}

TEST (IntonixAudioChain, BlocksAbove128FramesRunInPiecesAtTheCallersStart)
{
    FakeIntonixScope fake;
    Fixture f;
    f.chain->prepareToPlay (128, 44100.0);
    f.enable ();
    juce::AudioBuffer<float> out (2, 1000);
    out.clear ();
    // 700 frames take at least six engine calls of up to 128. They land in frames 50 to 749, and
    // the cleared frames on both sides show a write outside that range.
    f.render (out, 700, 50);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f);
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ (out.getSample (0, 50 + i), Fixture::sampleAt (i)) << i;
    for (int i = 750; i < 1000; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.0f);
    for (int n : FakeIntonixLog::get ().blockSizes)
        EXPECT_LE (n, 128);
}

TEST (IntonixAudioChain, WithoutAnEngineOrBeforePrepareTheChainIsSilent)
{
    {
        FakeIntonixScope fake;
        Fixture f;
        f.enable ();
        EXPECT_FALSE (f.chain->isProcessingEnabled ()) << "not prepared";
        juce::AudioBuffer<float> out (2, 128);
        f.render (out, 128);
        EXPECT_EQ (out.getSample (0, 10), Fixture::sampleAt (10)) << "off: the plain chain";
    }
    {
        FakeIntonixScope fake;
        Fixture f;
        f.chain->prepareToPlay (128, 44100.0);
        f.enable ();
        ASSERT_TRUE (f.chain->isProcessingEnabled ());
        // Instances that could not be created while the correction is on: silence, not the
        // caller's stale audio.
        Fixture g;
        g.chain->prepareToPlay (128, 44100.0);
        // Refusal is on only while g switches on, after f's engine was made and g was prepared, so
        // it hits just the creation of g's instances.
        FakeIntonixLog::get ().refuse = true;
        g.enable ();
        FakeIntonixLog::get ().refuse = false;
        ASSERT_EQ (g.chain->getUnit (0).getActiveInstance (), nullptr);
        juce::AudioBuffer<float> out (2, 128);
        // Filled with 0.5 first, since a zeroed buffer could not tell silence that was written
        // from a buffer left alone.
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (out.getWritePointer (c), 0.5f, 128);
        g.render (out, 128);
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ (out.getSample (0, i), 0.0f) << i;
    }
    {
        FakeIntonixScope fake;
        Fixture f;
        f.chain->prepareToPlay (128, 8000.0);
        f.enable ();
        EXPECT_FALSE (f.chain->isProcessingEnabled ())
            << "an engine that refuses the rate leaves the correction off";
        EXPECT_TRUE (f.get ("intonix.isEnabled")) << "the parameter keeps its value";
    }
}

TEST (IntonixAudioChain, TheInstanceLimitTurnsTheNextLoopBackAndFlagsIt)
{
    FakeIntonixScope fake;
    // Declared before the fixtures, so it is destroyed after them and the owner pointer given to
    // the chains stays valid to the end.
    LoopSet set;
    Fixture a, b, c;
    for (auto* f : {&a, &b, &c})
    {
        f->chain->setLoopOwner (&set);
        f->chain->prepareToPlay (128, 44100.0);
        set.loops.push_back (f->chain.get ());
    }
    // A view that listens too makes the chain hear of its own write later.
    CountingListener view;
    c.param ("intonix.isEnabled")->addListener (&view, false);

    const auto switchTo = [] (Fixture& f, bool on)
    {
        f.param ("intonix.isEnabled")->getValue ()->setAsBool (on);
        // The chain acts on the parameter's report, which comes through the message thread, so
        // messages have to run before the checks.
        pumpMessagesFor (30);
    };
    switchTo (a, true);
    switchTo (b, true);
    EXPECT_TRUE (a.chain->isProcessingEnabled ());
    EXPECT_TRUE (b.chain->isProcessingEnabled ());

    // a and b are on, so c meets the limit of 2: the chain writes its parameter back to off and
    // raises the flag.
    switchTo (c, true);
    EXPECT_FALSE (c.get ("intonix.isEnabled"));
    EXPECT_TRUE (c.get ("intonix.wasDisabledDueToInstanceLimit"));
    EXPECT_FALSE (c.chain->isProcessingEnabled ());
    // Gives a late report of the chain's own write time to arrive. Taken for a switch by the user,
    // it would clear the flag.
    pumpMessagesFor (30);
    EXPECT_TRUE (c.get ("intonix.wasDisabledDueToInstanceLimit"))
        << "the chain's own write does not clear the flag";

    switchTo (a, false);
    EXPECT_FALSE (a.chain->isProcessingEnabled ());
    switchTo (c, true);
    EXPECT_TRUE (c.get ("intonix.isEnabled"));
    EXPECT_FALSE (c.get ("intonix.wasDisabledDueToInstanceLimit"));
    EXPECT_TRUE (c.chain->isProcessingEnabled ());
    // The view is destroyed before c, as it was declared later, so it has to be taken off the
    // parameter first.
    c.param ("intonix.isEnabled")->removeListener (&view, false);
}

TEST (IntonixAudioChain, AChainWithoutOwnerIsNeverLimited)
{
    FakeIntonixScope fake;
    Fixture f;
    f.chain->prepareToPlay (128, 44100.0);
    f.param ("intonix.isEnabled")->getValue ()->setAsBool (true);
    pumpMessagesUntil ([&] { return f.chain->isProcessingEnabled (); }, 2000);
    EXPECT_TRUE (f.chain->isProcessingEnabled ());
    EXPECT_FALSE (f.get ("intonix.wasDisabledDueToInstanceLimit"));
}

TEST (IntonixAudioChain, SilentInputLetsTheLevelsFallByTheFallFactorPerBlock)
{
    FakeIntonixScope fake;
    auto& log = FakeIntonixLog::get ();
    log.weights.fill (0.0f);
    log.weights[0] = 0.5f;
    log.weights[7] = 0.25f;
    Fixture f (1 << 16, 220.0);
    for (int c = 0; c < 2; ++c)
        f.buffer.clear (c, 20000, f.buffer.getNumSamples () - 20000);
    f.chain->prepareToPlay (128, 44100.0);
    f.enable ();
    juce::AudioBuffer<float> out (2, 128);
    while (f.memory->getNextReadPosition () < 19000)
        f.render (out, 128);
    const auto loud = f.chain->getLevels ();
    EXPECT_GT (loud[12], 0.5f);
    EXPECT_GT (loud[0], 0.0f);
    EXPECT_GT (loud[0], loud[7]) << "the stronger class shows higher";
    EXPECT_EQ (loud[3], 0.0f);
    EXPECT_NEAR (f.param ("intonix.chroma")->getValueList ()->getItem (0)->getAsDouble (), loud[0],
                 1e-6);

    // Reads 512 frames into the silence, so that sound still held back by the latency has passed
    // before the fall is measured.
    while (f.memory->getNextReadPosition () < 20000 + 512)
        f.render (out, 128);
    const float fall = f.chain->getFallCoefficient ();
    // 0.03 s is about 10.3 blocks of 128 frames, so the factor is 1 - exp(-0.213), about 0.19: a
    // level keeps some 81% of itself per block. The 128 and 44100 have to match the prepareToPlay
    // call above.
    EXPECT_NEAR (fall, 1.0f - std::exp (-2.2f / (0.03f * 44100.0f / 128.0f)), 1e-7);
    float previous = f.chain->getLevels ()[12];
    for (int b = 0; b < 20; ++b)
    {
        f.render (out, 128);
        const auto levels = f.chain->getLevels ();
        ASSERT_FLOAT_EQ (levels[12], previous * (1.0f - fall)) << b;
        previous = levels[12];
    }
    // With the 20 blocks before, this reads 28160 more frames, up to about 48700. The buffer has
    // to be longer than that, or the loop would start over and bring the sound back.
    for (int b = 0; b < 200; ++b)
        f.render (out, 128);
    for (int j = 0; j < 12; ++j)
        EXPECT_LT (f.chain->getLevels ()[(size_t)j], 1e-3f) << j;
}

TEST (IntonixAudioChain, BlocksAllocateNothingWithTheRealEngine)
{
    Fixture f (1 << 17, 330.0);
    f.chain->prepareToPlay (128, 44100.0);
    f.enable ();
    juce::AudioBuffer<float> out (2, 512);
    f.render (out, 128);
    AllocationCounter counter;
    for (int b = 0; b < 100; ++b)
        f.render (out, b % 3 == 0 ? 512 : 128);
    EXPECT_EQ (counter.count (), 0u);
}

namespace
{
// Identity mapping, correction 0: an impulse sounds at the same output position with the
// correction on as off; with dry/wet 0 the output is the input, sample-exact, so the dry
// ring never runs dry.
void expectTheRealEngineKeepsStepWithTheUncorrectedLoop ()
{
    // A failing ASSERT leaves only this function, which has to return void for it, and so a
    // failure at one mix skips the other.
    for (double dryWet : {1.0, 0.0})
    {
        SCOPED_TRACE (dryWet);
        juce::AudioBuffer<float> out (2, 128);
        Fixture f (1 << 16);
        // Frame 20000 holds the impulse in both cases. The rest is silent for the wet case, and
        // for the dry case carries the known signal, so that a slip of one frame shows away from
        // the impulse too.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < f.buffer.getNumSamples (); ++i)
                f.buffer.setSample (c, i,
                                    i == 20000      ? 1.0f
                                    : dryWet == 0.0 ? Fixture::sampleAt (i)
                                                    : 0.0f);
        for (int i = 0; i < 12; ++i)
            f.set (("intonix.mapPoint" + juce::String (i)).toRawUTF8 (), i);
        f.set ("intonix.dryWetFactor", dryWet);
        f.chain->prepareToPlay (128, 44100.0);
        f.enable ();
        int loudest = -1;
        float peak = 0.0f;
        for (int b = 0; b < 300; ++b)
        {
            f.render (out, 128);
            for (int i = 0; i < 128; ++i)
            {
                const int at = 128 * b + i;
                if (dryWet == 0.0)
                {
                    ASSERT_EQ (out.getSample (0, i), f.buffer.getSample (0, at)) << at;
                }
                if (std::abs (out.getSample (0, i)) > peak)
                {
                    peak = std::abs (out.getSample (0, i));
                    loudest = at;
                }
            }
            ASSERT_GT (f.chain->getDryFramesHeld (), 0) << b;
        }
        EXPECT_EQ (loudest, 20000);
        // The engine may spread the impulse over several frames, so the peak only has to stay
        // above half, while its position must be exact.
        EXPECT_GT (peak, 0.5f);
    }
}
} // namespace

TEST (IntonixAudioChain, TheRealEngineKeepsStepWithTheUncorrectedLoop)
{
    expectTheRealEngineKeepsStepWithTheUncorrectedLoop ();
}

TEST (IntonixAudioChain, TheRealEngineKeepsStepAfterAStandInEngineRanAtTheSameRate)
{
    // The stand-in asks for other input amounts than the real engine; what a chain learned
    // of it at this rate must not be used for the real engine installed afterwards.
    {
        FakeIntonixScope fake;
        Fixture f;
        f.chain->prepareToPlay (128, 44100.0);
        f.enable ();
        juce::AudioBuffer<float> out (2, 128);
        renderBlocks (f, 4, out);
    }
    expectTheRealEngineKeepsStepWithTheUncorrectedLoop ();
}
