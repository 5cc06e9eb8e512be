/*
 * Builds a sample from its two buffers, summarises each for display, and keeps it listed in its
 * pool until destruction, when the buffers go back for reuse. The pool may be null, in which case
 * listing and recycling are both skipped.
 */
#include "engine/samples/PreparedSample.h"

#include "engine/samples/SamplePoolManager.h"

#include <cmath>

// The overviews read the members, not the moved-from arguments, so the buffers must stay declared
// before them in the class. Neither buffer may be null.
PreparedSample::PreparedSample (const juce::String& k, SamplePoolManager* owner, std::unique_ptr<juce::AudioBuffer<float>> forward,
                                std::unique_ptr<juce::AudioBuffer<float>> reversed)
    : key (k),
      forwardBuffer (std::move (forward)),
      reversedBuffer (std::move (reversed)),
      forwardOverview (computeOverview (*forwardBuffer)),
      reversedOverview (computeOverview (*reversedBuffer)),
      pool (owner)
{
    // Comes last, when every member is set, because the pool can share the sample from here on.
    if (pool != nullptr)
        pool->registerSample (*this);
}

std::atomic<PreparedSample::DestructionObserver> PreparedSample::destructionObserver { nullptr };

PreparedSample::~PreparedSample()
{
    if (auto observer = destructionObserver.load())
        observer (*this);
    if (pool != nullptr)
    {
        // Must precede the recycling, so that the pool no longer lists a sample whose buffers have
        // been given away.
        pool->unregisterSample (*this);
        // The buffers' memory serves the pool's next samples. Moving a const member is allowed
        // here: an object's constness ends when its destructor starts.
        auto& recycler = pool->getBufferRecycler();
        recycler.give (std::move (const_cast<std::unique_ptr<juce::AudioBuffer<float>>&> (forwardBuffer)));
        recycler.give (std::move (const_cast<std::unique_ptr<juce::AudioBuffer<float>>&> (reversedBuffer)));
    }
}

bool PreparedSample::tryIncReferenceCount() noexcept
{
    int current = count.load (std::memory_order_relaxed);
    // A failed exchange reloads current, so a count that has meanwhile dropped to zero ends the
    // loop.
    while (current > 0)
        if (count.compare_exchange_weak (current, current + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return true;
    return false;
}

PreparedSample::Overview PreparedSample::computeOverview (const juce::AudioBuffer<float>& buffer)
{
    Overview overview {};
    const int frames = buffer.getNumSamples();
    if (buffer.hasBeenCleared() || buffer.getNumChannels() == 0 || frames <= 0)
        return overview;

    // Bucket bounds in single precision, rounded half to even, as the pad view expects.
    const float step = (float) frames / (float) overviewSize;
    // For 1000 frames the step is 1.953125 and the length 2: bucket 1 starts at frame 2, bucket
    // 511 at 998.
    const int length = (int) std::nearbyint (step);
    const int channels = juce::jmin (2, buffer.getNumChannels());
    for (int i = 0; i < overviewSize; ++i)
    {
        const int start = (int) std::nearbyint ((float) i * step);
        const int bucketCount = juce::jmin (length, frames - start);
        if (bucketCount <= 0)
            continue;
        auto range = buffer.findMinMax (0, start, bucketCount);
        if (channels > 1)
            range = range.getUnionWith (buffer.findMinMax (1, start, bucketCount));
        overview[(size_t) i] = { range.getStart(), range.getEnd() };
    }
    return overview;
}
