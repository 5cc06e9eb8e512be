/*
 * Copies blocks out of a swappable memory buffer, starting at a read position kept in a
 * parameter's atomic storage. Rendering and setBuffer share one lock, so a block sees a single
 * buffer from start to end. Each rendered block stores the position it reached, which the next
 * block, saveState and the position getter read back. It also notes where reading stopped, for
 * prefetchNextFrames to use.
 */
#include "audiokit/core/MemoryAudioSource.h"

namespace tvnControllableAudio
{
namespace
{
/** Clears a region of the output unless it is marked clear already (AudioBuffer::clear
    marks the whole buffer clear when the region is all of it). */
void clearRegion (juce::AudioBuffer<float>& out, int start, int count)
{
    if (count > 0 && ! out.hasBeenCleared())
        out.clear (start, count);
}
} // namespace

MemoryAudioSource::MemoryAudioSource()
    : nextReadPosition ("nextReadPosition"), totalLength ("totalLength"), sourceLooping ("sourceLooping")
{
    nextReadPosition.defaultValue.set (0);
    nextReadPosition.minimum.set (0);
    // Ties the upper limit to the length parameter instead of fixing a number, so it follows the
    // buffer in use.
    nextReadPosition.maximum.assign (totalLength.value);
    totalLength.defaultValue.set (0);
    sourceLooping.defaultValue.set (true);
    addParameter (nextReadPosition.def, true);
    addParameter (totalLength.def, true);
    addParameter (sourceLooping.def, true);
}

MemoryAudioSource::~MemoryAudioSource()
{
    // The maximum of "nextReadPosition" listens to "totalLength" without keeping it alive, and
    // the base releases parameters in reverse order of registration: let the follower go first.
    parameters.removeObject (nextReadPosition.def);
}

void MemoryAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    {
        const juce::ScopedLock sl (lock);
        auto& out = *info.buffer;
        const int n = buffer != nullptr ? buffer->getNumSamples() : 0;
        const int sourceChannels = buffer != nullptr ? buffer->getNumChannels() : 0;

        if (n <= 0 || sourceChannels <= 0)
        {
            // Nothing to play (also an empty buffer, which would never advance a loop).
            clearRegion (out, info.startSample, info.numSamples);
        }
        else
        {
            auto& stored = *nextReadPosition.direct;
            const bool looping = sourceLooping.direct->load (std::memory_order_relaxed);
            int position = stored.load (std::memory_order_relaxed);
            int remaining = info.numSamples;
            int at = info.startSample;

            // With position -100 and 512 samples to fill, 100 are silent and 412 are left to be
            // read from position 0. The negation is done in 64 bits because the lowest int has no
            // positive counterpart.
            if (! looping && position < 0 && remaining > 0)
            {
                // Before the buffer's start: silence until position 0.
                const int silent = (int) juce::jmin ((juce::int64) remaining, -(juce::int64) position);
                clearRegion (out, at, silent);
                position += silent;
                remaining -= silent;
                at += silent;
            }

            while (remaining > 0)
            {
                // With n = 1000, position -300 becomes 700 and 1000 becomes 0. The result is
                // always below n, so count is at least 1 and the loop moves forward on every pass.
                if (looping)
                    position = ((position % n) + n) % n; // a true modulo, also below 0
                // Without looping, a position at or past the end gives a count of 0 and the whole
                // rest of the block is cleared below.
                const int count = juce::jmin (remaining, juce::jmax (n - position, 0));
                // Source channels repeat across the outputs: two of them feed four outputs as 0,
                // 1, 0, 1.
                if (count > 0)
                    for (int c = 0; c < out.getNumChannels(); ++c)
                        out.copyFrom (c, at, *buffer, c % sourceChannels, position, count);
                position += count;
                remaining -= count;
                at += count;
                // One copy is enough when playing once. With n = 1000, position 900 and a block of
                // 256, 100 samples are copied, 156 are cleared and the position ends at 1156.
                if (! looping)
                {
                    clearRegion (out, at, remaining);
                    position += remaining;
                    break;
                }
            }
            // A looping position may be stored as exactly n; the next block wraps it. The hint
            // below needs the wrapped value now, to point at the frames that will really be read.
            stored.store (position, std::memory_order_relaxed);
            const int next = looping ? ((position % n) + n) % n : position;
            const bool inside = next >= 0 && next < n;
            for (int c = 0; c < 2; ++c)
                nextFrames[c] = inside ? buffer->getReadPointer (c % sourceChannels, next) : nullptr;
            // Counts only up to the buffer's end, so a prefetch does not follow a loop back to its
            // start.
            nextFramesAvailable = inside ? n - next : 0;
        }
    }
    // The storage was written directly: announce it (outside the lock).
    nextReadPosition.def->notifyListeners (false);
}

void MemoryAudioSource::prefetchNextFrames (int frames) const noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    // One prefetch per 64 bytes, which is 16 floats.
    constexpr int floatsPerLine = 64 / (int) sizeof (float);
    const int count = juce::jmin (frames, nextFramesAvailable);
    for (const float* data : nextFrames)
    {
        if (data == nullptr || count <= 0)
            continue;
        for (int i = 0; i < count; i += floatsPerLine)
            __builtin_prefetch (data + i, 0, 3);
        // The data need not start on a line boundary, so the stepped requests can miss the last
        // line. With 20 frames starting 15 floats into a line, the steps touch two lines and frame
        // 19 lies on a third.
        __builtin_prefetch (data + count - 1, 0, 3);
    }
#else
    juce::ignoreUnused (frames);
#endif
}

void MemoryAudioSource::setNextReadPosition (juce::int64 position)
{
    // Storage is an int, so a position has to fit that range to survive the cast.
    nextReadPosition.direct->store ((int) position, std::memory_order_relaxed);
}

juce::int64 MemoryAudioSource::getNextReadPosition() const
{
    return nextReadPosition.direct->load (std::memory_order_relaxed);
}

juce::int64 MemoryAudioSource::getTotalLength() const
{
    return totalLength.direct->load (std::memory_order_relaxed);
}

bool MemoryAudioSource::isLooping() const
{
    return sourceLooping.direct->load (std::memory_order_relaxed);
}

// There is one slot: a second save before a restore replaces the first position.
void MemoryAudioSource::saveState()
{
    savedPosition = nextReadPosition.direct->load (std::memory_order_relaxed);
}

void MemoryAudioSource::restoreState()
{
    nextReadPosition.direct->store (savedPosition, std::memory_order_relaxed);
}

void MemoryAudioSource::setBuffer (juce::AudioBuffer<float>* newBuffer, bool deletePrevious)
{
    // The audio thread renders under the lock: only the swap happens there. Freeing a large
    // buffer (which returns its pages to the system) and the listeners' calls come after.
    const int length = newBuffer != nullptr ? newBuffer->getNumSamples() : 0;
    juce::AudioBuffer<float>* previous = nullptr;
    int previousLength = 0, previousPosition = 0;
    {
        const juce::ScopedLock sl (lock);
        previous = buffer;
        buffer = newBuffer;
        // exchange hands back the old values, so that after the lock only a length or position
        // that really changed is announced.
        previousLength = totalLength.direct->exchange (length);
        previousPosition = nextReadPosition.direct->exchange (0);
    }
    // Setting the same buffer again must not free it, since it is still the one being played.
    if (deletePrevious && previous != newBuffer)
        delete previous;
    if (previousLength != length)
        totalLength.def->notifyListeners (false);
    if (previousPosition != 0)
        nextReadPosition.def->notifyListeners (false);
}

juce::AudioBuffer<float>* MemoryAudioSource::createReversedBuffer (const juce::AudioBuffer<float>& source)
{
    auto* reversed = new juce::AudioBuffer<float> (source.getNumChannels(), source.getNumSamples());
    reverseInto (source, *reversed);
    return reversed;
}

// Source and destination must be separate buffers. Done in place, 1 2 3 4 would become 4 3 3 4,
// because the second half reads samples already overwritten.
void MemoryAudioSource::reverseInto (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination)
{
    jassert (destination.getNumChannels() == source.getNumChannels()
             && destination.getNumSamples() == source.getNumSamples());
    const int n = source.getNumSamples();
    for (int c = 0; c < source.getNumChannels(); ++c)
    {
        const float* in = source.getReadPointer (c);
        float* out = destination.getWritePointer (c);
        for (int i = 0; i < n; ++i)
            out[i] = in[n - 1 - i];
    }
}
} // namespace tvnControllableAudio
