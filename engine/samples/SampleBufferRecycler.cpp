/*
 * Buffers enter through give, which frees the oldest kept ones to stay within the byte limit, and
 * leave through take, which picks the smallest kept one that suits or allocates. Both change the
 * list and its running byte total under one lock. The total is built from the sizes recorded at
 * give, so what take or an eviction subtracts is exactly what give added.
 */
#include "engine/samples/SampleBufferRecycler.h"

#include "audiokit/core/MemoryAudioSource.h"

SampleBufferRecycler::SampleBufferRecycler (size_t limitBytes) : limit (limitBytes)
{
}

SampleBufferRecycler::~SampleBufferRecycler() = default;

size_t SampleBufferRecycler::bytesOf (int channels, int frames) noexcept
{
    // What juce::AudioBuffer's constructor allocates for that size; a buffer resized since
    // holds at least that much.
    const auto c = (size_t) juce::jmax (0, channels);
    // One row pointer per channel and a closing null: with 8-byte pointers, 2 channels of 1001
    // frames count 8008 + 24 + 32 = 8064 bytes.
    const auto pointers = (c + 1) * sizeof (float*);
    return c * (size_t) juce::jmax (0, frames) * sizeof (float) + pointers + 32;
}

size_t SampleBufferRecycler::bytesNeededFor (int channels, int frames) noexcept
{
    // What setSize needs to keep the buffer's memory: its rows padded to four frames and its
    // channel list to 16 bytes.
    const auto c = (size_t) juce::jmax (0, channels);
    // Rounding up to four: 1001 frames become 1004, so two channels need 8032 + 32 + 32 = 8096
    // bytes with 8-byte pointers.
    const auto perChannel = ((size_t) juce::jmax (0, frames) + 3) & ~(size_t) 3;
    const auto pointers = ((c + 1) * sizeof (float*) + 15) & ~(size_t) 15;
    return c * perChannel * sizeof (float) + pointers + 32;
}

SampleBufferRecycler::Buffer SampleBufferRecycler::take (int channels, int frames)
{
    const auto needed = bytesNeededFor (channels, frames);
    Buffer found;
    {
        const juce::ScopedLock guard (lock);
        int best = -1;
        size_t bestBytes = 0;
        for (int i = 0; i < (int) kept.size(); ++i)
        {
            const auto& k = kept[(size_t) i];
            const auto bytes = bytesOf (k.channels, k.capacity);
            // Tested apart because bytesOf leaves out the padding: a kept buffer of 2 x 1001
            // counts 8064 bytes against 8096 needed, and would be refused for its own size.
            const bool sameSize = k.channels == channels && k.capacity == frames;
            // Not more than twice as large: a big buffer would keep its memory for a small sample.
            if ((sameSize || (bytes >= needed && bytes <= 2 * needed)) && (best < 0 || bytes < bestBytes))
            {
                best = i;
                bestBytes = bytes;
            }
        }
        if (best >= 0)
        {
            found = std::move (kept[(size_t) best].buffer);
            kept.erase (kept.begin() + best);
            keptBytes -= bestBytes;
        }
    }
    if (found == nullptr)
        return std::make_unique<juce::AudioBuffer<float>> (channels, frames);
    // The flags neither copy nor clear the old audio, and keep the memory already allocated when
    // it is large enough.
    found->setSize (channels, frames, false, false, true);
    return found;
}

SampleBufferRecycler::Buffer SampleBufferRecycler::take (SampleBufferRecycler* recycler, int channels, int frames)
{
    return recycler != nullptr ? recycler->take (channels, frames)
                               : std::make_unique<juce::AudioBuffer<float>> (channels, frames);
}

SampleBufferRecycler::Buffer SampleBufferRecycler::takeReversedCopy (SampleBufferRecycler* recycler,
                                                                     const juce::AudioBuffer<float>& source)
{
    auto reversed = take (recycler, source.getNumChannels(), source.getNumSamples());
    tvnControllableAudio::MemoryAudioSource::reverseInto (source, *reversed);
    return reversed;
}

void SampleBufferRecycler::give (Buffer buffer)
{
    if (buffer == nullptr)
        return;
    const int channels = buffer->getNumChannels();
    const int frames = buffer->getNumSamples();
    const auto bytes = bytesOf (channels, frames);
    std::vector<Buffer> freed; // outside the lock
    {
        const juce::ScopedLock guard (lock);
        // Tested before the loop, which would otherwise empty the whole list for a buffer that can
        // never fit.
        if (bytes > limit)
            return; // freed by the caller's pointer going out of scope
        // With a limit of 100, kept sizes 60 and 30 and a new 20, the sum of 110 is too much: the
        // 60 goes and 50 remain.
        while (keptBytes + bytes > limit && ! kept.empty())
        {
            keptBytes -= bytesOf (kept.front().channels, kept.front().capacity);
            freed.push_back (std::move (kept.front().buffer));
            kept.erase (kept.begin());
        }
        kept.push_back ({ std::move (buffer), channels, frames });
        keptBytes += bytes;
    }
}

size_t SampleBufferRecycler::getKeptBytes() const
{
    const juce::ScopedLock guard (lock);
    return keptBytes;
}
