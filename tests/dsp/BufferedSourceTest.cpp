/*
 * Pins down how the ring buffer sizes and clears its storage, and then how CBuffSrc accounts for
 * frames. A written block stays pending in the caller's memory; the next write, or compact, moves
 * its unread rest into the rings, and reads take ring frames before pending ones. The inputs are
 * counting samples, so a lost, repeated or reordered frame shows up as a wrong number. init has to
 * come before write, and the caller must leave a block unchanged while part of it is still
 * pending.
 */
#include "dsp/resample/CBuffSrc.h"
#include "dsp/resample/tvnfRingBuffer.h"
#include "tests/dsp/DspTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <numeric>
#include <string>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_buffered_source_test
{
using namespace sonivo::test::dsp;

namespace
{
/** Two channels of counting samples (channel 1 negated), so every frame is recognisable. */
struct Block
{
    // right can take its size from left only because left is declared first, and members are
    // initialised in the order of declaration.
    Block (int frames, float start) : left (static_cast<std::size_t> (frames)), right (left.size())
    {
        std::iota (left.begin(), left.end(), start);
        for (std::size_t i = 0; i < left.size(); ++i)
            right[i] = -left[i];
        ptrs[0] = left.data();
        ptrs[1] = right.data();
    }
    std::vector<float> left, right;
    // These point into this object's own vectors, so a copied Block would still point at the
    // samples of the original.
    float* ptrs[2];
};

struct Output
{
    // Expected left samples count up from 0 or more, so a left frame that still holds -1 was not
    // written.
    explicit Output (int frames) : left (static_cast<std::size_t> (frames), -1.0f), right (left.size(), -1.0f)
    {
        ptrs[0] = left.data();
        ptrs[1] = right.data();
    }
    std::vector<float> left, right;
    float* ptrs[2];
};

// Comparing floats exactly is fine here, as whole numbers this small have exact float values. A
// failed ASSERT leaves this helper only; the calling test goes on.
void expectCounting (const Output& out, int frames, float start)
{
    for (int i = 0; i < frames; ++i)
    {
        ASSERT_EQ (out.left[i], start + i) << i;
        ASSERT_EQ (out.right[i], -(start + i)) << i;
    }
}
} // namespace

TEST (DspRingBuffer, SizesAreRoundedUpToPowersOfTwo)
{
    // Exact powers of two keep their size, and one frame more doubles it: 16384 stays, 16385
    // becomes 32768.
    const std::pair<int, int> cases[] = { { 1, 1 }, { 4, 4 }, { 5, 8 }, { 16384, 16384 }, { 16385, 32768 } };
    for (const auto& [request, size] : cases)
    {
        SCOPED_TRACE (request);
        tvnfRingBuffer* rb = nullptr;
        ASSERT_EQ (tvnfRingBufferCreate (&rb, request), 0);
        ASSERT_NE (rb, nullptr);
        EXPECT_EQ (rb->size, size);
        // With a power of two, size - 1 has all its low bits set, so a masked index wraps: for
        // size 8 the mask is 7, and index 9 becomes 1.
        EXPECT_EQ (rb->mask, size - 1);
        EXPECT_EQ (rb->readIndex, 0);
        EXPECT_EQ (rb->writeIndex, 0);
        // The last slot lies beyond the request when it was rounded up (slot 7 for a request of
        // 5), so this also covers the extra part.
        EXPECT_EQ (rb->data[size - 1], 0.0f);
        // Destroy comes first because it still needs the struct that tvnfFree then releases.
        tvnfRingBufferDestroy (rb);
        tvnfFree (rb);
    }
}

namespace
{
/** A library allocator that hands out blocks full of a non-zero pattern and counts them. */
int dirtyRingAllocations = 0;
void* dirtyRingMalloc (std::size_t bytes, std::size_t)
{
    ++dirtyRingAllocations;
    // malloc may answer a request for 0 bytes with null, which would look like a failure, so at
    // least one byte is asked for.
    void* p = std::malloc (bytes == 0 ? 1 : bytes);
    if (p != nullptr)
        std::memset (p, 0x7f, bytes);
    return p;
}
} // namespace

TEST (DspRingBuffer, ANewRingHoldsOnlyZerosWithOrWithoutAnAllocatorHook)
{
    const int requests[] = { 1, 5, 27648, 65536 };
    for (const bool hooked : { false, true })
    {
        const auto previousHook = tvnfMallocHook;
        if (hooked)
            tvnfMallocHook = dirtyRingMalloc;
        // Only dirtyRingMalloc counts, so the four requests give 8 in the hooked round and 0 in
        // the default one.
        dirtyRingAllocations = 0;
        for (const int request : requests)
        {
            SCOPED_TRACE (std::to_string (request) + (hooked ? " hooked" : " default"));
            tvnfRingBuffer* rb = nullptr;
            ASSERT_EQ (tvnfRingBufferCreate (&rb, request), 0);
            int nonZero = 0;
            for (int i = 0; i < rb->size; ++i)
                nonZero += rb->data[i] != 0.0f ? 1 : 0;
            EXPECT_EQ (nonZero, 0);
            tvnfRingBufferDestroy (rb);
            tvnfFree (rb);
        }
        tvnfMallocHook = previousHook;
        // The ring and its data both come through an installed hook.
        EXPECT_EQ (dirtyRingAllocations, hooked ? 2 * static_cast<int> (std::size (requests)) : 0);
    }
}

TEST (DspBufferedSource, PrerollIsAvailableAsZeros)
{
    CBuffSrc src;
    EXPECT_EQ (src.getNumFramesAvailable(), 0) << "before init";
    // The third argument is the number of preroll frames, which count as available at once.
    ASSERT_TRUE (src.init (2, 100, 10, true));
    EXPECT_EQ (src.getNumFramesAvailable(), 10);
    Output out (10);
    ASSERT_TRUE (src.read (out.ptrs, 10));
    // The output was filled with -1, so zeros here must have been written by read.
    EXPECT_EQ (out.left, std::vector<float> (10, 0.0f));
    EXPECT_EQ (src.getNumFramesAvailable(), 0);
}

TEST (DspBufferedSource, UnreadFramesMoveIntoTheRingsAtTheNextWrite)
{
    CBuffSrc src;
    ASSERT_TRUE (src.init (2, 100, 0, true));
    Block first (64, 0.0f), second (64, 64.0f);
    ASSERT_TRUE (src.write (first.ptrs, 64));
    Output out (20);
    ASSERT_TRUE (src.read (out.ptrs, 20));
    expectCounting (out, 20, 0.0f);

    ASSERT_TRUE (src.write (second.ptrs, 64));
    // 64 - 20 = 44 unread frames went into the rings and 64 are pending. The sum of 108 may exceed
    // the capacity of 100, since only the ring part is bound by it.
    EXPECT_EQ (src.getNumFramesAvailable(), 108);

    // The first block may change now: its rest was copied.
    std::fill (first.left.begin(), first.left.end(), 1e9f);
    Output all (108);
    // A read is all or nothing: one frame too many takes none.
    EXPECT_FALSE (src.read (all.ptrs, 109)) << "more than is available";
    EXPECT_EQ (src.getNumFramesAvailable(), 108);
    ASSERT_TRUE (src.peek (all.ptrs, 108));
    expectCounting (all, 108, 20.0f);
    EXPECT_EQ (src.getNumFramesAvailable(), 108) << "peek consumes nothing";
    // Frames 20 to 27 are dropped, so the following read starts at 28 and gets the last 100.
    ASSERT_TRUE (src.skip (8));
    Output rest (100);
    ASSERT_TRUE (src.read (rest.ptrs, 100));
    expectCounting (rest, 100, 28.0f);
    EXPECT_EQ (src.getNumFramesAvailable(), 0);
}

TEST (DspBufferedSource, ReadBufferedReturnsOnlyRingFrames)
{
    CBuffSrc src;
    ASSERT_TRUE (src.init (2, 100, 0, true));
    Block a (30, 0.0f), b (50, 30.0f);
    ASSERT_TRUE (src.write (a.ptrs, 30));
    // readBuffered takes no frame count, so the output has room for the whole capacity.
    Output out (100);
    // The 30 frames are only pending so far; the next write puts them into the rings.
    EXPECT_EQ (src.readBuffered (out.ptrs), 0);
    ASSERT_TRUE (src.write (b.ptrs, 50));
    EXPECT_EQ (src.readBuffered (out.ptrs), 30);
    expectCounting (out, 30, 0.0f);
    EXPECT_EQ (src.getNumFramesAvailable(), 50);
}

TEST (DspBufferedSource, AWriteThatWouldLoseFramesIsRefusedAndLosesNothing)
{
    CBuffSrc src;
    ASSERT_TRUE (src.init (2, 100, 0, true));
    Block a (80, 0.0f), b (80, 80.0f), c (80, 160.0f);
    ASSERT_TRUE (src.write (a.ptrs, 80));
    ASSERT_TRUE (src.write (b.ptrs, 80)); // a's 80 frames go into the rings
    EXPECT_FALSE (src.write (c.ptrs, 80)) << "80 held + 80 pending exceed the capacity of 100";
    EXPECT_EQ (src.getNumFramesAvailable(), 160);

    Output out (160);
    ASSERT_TRUE (src.read (out.ptrs, 160));
    expectCounting (out, 160, 0.0f);
    // With everything read there is nothing left to move into the rings, so the new block can
    // simply become the pending one.
    ASSERT_TRUE (src.write (c.ptrs, 80)) << "accepted once the frames were read";
    EXPECT_EQ (src.getNumFramesAvailable(), 80);
}

TEST (DspBufferedSource, ACompletelyFullCapacityStillCounts)
{
    CBuffSrc src;
    ASSERT_TRUE (src.init (2, 128, 0, true));
    Block a (128, 0.0f), b (1, 128.0f);
    ASSERT_TRUE (src.write (a.ptrs, 128));
    ASSERT_TRUE (src.compact());
    // In a ring of 128 slots, the masked write position after 128 frames equals the read position,
    // just as in an empty ring.
    EXPECT_EQ (src.getNumFramesAvailable(), 128) << "a full ring is not mistaken for an empty one";
    ASSERT_TRUE (src.write (b.ptrs, 1));
    EXPECT_EQ (src.getNumFramesAvailable(), 129);
    EXPECT_FALSE (src.compact()) << "129 frames exceed the capacity";
    Output out (129);
    ASSERT_TRUE (src.read (out.ptrs, 129));
    expectCounting (out, 129, 0.0f);
}

TEST (DspBufferedSource, ResetEmptiesAndCanFreeTheStorage)
{
    CBuffSrc src;
    ASSERT_TRUE (src.init (2, 100, 5, true));
    Block a (40, 1.0f);
    ASSERT_TRUE (src.write (a.ptrs, 40));
    // Without freeing, only the frames go, the preroll included, and the channels stay set up.
    ASSERT_TRUE (src.reset (false));
    EXPECT_EQ (src.getNumFramesAvailable(), 0);
    EXPECT_EQ (src.getNumChannels(), 2);
    ASSERT_TRUE (src.reset (true));
    EXPECT_EQ (src.getNumChannels(), 0);
    EXPECT_EQ (src.getNumFramesAvailable(), 0);
    EXPECT_FALSE (src.write (a.ptrs, 40)) << "storage is gone until init";
    ASSERT_TRUE (src.init (2, 100, 0, false));
    ASSERT_TRUE (src.write (a.ptrs, 40));
    EXPECT_EQ (src.getNumFramesAvailable(), 40);
}

TEST (DspBufferedSource, StreamingAllocatesNothing)
{
    CBuffSrc src;
    ASSERT_TRUE (src.init (2, 1024, 0, true));
    Block block (256, 0.0f);
    Output out (200);
    // Created after the setup, so that the allocations of init and of the test vectors are not
    // counted.
    RealtimeAllocationCounter counter;
    for (int i = 0; i < 50; ++i)
    {
        ASSERT_TRUE (src.write (block.ptrs, 256));
        // Reads until fewer than 200 frames are left, so at most 199 have to move into the rings
        // at the next write, well within 1024.
        while (src.read (out.ptrs, 200))
        {
        }
        src.peek (out.ptrs, 10);
        src.skip (1);
    }
    EXPECT_EQ (counter.count(), 0u);
}
} // namespace dsp_buffered_source_test
