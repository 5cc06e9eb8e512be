#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

/** Keeps the audio buffers of prepared samples that have gone, up to a byte limit, and hands
    them out again for new samples of at most their size. Memory a process writes for the
    first time costs a page fault per page (a few milliseconds per second of stereo audio on
    a virtual machine); the preparation of a new tempo loads, renders and drops two samples
    per loop, so a recycled buffer saves most of that. The audio a buffer held before is not
    cleared: every taker overwrites what it uses.

    It is not a general allocator: buffers leave only through take and come back only
    through give, and memory over the limit is freed.

    Lifecycle: owned by the sample pool; frees what it keeps when destroyed.
    Threads: any thread but the audio thread (it takes a lock and may free memory).
*/
class SampleBufferRecycler
{
public:
    using Buffer = std::unique_ptr<juce::AudioBuffer<float>>;

    static constexpr size_t defaultLimitBytes = 48u << 20;

    explicit SampleBufferRecycler (size_t limitBytes = defaultLimitBytes);
    ~SampleBufferRecycler();

    /** A buffer of channels x frames: the smallest kept one that holds it (its audio is
        whatever it held), or a new one. Throws std::bad_alloc like the buffer's constructor. */
    Buffer take (int channels, int frames);

    /** take on the recycler when there is one, else a new buffer. */
    static Buffer take (SampleBufferRecycler* recycler, int channels, int frames);
    static Buffer takeReversedCopy (SampleBufferRecycler* recycler, const juce::AudioBuffer<float>& source);

    /** Keeps the buffer for a later take, or frees it (and the oldest kept ones) when the
        limit would be passed. */
    void give (Buffer buffer);

    size_t getKeptBytes() const;

private:
    struct Kept
    {
        Buffer buffer;
        int channels = 0;
        int capacity = 0; // frames it had when given back
    };

    static size_t bytesOf (int channels, int frames) noexcept;
    static size_t bytesNeededFor (int channels, int frames) noexcept;

    const size_t limit;
    juce::CriticalSection lock;
    std::vector<Kept> kept; // oldest first
    size_t keptBytes = 0;

    JUCE_DECLARE_NON_COPYABLE (SampleBufferRecycler)
};
