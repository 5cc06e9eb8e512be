// The buffers of prepared samples that have gone are handed out again for new samples.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace sonivo::test;

namespace
{
const float* memoryOf (const juce::AudioBuffer<float>& buffer)
{
    return buffer.getReadPointer (0);
}

/** The first channel of one buffer lies in the memory of the other's: a buffer's channel list
    comes first, and its length depends on the channel count. */
bool sameMemory (const float* a, const float* b)
{
    return std::abs (a - b) <= 16;
}
} // namespace

TEST (SampleBufferRecycler, ABufferComesBackForASampleOfAtMostItsSize)
{
    const struct
    {
        int channels, frames;
        bool reused;
    } cases[] = {
        { 2, 44100, true },  // the same size
        { 2, 30000, true },  // smaller
        { 1, 60000, true },  // fewer channels, the same memory
        { 2, 44101, false }, // larger
        { 2, 10000, false }, // so much smaller that the memory would be wasted
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " x " + juce::String (c.frames));
        SampleBufferRecycler recycler;
        auto given = std::make_unique<juce::AudioBuffer<float>> (2, 44100);
        const float* memory = memoryOf (*given);
        recycler.give (std::move (given));

        auto taken = recycler.take (c.channels, c.frames);
        ASSERT_NE (taken, nullptr);
        EXPECT_EQ (taken->getNumChannels(), c.channels);
        EXPECT_EQ (taken->getNumSamples(), c.frames);
        EXPECT_EQ (sameMemory (memoryOf (*taken), memory), c.reused);
        EXPECT_EQ (recycler.getKeptBytes() == 0, c.reused);
        taken->clear(); // all of it is writable
    }
}

TEST (SampleBufferRecycler, KeepsNoMoreThanItsLimitAndLetsTheOldestGo)
{
    const auto bytesOfOne = [] {
        SampleBufferRecycler probe;
        probe.give (std::make_unique<juce::AudioBuffer<float>> (2, 1000));
        return probe.getKeptBytes();
    }();
    SampleBufferRecycler recycler (2 * bytesOfOne);
    std::vector<const float*> memory;
    for (int i = 0; i < 3; ++i)
    {
        auto buffer = std::make_unique<juce::AudioBuffer<float>> (2, 1000);
        memory.push_back (memoryOf (*buffer));
        recycler.give (std::move (buffer));
    }
    EXPECT_EQ (recycler.getKeptBytes(), 2 * bytesOfOne);
    auto first = recycler.take (2, 1000);
    auto second = recycler.take (2, 1000);
    for (auto* taken : { &first, &second })
        EXPECT_TRUE (sameMemory (memoryOf (**taken), memory[1]) || sameMemory (memoryOf (**taken), memory[2]));
    EXPECT_EQ (recycler.getKeptBytes(), 0u);

    // Larger than the whole limit: never kept.
    recycler.give (std::make_unique<juce::AudioBuffer<float>> (2, 100000));
    EXPECT_EQ (recycler.getKeptBytes(), 0u);
}

TEST (SampleBufferRecycler, APooledSampleGivesItsBuffersToItsPoolWhenItGoes)
{
    PoolFixture fixture;
    auto& pool = *fixture.pool;

    auto forward = std::make_unique<juce::AudioBuffer<float>> (2, 4410);
    auto reversed = std::make_unique<juce::AudioBuffer<float>> (2, 4410);
    forward->clear();
    reversed->clear();
    const float* memory = memoryOf (*forward);
    PreparedSample::Ptr sample (new PreparedSample ("0123456789abcdef0123456789abcdef", &pool,
                                                    std::move (forward), std::move (reversed)));
    EXPECT_EQ (pool.getBufferRecycler().getKeptBytes(), 0u);
    sample = nullptr;
    EXPECT_GT (pool.getBufferRecycler().getKeptBytes(), 0u);

    auto reused = pool.getBufferRecycler().take (2, 4410);
    auto other = pool.getBufferRecycler().take (2, 4410);
    EXPECT_TRUE (sameMemory (memoryOf (*reused), memory) || sameMemory (memoryOf (*other), memory));
}
