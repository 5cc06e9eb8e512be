#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

class SamplePoolManager;

/** A sample in memory, ready to play: its audio forward and reversed, with a 512-bucket
    min/max overview of each, listed in its pool under its key while it lives.

    Reference counted with its own counter (juce::ReferenceCountedObjectPtr works with it), so
    that the pool can take a reference only while the count is above zero: a sample whose last
    reference is being dropped is never handed out again.

    Lifecycle: built by loading, rendering or a disk-cache read, which registers it in the
    pool; removes its own entry in its destructor and gives its buffers to the pool's
    recycler, so the pool must outlive it.
    Threads: the audio data is written only while the sample is built; afterwards any thread
    may read it. The last reference may be dropped on any thread but the audio thread.
*/
class PreparedSample
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PreparedSample>;

    static constexpr int overviewSize = 512;

    struct MinMax
    {
        float min = 0.0f;
        float max = 0.0f;
    };
    using Overview = std::array<MinMax, overviewSize>;

    /** Takes both buffers, computes the overviews and registers the sample in the pool (none
        for a sample outside any pool). */
    PreparedSample (const juce::String& key, SamplePoolManager* pool, std::unique_ptr<juce::AudioBuffer<float>> forward,
                    std::unique_ptr<juce::AudioBuffer<float>> reversed);
    ~PreparedSample();

    void incReferenceCount() noexcept { count.fetch_add (1, std::memory_order_relaxed); }

    void decReferenceCount() noexcept
    {
        if (decReferenceCountWithoutDeleting())
            delete this;
    }

    /** Drops a reference; true when it was the last (the caller then deletes). */
    bool decReferenceCountWithoutDeleting() noexcept { return count.fetch_sub (1, std::memory_order_acq_rel) == 1; }

    /** Takes a reference unless the count has already reached zero. */
    bool tryIncReferenceCount() noexcept;

    int getReferenceCount() const noexcept { return count.load(); }

    /** Called by every destructor before the buffers are freed, when set: lets tests record
        the thread that frees sample memory. Set it before samples are made. */
    using DestructionObserver = void (*) (const PreparedSample&);
    static std::atomic<DestructionObserver> destructionObserver;

    /** The min/max pairs of a buffer (channel 0, or the union of channels 0 and 1). */
    static Overview computeOverview (const juce::AudioBuffer<float>& buffer);

    const juce::String key;
    const std::unique_ptr<juce::AudioBuffer<float>> forwardBuffer;
    const std::unique_ptr<juce::AudioBuffer<float>> reversedBuffer;
    const Overview forwardOverview;
    const Overview reversedOverview;
    SamplePoolManager* const pool;

private:
    std::atomic<int> count { 0 };

    JUCE_DECLARE_NON_COPYABLE (PreparedSample)
};
