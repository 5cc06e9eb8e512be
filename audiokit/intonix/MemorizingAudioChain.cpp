/*
 * Answers audio blocks from two rings of recently rendered frames while some are pending, and
 * renders the remainder through the base chain. Newly rendered frames are copied in at writeIndex
 * and readIndex is set level with it, so nothing is pending until a rewind moves readIndex back.
 * Both rings always move by the same amounts, which is why memory[0] can answer for the pair. Null
 * rings and a memorySize of 0 stand for having no memory.
 */
#include "audiokit/intonix/MemorizingAudioChain.h"

#include "dsp/basics/tvnfMemory.h"

namespace tvnControllableAudio
{
MemorizingAudioChain::MemorizingAudioChain (tvnControllableLib::ForwardingStrategy* strategy,
                                            int memoryFrames)
    : IntonixAudioChain (strategy)
{
    memorizedFrames = 0;
    setMemorySize (memoryFrames);
}

MemorizingAudioChain::~MemorizingAudioChain ()
{
    setMemorySize (0);
}

void MemorizingAudioChain::destroyRings ()
{
    for (auto*& ring : memory)
    {
        if (ring != nullptr)
        {
            tvnfRingBufferDestroy (ring);
            tvnfFree (ring);
            ring = nullptr;
        }
    }
}

void MemorizingAudioChain::setMemorySize (int frames)
{
    destroyRings ();
    if (frames < 1)
    {
        memorySize = 0;
        return;
    }
    for (auto*& ring : memory)
        tvnfRingBufferCreate (&ring, frames);
    // Read back from the ring instead of taken from frames: a request for 1000 gives a ring of
    // 1024, and the index masks only work with the real size.
    memorySize = memory[0]->size;
}

void MemorizingAudioChain::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    IntonixAudioChain::prepareToPlay (samplesPerBlockExpected, sampleRate);
    touchRings ();
}

void MemorizingAudioChain::touchRings () noexcept
{
    // The rings come zeroed from the system, which backs a page only at its first write: left
    // so, the blocks that record into a fresh page would each take that cost on the audio
    // thread, for all loops at once. Rewriting one value per page backs them all here.
    constexpr int floatsPerPage = 4096 / (int) sizeof (float);
    for (auto* ring : memory)
    {
        if (ring == nullptr)
            continue;
        // volatile keeps the compiler from dropping a store of the value just read.
        volatile float* data = ring->data;
        for (int i = 0; i < ring->size; i += floatsPerPage)
            data[i] = data[i];
        // The data need not start on a page boundary, so steps of 1024 floats can miss the last
        // page.
        data[ring->size - 1] = data[ring->size - 1];
    }
}

// Equal indices mean nothing is pending, so the result is at most memorySize - 1. The mask takes
// care of a wrap: size 1024, write index 10 and read index 1000 give 1034 - 1000 = 34.
int MemorizingAudioChain::getPendingFrames () const noexcept
{
    if (memory[0] == nullptr)
        return 0;
    return (memorySize + memory[0]->writeIndex - memory[0]->readIndex) & (memorySize - 1);
}

void MemorizingAudioChain::prefetchMemory (int frames) const noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    if (memory[0] == nullptr || frames <= 0)
        return;
    constexpr int floatsPerLine = 64 / (int) sizeof (float);
    const int count = juce::jmin (frames, memorySize);
    for (const auto* ring : memory)
    {
        // Up to the ring's end: the frames after a wrap are rare enough to take as they come.
        const int end = juce::jmin (ring->writeIndex + count, ring->size);
        for (int i = ring->writeIndex; i < end; i += floatsPerLine)
            __builtin_prefetch (ring->data + i, 1, 3);
        // The loop may start in the middle of a cache line and step over the last one: with
        // line-aligned data, frames 10 to 19 need two lines but get a single step.
        __builtin_prefetch (ring->data + end - 1, 1, 3);
    }
#else
    juce::ignoreUnused (frames);
#endif
}

void MemorizingAudioChain::rewindMemory (int frames)
{
    // A rewind by the full memorySize would land readIndex on its old place and look like no
    // rewind at all.
    if (memory[0] == nullptr || frames < 0 || frames > memorizedFrames || frames >= memorySize)
        return;
    // The mask also wraps a negative index: with a size of 1024, 10 - 34 = -24 becomes 1000.
    for (auto* ring : memory)
        ring->readIndex = (ring->readIndex - frames) & ring->mask;
}

void MemorizingAudioChain::discardMemory (int frames)
{
    if (memory[0] != nullptr)
        for (auto* ring : memory)
            ring->readIndex = ring->writeIndex;
    // Everything is forgotten whatever frames says; it only caps the number reported. With 300
    // memorized, a request for 200 reports 200.
    const int dropped = juce::jmin (frames, memorizedFrames);
    memorizedFrames = 0;
    memoryDiscarded (dropped);
}

void MemorizingAudioChain::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (memorySize == 0 || info.buffer->getNumChannels () < 1)
    {
        IntonixAudioChain::getNextAudioBlock (info);
        return;
    }

    auto& out = *info.buffer;
    // With 300 frames pending and memorized, a block of 512 takes 300 from memory and renders 212.
    const int served = juce::jmin (getPendingFrames (), memorizedFrames, info.numSamples);
    if (served >= 1)
    {
        for (int c = 0; c < 2; ++c)
        {
            auto& ring = *memory[c];
            const int first = juce::jmin (served, ring.size - ring.readIndex);
            if (c < out.getNumChannels ())
            {
                out.copyFrom (c, info.startSample, ring.data + ring.readIndex, first);
                if (served > first)
                    out.copyFrom (c, info.startSample + first, ring.data, served - first);
            }
            // Moved on even when the output lacks this channel, so that the two rings stay
            // aligned.
            ring.readIndex = (ring.readIndex + served) & ring.mask;
        }
    }

    juce::AudioSourceChannelInfo rest (info);
    rest.startSample += served;
    rest.numSamples -= served;
    if (rest.numSamples <= 0)
        return; // what was not served stays pending

    // Only the remainder is rendered and recorded; the served frames are still in the rings.
    IntonixAudioChain::getNextAudioBlock (rest);
    record (out, rest.startSample, rest.numSamples);
    memorizedFrames = juce::jmin (memorySize, memorizedFrames + rest.numSamples);
}

void MemorizingAudioChain::record (const juce::AudioBuffer<float>& source, int start, int frames)
{
    // Only the last memorySize frames of a longer block can be kept.
    const int skipped = juce::jmax (0, frames - memorySize);
    // With a memory of 1024, a block of 1500 skips its first 476 frames. What is left fits the
    // ring, so the copies below wrap at most once.
    start += skipped;
    frames -= skipped;
    for (int c = 0; c < 2; ++c)
    {
        auto& ring = *memory[c];
        // A mono output is memorized on both channels.
        const float* from =
            source.getReadPointer (juce::jmin (c, source.getNumChannels () - 1), start);
        const int first = juce::jmin (frames, ring.size - ring.writeIndex);
        std::copy (from, from + first, ring.data + ring.writeIndex);
        std::copy (from + first, from + frames, ring.data);
        ring.writeIndex = (ring.writeIndex + frames) & ring.mask;
        ring.readIndex = ring.writeIndex;
    }
}
} // namespace tvnControllableAudio
