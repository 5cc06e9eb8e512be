/*
 * Checks which sample a MemoryAudioSource puts into which output frame, where its read position
 * ends up and what it announces on the way. The fixture lends the source a 100-sample mono ramp;
 * play() sets looping and position and renders one block, which the tests compare with runs built
 * by expectedRun() from the same ramp numbering. The lock test uses a source of its own, which
 * takes over its buffers. A test that lends the fixture's source a local buffer must give it
 * another one before the local buffer goes out of scope.
 */
#include "audiokit/core/MemoryAudioSource.h"
#include "tests/audiokit/AudioKitTestSupport.h"
#include "tests/controllable/ParameterTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tvnControllableAudio;

namespace
{
constexpr float silence = 0.0f;

/** Sample i holds i + 1 (so that no played sample is 0 and silence is told apart). */
std::unique_ptr<juce::AudioBuffer<float>> makeBuffer (int channels, int length)
{
    auto b = std::make_unique<juce::AudioBuffer<float>> (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b->setSample (c, i, static_cast<float> (i + 1) * (c == 0 ? 1.0f : -1.0f));
    return b;
}

/** What a block from start position, with the source's sample numbers (0 = silence). */
std::vector<float> expectedRun (std::initializer_list<std::pair<int, int>> ranges)
{
    std::vector<float> v;
    for (const auto& [from, count] : ranges)
        for (int i = 0; i < count; ++i)
            v.push_back (from < 0 ? silence : static_cast<float> (from + i + 1));
    return v;
}

std::vector<float> channel (const juce::AudioBuffer<float>& b, int c, int start, int count)
{
    // The range is copied into a vector, so a whole block is compared in one expectation and stays
    // valid when out is rendered into again.
    return { b.getReadPointer (c, start), b.getReadPointer (c, start) + count };
}

class MemorySource : public ::testing::Test
{
protected:
    MemorySource() : source (new MemoryAudioSource()), samples (makeBuffer (1, 100)), out (2, 400)
    {
        // The false leaves ownership with the fixture's unique_ptr; with true both would free the
        // buffer.
        source->setBuffer (samples.get(), false);
    }

    void play (int position, bool looping, int blockLength)
    {
        source->findParameter ("sourceLooping")->getValue()->setAsBool (looping);
        source->setNextReadPosition (position);
        out.clear();
        out.setSample (0, 0, 99.0f); // not marked clear, so silence must really be written
        // The block starts at frame 3, not 0, so a source that ignores the start offset fails.
        // Frames 0 to 2 must stay untouched, and the 99 in frame 0 doubles as the guard for that.
        // A block may be at most 397 frames long to fit into out.
        source->getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 3, blockLength));
    }

    MemoryAudioSource::Ptr source;
    std::unique_ptr<juce::AudioBuffer<float>> samples;
    juce::AudioBuffer<float> out;
};
} // namespace

TEST_F (MemorySource, LoopingWrapsToTheStartAndNotLoopingRunsOnInSilence)
{
    const struct
    {
        const char* what;
        int start;
        bool looping;
        int block;
        std::vector<float> expected;
        int endPosition;
    } cases[] = {
        { "looping", 90, true, 32, expectedRun ({ { 90, 10 }, { 0, 22 } }), 22 },
        { "once", 90, false, 32, expectedRun ({ { 90, 10 }, { -1, 22 } }), 122 },
        { "looping over two turns", 90, true, 215, expectedRun ({ { 90, 10 }, { 0, 100 }, { 0, 100 }, { 0, 5 } }), 5 },
        { "looping below 0 wraps by a true modulo", -150, true, 32, expectedRun ({ { 50, 32 } }), 82 },
        { "once below 0 is silent until 0", -150, false, 160, expectedRun ({ { -1, 150 }, { 0, 10 } }), 10 },
        { "once far below 0", -150, false, 32, expectedRun ({ { -1, 32 } }), -118 },
        { "once past the end", 250, false, 16, expectedRun ({ { -1, 16 } }), 266 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        play (c.start, c.looping, c.block);
        EXPECT_EQ (channel (out, 0, 3, c.block), c.expected);
        EXPECT_EQ (source->getNextReadPosition(), c.endPosition);
        EXPECT_EQ (out.getSample (0, 0), 99.0f); // nothing before the requested region
    }
}

TEST_F (MemorySource, AMonoBufferFeedsBothChannels)
{
    play (10, true, 8);
    EXPECT_EQ (channel (out, 0, 3, 8), channel (out, 1, 3, 8));
    // Frame 3 is the block's first and plays sample 10, which holds 11.
    EXPECT_EQ (out.getSample (1, 3), 11.0f);
}

TEST_F (MemorySource, StereoChannelsStayApart)
{
    auto stereo = makeBuffer (2, 50);
    source->setBuffer (stereo.get(), false);
    play (0, true, 4);
    // Frame 4 is the block's second, so it plays sample 1: 2 on the left and -2 on the right.
    EXPECT_EQ (out.getSample (0, 4), 2.0f);
    EXPECT_EQ (out.getSample (1, 4), -2.0f);
    source->setBuffer (samples.get(), false);
}

TEST_F (MemorySource, SetBufferResetsPositionAndLengthAndAnnouncesThem)
{
    sonivo::test::RecordingListener listener;
    auto* total = source->findParameter ("totalLength");
    total->addListener (&listener, true);
    source->setNextReadPosition (42);
    auto longer = makeBuffer (1, 300);
    source->setBuffer (longer.get(), false);
    EXPECT_EQ (source->getTotalLength(), 300);
    EXPECT_EQ (source->getNextReadPosition(), 0);
    // The listener hears only totalLength, so the moves of the read position are not counted here.
    EXPECT_EQ (listener.count(), 1);
    total->removeListener (&listener, true);

    // A position parameter beyond the old length is now within the bound that follows it.
    source->findParameter ("nextReadPosition")->getValue()->setAsInt (250);
    EXPECT_EQ (source->getNextReadPosition(), 250);
    source->setBuffer (samples.get(), false);
}

TEST (MemorySourceLock, SetBufferAnnouncesAndFreesTheOldBufferOutsideTheLock)
{
    // The audio thread renders under the source's lock: listeners of the new length, and the
    // freeing of the old buffer, must not keep it waiting.
    struct ExposedSource : MemoryAudioSource
    {
        const juce::CriticalSection& getLock() const { return lock; }
    };
    MemoryAudioSource::Ptr holder (new ExposedSource());
    auto& source = static_cast<ExposedSource&> (*holder);
    // The lock is asked for from another thread because a CriticalSection is re-entrant: the
    // thread that holds it could enter it again, and a held lock would pass for a free one.
    auto isFree = [&source] { return sonivo::test::isFreeForAnotherThread (source.getLock()); };
    struct LockProbe : tvnControllableAPI::ParameterChangeListener
    {
        explicit LockProbe (std::function<bool()> f) : isFree (std::move (f)) {}
        void parameterChanged (const tvnControllableAPI::Parameter::Ptr&) override
        {
            ++calls;
            // One call under the held lock makes this false for good, so the check after all the
            // changes covers every call.
            freeEveryTime = freeEveryTime && isFree();
        }
        std::function<bool()> isFree;
        int calls = 0;
        bool freeEveryTime = true;
    } probe (isFree);
    for (const char* name : { "totalLength", "nextReadPosition" })
        source.findParameter (name)->addListener (&probe, true);

    // release() goes with the true: the source now owns the buffer and frees it when the next one
    // replaces it.
    source.setBuffer (makeBuffer (1, 100).release(), true);
    source.setNextReadPosition (30);
    source.setBuffer (makeBuffer (2, 300).release(), true); // frees the first one
    source.setBuffer (nullptr, true);
    EXPECT_EQ (probe.calls, 4); // the length three times, the moved position once
    EXPECT_TRUE (probe.freeEveryTime);
    EXPECT_EQ (source.getTotalLength(), 0);
    // The probe lives on the stack and is destroyed before the source, so it has to be
    // unregistered first.
    for (const char* name : { "totalLength", "nextReadPosition" })
        source.findParameter (name)->removeListener (&probe, true);
}

TEST_F (MemorySource, NoBufferOrAnEmptyOneGivesSilenceWithoutMoving)
{
    juce::AudioBuffer<float> empty (1, 0);
    // The cast gives both list elements one type; a bare nullptr beside a pointer would leave the
    // type of the list undeducible.
    for (auto* buffer : { (juce::AudioBuffer<float>*) nullptr, &empty })
    {
        source->setBuffer (buffer, false);
        play (0, true, 32);
        EXPECT_EQ (channel (out, 0, 3, 32), expectedRun ({ { -1, 32 } }));
        EXPECT_EQ (source->getNextReadPosition(), 0);
    }
    // Silence over the whole output marks it clear.
    source->setBuffer (nullptr, false);
    // Writing a sample takes the buffer's clear mark off, so the mark found afterwards can only
    // come from the source.
    out.setSample (0, 0, 1.0f);
    source->getNextAudioBlock (juce::AudioSourceChannelInfo (out));
    EXPECT_TRUE (out.hasBeenCleared());
    source->setBuffer (samples.get(), false);
}

TEST_F (MemorySource, EveryBlockAnnouncesThePositionOnce)
{
    sonivo::test::RecordingListener listener;
    auto* next = source->findParameter ("nextReadPosition");
    next->addListener (&listener, true);
    // play() sets the position to 0, where it already is, so the one call counted is the block's
    // move to 16.
    play (0, true, 16);
    EXPECT_EQ (listener.count(), 1);
    EXPECT_EQ (next->getValue()->getAsInt(), 16);
    next->removeListener (&listener, true);
}

TEST_F (MemorySource, SaveAndRestoreReturnToTheSavedPosition)
{
    source->setNextReadPosition (30);
    source->saveState();
    // Rendering 20 frames from 30 moves the position to 50, so the restore has something to undo.
    play (30, true, 20);
    EXPECT_EQ (source->getNextReadPosition(), 50);
    source->restoreState();
    EXPECT_EQ (source->getNextReadPosition(), 30);
}

TEST (MemoryAudioSource, ReversedBufferHoldsEveryChannelBackwards)
{
    juce::AudioBuffer<float> forward (2, 5);
    for (int i = 0; i < 5; ++i)
    {
        forward.setSample (0, i, (float) i);
        forward.setSample (1, i, (float) (10 * i));
    }
    // The function returns a raw pointer that the caller owns, hence the unique_ptr around it.
    std::unique_ptr<juce::AudioBuffer<float>> reversed (MemoryAudioSource::createReversedBuffer (forward));
    ASSERT_EQ (reversed->getNumChannels(), 2);
    ASSERT_EQ (reversed->getNumSamples(), 5);
    EXPECT_EQ (channel (*reversed, 0, 0, 5), (std::vector<float> { 4, 3, 2, 1, 0 }));
    EXPECT_EQ (channel (*reversed, 1, 0, 5), (std::vector<float> { 40, 30, 20, 10, 0 }));
}
