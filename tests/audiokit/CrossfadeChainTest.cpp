#include "audiokit/core/AudioEvent.h"
#include "audiokit/core/AudioEventTimeline.h"
#include "audiokit/core/MemoryAudioSource.h"
#include "audiokit/stretch/EventCrossfadeAudioChain.h"
#include "controllable/lib/ForwardToFirstStrategy.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tvnControllableAudio;

namespace
{
constexpr int sourceLength = 40000;

class TestChain : public EventCrossfadeAudioChain
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TestChain>;
    TestChain() : EventCrossfadeAudioChain (new tvnControllableLib::ForwardToFirstStrategy()) {}
    const juce::AudioBuffer<float>& fadeBuffer() const { return *crossfadeBuffer; }
    bool silentBeforeEvents = false;

protected:
    bool playsSilenceBeforeEvent() const noexcept override { return silentBeforeEvents; }
};

/** An in-place member that leaves the audio as it is and logs the cross-fade calls with the
    flag it sees, and whether it rendered with the flag set. */
class FlagRecorder : public juce::AudioSource, public CrossfadeableSource
{
public:
    enum What
    {
        save,
        restore,
        render
    };
    struct Entry
    {
        What what;
        bool flag;
        bool operator== (const Entry& o) const { return what == o.what && flag == o.flag; }
    };

    FlagRecorder() { log.reserve (1024); }
    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override { add ({ render, crossfadeRendering }); }
    void saveState() override { add ({ save, crossfadeRendering }); }
    void restoreState() override { add ({ restore, crossfadeRendering }); }
    int count (What what) const
    {
        int n = 0;
        for (auto& e : log)
            n += e.what == what ? 1 : 0;
        return n;
    }

    std::vector<Entry> log;

private:
    void add (Entry e)
    {
        if (log.size() < log.capacity())
            log.push_back (e);
    }
};

/** Moves the root's read position; says so (movesPlayPosition) when asked to. */
class JumpEvent : public AbstractAudioEvent
{
public:
    JumpEvent (MemoryAudioSource& sourceToMove, double time, int target, bool saysItMoves = false)
        : AbstractAudioEvent (0), source (sourceToMove), to (target), moves (saysItMoves)
    {
        setTime (time);
    }
    juce::String describe() override { return "JumpEvent"; }
    void perform() override { source.setNextReadPosition (to); }
    bool movesPlayPosition() const override { return moves; }

    MemoryAudioSource& source;
    const int to;
    const bool moves;
};

/** Changes something audible other than where the chain reads (as a gain step would); it
    does nothing itself. Fires before a JumpEvent at the same time. */
class AudibleEvent : public AbstractAudioEvent
{
public:
    explicit AudibleEvent (double time) : AbstractAudioEvent (1) { setTime (time); }
    juce::String describe() override { return "AudibleEvent"; }
    void perform() override {}
};

/** Counts its firings and says that it changes nothing audible. */
class InaudibleEvent : public AbstractAudioEvent
{
public:
    InaudibleEvent (int& firedCount, double time) : AbstractAudioEvent (0), fired (firedCount) { setTime (time); }
    juce::String describe() override { return "InaudibleEvent"; }
    void perform() override { ++fired; }
    bool changesAudio() const override { return false; }

    int& fired;
};

/** A ramp source (sample k holds k) at the root, a flag recorder as member. */
struct Fixture
{
    Fixture() : buffer (2, sourceLength), memory (new MemoryAudioSource()), chain (new TestChain())
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < sourceLength; ++i)
                buffer.setSample (c, i, (float) i);
        memory->setBuffer (&buffer, false);
        chain->setRootAudioSource (memory.get(), false);
        chain->addFilterAudioSource (&recorder, false);
        chain->prepareToPlay (512, 44100.0);
    }

    void jumpAt (double time, int target, bool saysItMoves = false)
    {
        chain->addEvent (new JumpEvent (*memory, time, target, saysItMoves));
    }
    /** The source's frames from `from` on: a 441 Hz sine of peak, a whole period every 100
        frames, from phase 0 at `from`. */
    void writeTone (int from, int to, float peak)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = from; i < to; ++i)
                buffer.setSample (c, i, peak * (float) std::sin (juce::MathConstants<double>::twoPi * (i - from) / 100.0));
    }
    void setLength (int n) { chain->getControllable()->findParameter ("crossfadeBufferSize")->getValue()->setAsInt (n); }
    void render (juce::AudioBuffer<float>& out, int frames, int start = 0)
    {
        chain->getNextAudioBlock (juce::AudioSourceChannelInfo (&out, start, frames));
    }

    juce::AudioBuffer<float> buffer;
    MemoryAudioSource::Ptr memory;
    FlagRecorder recorder;
    TestChain::Ptr chain;
};

/** old × (1 − j/A) + new × j/A, with the tolerance of single-precision ramps. */
void expectMix (const juce::AudioBuffer<float>& out, int at, double oldValue, double newValue, int j, int length)
{
    const double expected = oldValue * (1.0 - (double) j / length) + newValue * ((double) j / length);
    EXPECT_NEAR (out.getSample (0, at), expected, 1e-5 * (std::abs (oldValue) + std::abs (newValue)) + 1e-4) << "sample " << at;
    EXPECT_EQ (out.getSample (0, at), out.getSample (1, at));
}
} // namespace

TEST (EventCrossfadeAudioChain, AnEventAtTheBlockStartFadesThePreRenderOutAndTheNewAudioIn)
{
    Fixture f;
    f.memory->setNextReadPosition (1000);
    f.jumpAt (0.0, 20000);
    juce::AudioBuffer<float> out (2, 512);
    f.render (out, 512);

    for (int i = 0; i < 128; ++i)
        expectMix (out, i, 1000 + i, 20000 + i, i, 128);
    for (int i = 128; i < 512; ++i)
        ASSERT_EQ (out.getSample (0, i), (float) (20000 + i));
    EXPECT_EQ (f.chain->getTimeline()->getPosition(), 512.0);
    EXPECT_EQ (f.memory->getNextReadPosition(), 20512) << "the event's position, not the pre-render's";
}

TEST (EventCrossfadeAudioChain, EveryMemberSeesItsFlagSetExactlyBetweenSaveAndRestore)
{
    Fixture f;
    f.jumpAt (200.0, 30000);
    juce::AudioBuffer<float> out (2, 512);
    f.render (out, 512);

    using E = FlagRecorder::Entry;
    const std::vector<E> expected { { FlagRecorder::render, false }, { FlagRecorder::save, true },
                                    { FlagRecorder::render, true },  { FlagRecorder::restore, false },
                                    { FlagRecorder::render, false }, { FlagRecorder::render, false } };
    ASSERT_EQ (f.recorder.log.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (f.recorder.log[i].what, expected[i].what) << i;
        EXPECT_EQ (f.recorder.log[i].flag, expected[i].flag) << i;
    }
    for (int j = 0; j < 128; ++j)
        expectMix (out, 200 + j, 200 + j, 30000 + j, j, 128);
}

TEST (EventCrossfadeAudioChain,
      AChainSilentBeforeTheEventRendersNoPreRenderAndPlaysTheNewAudioUnfaded)
{
    // A loop starting with its own attack: a fade-in on top of the attack took most of a
    // drum loop's first hit away.
    Fixture f;
    f.chain->silentBeforeEvents = true;
    f.jumpAt (200.0, 30000);
    juce::AudioBuffer<float> out (2, 512);
    f.render (out, 512);

    EXPECT_EQ (f.recorder.count (FlagRecorder::save), 0);
    EXPECT_EQ (f.recorder.count (FlagRecorder::restore), 0);
    for (const auto& entry : f.recorder.log)
        EXPECT_FALSE (entry.flag) << "a member rendered for a pre-render";
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ (out.getSample (0, i), (float) i);
    for (int i = 200; i < 512; ++i)
        ASSERT_EQ (out.getSample (0, i), (float) (30000 + i - 200));
    EXPECT_EQ (f.chain->getCrossfadeRemaining(), 0);
    EXPECT_EQ (f.memory->getNextReadPosition(), 30312);
}

TEST (EventCrossfadeAudioChain, AFadeNearTheBlockEndContinuesIntoTheNextBlock)
{
    Fixture f;
    f.jumpAt (412.0, 20000);
    juce::AudioBuffer<float> out (2, 512);
    f.render (out, 512);
    EXPECT_EQ (f.chain->getCrossfadeRemaining(), 28);
    for (int j = 0; j < 100; ++j)
        expectMix (out, 412 + j, 412 + j, 20000 + j, j, 128);

    f.render (out, 512);
    for (int j = 100; j < 128; ++j)
        expectMix (out, j - 100, 412 + j, 20000 + j, j, 128);
    EXPECT_EQ (out.getSample (0, 28), (float) (20128));
    EXPECT_EQ (f.chain->getCrossfadeRemaining(), 0);
    EXPECT_EQ (f.chain->getTimeline()->getPosition(), 1024.0);
}

TEST (EventCrossfadeAudioChain, AnEventDuringARunningFadeFiresWithoutAnotherFade)
{
    Fixture f;
    f.jumpAt (100.0, 20000);
    f.jumpAt (150.0, 30000);
    juce::AudioBuffer<float> out (2, 512);
    f.render (out, 512);

    EXPECT_EQ (f.recorder.count (FlagRecorder::save), 1);
    for (int j = 0; j < 50; ++j)
        expectMix (out, 100 + j, 100 + j, 20000 + j, j, 128);
    for (int j = 50; j < 128; ++j)
        expectMix (out, 100 + j, 100 + j, 30000 + j - 50, j, 128);
    EXPECT_EQ (out.getSample (0, 228), (float) (30078));
    EXPECT_EQ (f.memory->getNextReadPosition(), 30000 + 512 - 150);
}

TEST (EventCrossfadeAudioChain, SilenceAfterTheEventLeavesExactlyTheFadedOutBuffer)
{
    Fixture f;
    f.memory->findParameter ("sourceLooping")->getValue()->setAsBool (false);
    f.memory->setNextReadPosition (500);
    f.jumpAt (0.0, sourceLength + 1000); // past the end of an unlooped source: silence
    juce::AudioBuffer<float> out (2, 512);
    f.render (out, 512);
    for (int i = 0; i < 128; ++i)
    {
        ASSERT_EQ (out.getSample (0, i), f.chain->fadeBuffer().getSample (0, i)) << i;
        ASSERT_EQ (out.getSample (1, i), f.chain->fadeBuffer().getSample (1, i)) << i;
    }
    EXPECT_NEAR (f.chain->fadeBuffer().getSample (0, 64), 564.0 * 0.5, 1e-3);
    EXPECT_EQ (out.getMagnitude (128, 384), 0.0f);
}

TEST (EventCrossfadeAudioChain, ALengthOfZeroFiresAtOnceAndMixesNothing)
{
    Fixture f;
    f.setLength (0);
    f.jumpAt (10.0, 20000);
    juce::AudioBuffer<float> out (2, 512);
    f.render (out, 512);
    EXPECT_EQ (f.recorder.count (FlagRecorder::save), 0);
    EXPECT_EQ (out.getSample (0, 9), 9.0f);
    for (int i = 10; i < 512; ++i)
        ASSERT_EQ (out.getSample (0, i), (float) (20000 + i - 10));
}

TEST (EventCrossfadeAudioChain, ASkippedCrossfadeFiresTheNextEventAloneAndTheOneAfterFadesAgain)
{
    Fixture f;
    f.jumpAt (10.0, 20000);
    f.jumpAt (300.0, 30000);
    f.chain->skipNextEventCrossfade();
    juce::AudioBuffer<float> out (2, 512);
    f.render (out, 512);
    EXPECT_EQ (f.recorder.count (FlagRecorder::save), 1) << "only the second event pre-renders";
    EXPECT_EQ (out.getSample (0, 9), 9.0f);
    for (int i = 10; i < 300; ++i)
        ASSERT_EQ (out.getSample (0, i), (float) (20000 + i - 10));
    expectMix (out, 300 + 64, 20290 + 64, 30000 + 64, 64, 128);
}

TEST (EventCrossfadeAudioChain, AnEventThatChangesNothingAudibleFiresWithoutAFadeAndTheNextOneFades)
{
    Fixture f;
    int fired = 0;
    f.chain->addEvent (new InaudibleEvent (fired, 10.0));
    f.jumpAt (300.0, 30000);
    juce::AudioBuffer<float> out (2, 512);
    f.render (out, 512);
    EXPECT_EQ (fired, 1);
    EXPECT_EQ (f.recorder.count (FlagRecorder::save), 1) << "only the jump pre-renders";
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (out.getSample (0, i), (float) i) << "the ramp plays on untouched";
    expectMix (out, 300 + 64, 300 + 64, 30000 + 64, 64, 128);
}

TEST (EventCrossfadeAudioChain, ShrinkingTheLengthDuringAFadeFinishesItWithTheLengthItStartedWith)
{
    Fixture f;
    f.setLength (1024);
    f.memory->setNextReadPosition (1000);
    f.jumpAt (0.0, 20000);
    juce::AudioBuffer<float> out (2, 512);
    f.render (out, 512);
    f.setLength (16);
    f.render (out, 512);
    for (int j = 512; j < 1024; j += 7)
        expectMix (out, j - 512, 1000 + j, 20000 + j, j, 1024);
    EXPECT_EQ (f.chain->getCrossfadeRemaining(), 0);

    // The next event uses the new length.
    f.jumpAt (1100.0, 5000);
    f.render (out, 512);
    for (int j = 0; j < 16; ++j)
        expectMix (out, 76 + j, 21100 + j, 5000 + j, j, 16);
    EXPECT_EQ (out.getSample (0, 92), 5016.0f);
}

TEST (EventCrossfadeAudioChain, ANewTimelineDropsARunningFadeAndRestoresTheLength)
{
    Fixture f;
    f.setLength (64);
    f.jumpAt (0.0, 20000);
    juce::AudioBuffer<float> out (2, 512);
    f.render (out, 32);
    ASSERT_EQ (f.chain->getCrossfadeRemaining(), 32);

    f.chain->setTimeline (new tvnControllableLib::ForwardToFirstStrategy(), new SampleEventTimeline());
    EXPECT_EQ (f.chain->getCrossfadeRemaining(), 0);
    auto* length = f.chain->getControllable()->findParameter ("crossfadeBufferSize");
    ASSERT_NE (length, nullptr) << "registered with the new controllable";
    EXPECT_EQ (length->getValue()->getAsInt(), 128);
    f.render (out, 64);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (out.getSample (0, i), (float) (20032 + i)) << "nothing of the dropped fade is mixed";
}

TEST (EventCrossfadeAudioChain, AJumpFadesOutWhatPlayedAndNothingOfWhatLiesPastIt)
{
    // Past the point the chain jumps from, the source holds loud audio that the chain never
    // plays there (a neighbouring slice): the fade-out is made of what played. Rows: the
    // jump alone, and after an event at the same time that moves nothing (its fade, begun as
    // a plain one, turns into a jump's).
    for (const bool afterAnother : { false, true })
    {
        SCOPED_TRACE (afterAnother ? "after another event" : "alone");
        Fixture f;
        constexpr float peak = 0.35f;
        f.writeTone (0, 20000, peak);
        f.writeTone (20000, 30000, 3.0f);
        f.writeTone (30000, sourceLength, peak);
        f.memory->setNextReadPosition (19000);
        if (afterAnother)
            f.chain->addEvent (new AudibleEvent (1000.0));
        f.jumpAt (1000.0, 30037, true);
        juce::AudioBuffer<float> out (2, 512);
        float loudest = 0.0f;
        for (int b = 0; b < 6; ++b)
        {
            f.render (out, 512);
            loudest = juce::jmax (loudest, out.getMagnitude (0, 512)); // every channel
        }
        EXPECT_LE (loudest, peak * 1.122f) << "within 1 dB of the tone's peak";
    }
}

TEST (EventCrossfadeAudioChain, AJumpKeepsAToneAtItsLevelWhateverPhaseItLandsOn)
{
    // The tone after the jump starts offset frames into its period, against the tone before
    // it: every phase, in phase (0) and in antiphase (50) among them. Every period of the
    // output keeps the tone's level within 1 dB, and the tone after the jump comes in at most
    // JumpCrossfade::maximumLag frames late.
    constexpr float peak = 0.35f;
    const double level = peak / std::sqrt (2.0);
    for (int offset = 0; offset < 100; offset += 5)
    {
        SCOPED_TRACE ("offset " + juce::String (offset));
        Fixture f;
        f.writeTone (0, 20000, peak);
        f.writeTone (20000, sourceLength, peak);
        f.memory->setNextReadPosition (19000);
        f.jumpAt (1000.0, 25000 + offset, true);
        juce::AudioBuffer<float> out (2, 3072);
        f.render (out, 3072);

        double quietest = 100.0, loudest = -100.0;
        for (int from = 0; from + 100 <= 3072; from += 10)
        {
            const double db = juce::Decibels::gainToDecibels (out.getRMSLevel (0, from, 100)
                                                              / level);
            quietest = std::min (quietest, db);
            loudest = std::max (loudest, db);
        }
        EXPECT_GE (quietest, -1.0);
        EXPECT_LE (loudest, 1.0);
        const auto late = (25000 + offset + 2072) - f.memory->getNextReadPosition();
        EXPECT_GE (late, 0);
        EXPECT_LE (late, JumpCrossfade::maximumLag);
    }
}

TEST (EventCrossfadeAudioChain, EventsAndFadesAllocateNothing)
{
    // Rows: a tone, where every event fades over the set length, and the ramp, which moves
    // so slowly against its level that every jump fades over the longest length (a jump
    // during a running jump's fade starts afresh, another event then goes without).
    for (const bool tone : { true, false })
    {
        SCOPED_TRACE (tone ? "tone" : "ramp");
        Fixture f;
        if (tone)
            f.writeTone (0, sourceLength, 0.35f);
        for (int e = 0; e < 20; ++e)
            f.jumpAt (300.0 * e + 7, (e * 1931) % 30000, e % 2 == 1);
        juce::AudioBuffer<float> out (2, 512);
        sonivo::test::AllocationCounter counter;
        for (int b = 0; b < 12; ++b)
            f.render (out, 512);
        EXPECT_EQ (counter.count(), 0u);
        if (tone)
        {
            EXPECT_EQ (f.recorder.count (FlagRecorder::save), 20);
        }
        else
        {
            EXPECT_GE (f.recorder.count (FlagRecorder::save), 10); // every jump
        }
    }
}
