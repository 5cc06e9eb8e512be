#include "audiokit/intonix/MemorizingAudioChain.h"
#include "tests/audiokit/IntonixTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/resource.h>
#endif

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace audiokit_memorizing_chain_test
{
using namespace tvnControllableAudio;
using namespace sonivo::test;

namespace
{
/** A memorizing chain that records what memoryDiscarded was told. */
class Loop : public MemorizingAudioChain
{
public:
    explicit Loop (tvnControllableLib::ForwardingStrategy* strategy)
        : MemorizingAudioChain (strategy, 27648)
    {
    }
    std::vector<int> discarded;

protected:
    void memoryDiscarded (int frames) override { discarded.push_back (frames); }
};

struct Fixture : IntonixChainFixture<Loop>
{
    Fixture () { chain->prepareToPlay (128, 44100.0); }

    /** The frames of a block, as stream positions of the ramp (sample k holds k + 1). */
    static int positionOf (float sample) { return juce::roundToInt (sample * 65536.0f) - 1; }

    void expectPositions (const juce::AudioBuffer<float>& block, int start, int frames,
                          int firstPosition)
    {
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (positionOf (block.getSample (c, start + i)), firstPosition + i)
                    << "frame " << i << " channel " << c;
    }
};
} // namespace

TEST (MemorizingAudioChain, ALoopMemoryIsRoundedUpToAPowerOfTwo)
{
    Fixture f;
    EXPECT_EQ (f.chain->getMemorySize (), 32768);
    struct Case
    {
        int asked, size;
    };
    for (const Case c : {Case{1, 1}, Case{100, 128}, Case{128, 128}, Case{0, 0}, Case{-5, 0}})
    {
        f.chain->setMemorySize (c.asked);
        EXPECT_EQ (f.chain->getMemorySize (), c.size) << c.asked;
    }
}

TEST (MemorizingAudioChain, ARewindServesTheLastFramesAgainAndTheTimelineMovesOnlyByRenderedFrames)
{
    for (bool corrected : {false, true})
    {
        SCOPED_TRACE (corrected);
        FakeIntonixScope fake;
        Fixture f;
        if (corrected)
            f.enable ();
        const double latency = corrected ? 256.0 : 0.0;
        juce::AudioBuffer<float> out (2, 512);
        f.render (out, 512);
        f.expectPositions (out, 0, 512, 0);
        EXPECT_EQ (f.chain->getTimeline ()->getPosition (), 512.0 + latency);

        f.chain->rewindMemory (128);
        f.render (out, 512);
        f.expectPositions (out, 0, 128, 384);
        f.expectPositions (out, 128, 384, 512);
        EXPECT_EQ (f.chain->getTimeline ()->getPosition (), 896.0 + latency);
        EXPECT_EQ (f.chain->getPendingFrames (), 0);
        EXPECT_EQ (f.chain->getMemorizedFrames (), 896);
    }
}

TEST (MemorizingAudioChain, ABlockShorterThanThePendingFramesIsServedFromMemory)
{
    Fixture f;
    juce::AudioBuffer<float> out (2, 512);
    f.render (out, 512);
    f.chain->rewindMemory (300);
    f.render (out, 128);
    f.expectPositions (out, 0, 128, 212);
    EXPECT_EQ (f.chain->getPendingFrames (), 172);
    EXPECT_EQ (f.chain->getTimeline ()->getPosition (), 512.0);
    f.render (out, 200, 10);
    f.expectPositions (out, 10, 172, 340);
    f.expectPositions (out, 182, 28, 512);
    EXPECT_EQ (f.chain->getTimeline ()->getPosition (), 540.0);
}

TEST (MemorizingAudioChain, RewindsBeyondWhatIsMemorizedChangeNothing)
{
    Fixture f;
    juce::AudioBuffer<float> out (2, 512);
    f.render (out, 100);
    for (int frames : {101, -1})
    {
        f.chain->rewindMemory (frames);
        EXPECT_EQ (f.chain->getPendingFrames (), 0) << frames;
    }
    // A memory filled to its size can give back all but one frame.
    f.chain->setMemorySize (256);
    f.render (out, 512);
    EXPECT_EQ (f.chain->getMemorizedFrames (), 256);
    f.chain->rewindMemory (256);
    EXPECT_EQ (f.chain->getPendingFrames (), 0);
    f.chain->rewindMemory (255);
    EXPECT_EQ (f.chain->getPendingFrames (), 255);
    f.render (out, 255);
    f.expectPositions (out, 0, 255, 612 - 255);
}

TEST (MemorizingAudioChain, DiscardTellsHowManyMemorizedFramesItDropped)
{
    Fixture f;
    juce::AudioBuffer<float> out (2, 512);
    f.render (out, 100);
    f.chain->rewindMemory (50);
    f.chain->discardMemory (128);
    ASSERT_EQ (f.chain->discarded.size (), 1u);
    EXPECT_EQ (f.chain->discarded[0], 100);
    EXPECT_EQ (f.chain->getMemorizedFrames (), 0);
    EXPECT_EQ (f.chain->getPendingFrames (), 0);
    f.render (out, 128);
    f.expectPositions (out, 0, 128, 100);
    f.chain->discardMemory (64);
    EXPECT_EQ (f.chain->discarded[1], 64);
}

TEST (MemorizingAudioChain, WithoutMemoryItIsAPlainIntonixChain)
{
    Fixture f;
    f.chain->setMemorySize (0);
    juce::AudioBuffer<float> out (2, 512);
    f.render (out, 512);
    f.chain->rewindMemory (128);
    f.render (out, 128);
    f.expectPositions (out, 0, 128, 512);
    f.chain->discardMemory (10);
    EXPECT_EQ (f.chain->discarded.back (), 0);
}

TEST (MemorizingAudioChain, ServingAndRecordingAllocateNothingAndWrapAround)
{
    Fixture f;
    f.chain->setMemorySize (1000); // 1024: blocks of 384 wrap at its end
    juce::AudioBuffer<float> out (2, 512);
    f.render (out, 384); // the first block posts the timeline's change message
    int position = 384;
    AllocationCounter counter;
    for (int b = 0; b < 20; ++b)
    {
        f.render (out, 384);
        position += 384;
        f.chain->rewindMemory (200);
        f.render (out, 384);
        f.expectPositions (out, 0, 200, position - 200);
        f.expectPositions (out, 200, 184, position);
        position += 184;
    }
    EXPECT_EQ (counter.count (), 0u);
}

TEST (MemorizingAudioChain, EveryFrameIsKeptWhateverTheBlockSizeAndOffsetInMemory)
{
    // Odd block sizes and output offsets put both ends of each copy into memory at every
    // alignment, and the writes wrap the 1024-frame memory many times.
    struct Case
    {
        int block, rewind, offset;
    };
    for (const Case c : {Case{1, 1, 0}, Case{3, 2, 1}, Case{5, 5, 3}, Case{37, 30, 2},
                         Case{129, 129, 0}, Case{250, 201, 7}})
    {
        SCOPED_TRACE (testing::Message () << "block " << c.block << " rewind " << c.rewind
                                          << " offset " << c.offset);
        Fixture f;
        f.chain->setMemorySize (1000);
        juce::AudioBuffer<float> out (2, 512);
        f.render (out, c.block, c.offset);
        int position = c.block;
        const int rounds = juce::jmax (10, 3000 / c.block);
        for (int r = 0; r < rounds; ++r)
        {
            f.render (out, c.block, c.offset);
            f.expectPositions (out, c.offset, c.block, position);
            position += c.block;
            f.chain->rewindMemory (c.rewind);
            f.render (out, c.block, c.offset);
            f.expectPositions (out, c.offset, c.rewind, position - c.rewind);
            f.expectPositions (out, c.offset + c.rewind, c.block - c.rewind, position);
            position += c.block - c.rewind;
            if (testing::Test::HasFatalFailure ())
                return;
        }
    }
}

#if defined(__linux__)
namespace
{
// A sanitizer backs its shadow of the rings lazily, on the thread that writes them: its page
// faults are not the rings' own.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool faultsAreTheRingsOwn = false;
#else
constexpr bool faultsAreTheRingsOwn = true;
#endif

long pageFaultsOfThisThread ()
{
    rusage usage{};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}
} // namespace

TEST (MemorizingAudioChain, RecordingAfterPrepareMeetsOnlyMemoryTheSystemHasBacked)
{
    // Blocks that record into a page of the memory never written before make the system back
    // it on the audio thread: with 72 loops crossing into new pages together that costs
    // milliseconds. After prepareToPlay, recording the whole memory must take no page fault.
    // A memory larger than any block this program frees comes fresh from the system.
    Fixture f;
    f.chain->setMemorySize (1 << 18);
    f.chain->prepareToPlay (128, 44100.0);
    juce::AudioBuffer<float> out (2, 128);
    f.render (out, 128); // the first block posts the timeline's change message
    const long before = pageFaultsOfThisThread ();
    for (int recorded = 128; recorded <= f.chain->getMemorySize (); recorded += 128)
        f.render (out, 128);
    if (faultsAreTheRingsOwn)
    {
        EXPECT_EQ (pageFaultsOfThisThread () - before, 0);
    }

    // Preparing again keeps what is memorized: a rewind serves the last block once more.
    const juce::AudioBuffer<float> last (out);
    f.chain->prepareToPlay (128, 44100.0);
    f.chain->rewindMemory (128);
    out.clear ();
    f.render (out, 128);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ (out.getSample (c, i), last.getSample (c, i)) << c << " " << i;
}
#endif
} // namespace audiokit_memorizing_chain_test
