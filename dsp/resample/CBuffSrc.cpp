/*
 * Queues multichannel audio in two stages: frames left over from earlier blocks sit in one ring
 * per channel, while the newest block is held only as the caller's channel pointers and a consumed
 * count. Ring frames are older than pending ones, so reading takes the rings first and the block
 * after them. write has compact move the unread rest into the rings before it adopts the next
 * block. init has to run before frames can be written or read, and the ring indices of the
 * channels move in step.
 */
#include "dsp/resample/CBuffSrc.h"

#include "dsp/basics/tvnfTableFills.h"

#include <algorithm>
#include <cstring>

namespace
{
// Copies n frames out of a ring starting at `from`, in two pieces when it wraps.
void copyFromRing (const tvnfRingBuffer& rb, int from, float* dst, int n)
{
    // With size 8, from 6 and n 5, two frames come from the end and three from the start; without
    // a wrap the second copy has length 0.
    const int first = std::min (n, rb.size - from);
    std::memcpy (dst, rb.data + from, sizeof (float) * static_cast<std::size_t> (first));
    std::memcpy (dst + first, rb.data, sizeof (float) * static_cast<std::size_t> (n - first));
}

void copyToRing (tvnfRingBuffer& rb, const float* src, int n)
{
    const int first = std::min (n, rb.size - rb.writeIndex);
    std::memcpy (rb.data + rb.writeIndex, src, sizeof (float) * static_cast<std::size_t> (first));
    std::memcpy (rb.data, src + first, sizeof (float) * static_cast<std::size_t> (n - first));
    // The size is a power of two, so the mask wraps the index: 5 frames written at 6 in a ring of
    // 8 leave writeIndex at 3.
    rb.writeIndex = (rb.writeIndex + n) & rb.mask;
}
} // namespace

CBuffSrc::~CBuffSrc()
{
    release();
}

bool CBuffSrc::init (int channels, int frames, int preroll, bool clear)
{
    if (channels != numChannels || frames != capacity || rings == nullptr)
    {
        release();
        try
        {
            pendingBlock = static_cast<float**> (
                tvnfMalloc (sizeof (float*) * static_cast<std::size_t> (channels), 16));
            std::fill (pendingBlock, pendingBlock + channels, nullptr);
            rings = static_cast<tvnfRingBuffer*> (
                tvnfMalloc (sizeof (tvnfRingBuffer) * static_cast<std::size_t> (channels), 16));
            // Null every data pointer before numChannels is set: from then on a failed allocation
            // makes release walk all the rings, which must not hold uninitialised pointers.
            for (int ch = 0; ch < channels; ++ch)
                rings[ch].data = nullptr;
            numChannels = channels;
            // One more than the capacity, so that a ring holding `capacity` frames is not
            // mistaken for an empty one.
            const int size = tvnfNextPowerOfTwo (frames + 1);
            for (int ch = 0; ch < channels; ++ch)
            {
                rings[ch].data = static_cast<float*> (
                    tvnfMalloc (sizeof (float) * static_cast<std::size_t> (size), 16));
                rings[ch].size = size;
                rings[ch].mask = size - 1;
                rings[ch].lastTransfer = 0;
                std::memset (rings[ch].data, 0, sizeof (float) * static_cast<std::size_t> (size));
            }
            capacity = frames;
            pending = consumed = 0;
        }
        catch (...)
        {
            release();
            throw;
        }
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        tvnfRingBuffer& rb = rings[ch];
        if (clear)
            std::memset (rb.data, 0, sizeof (float) * static_cast<std::size_t> (rb.size));
        rb.readIndex = 0;
        // With readIndex at 0, a preroll of 100 makes 100 frames readable at once; a preroll equal
        // to the ring size would wrap to 0.
        rb.writeIndex = preroll & rb.mask;
    }
    return true;
}

// Channel 0 answers for all channels, because each transfer moves every ring by the same number of
// frames.
int CBuffSrc::ringFrames() const
{
    return rings != nullptr && numChannels > 0 ? tvnfRingBufferCount (rings[0]) : 0;
}

int CBuffSrc::getNumFramesAvailable() const
{
    if (rings == nullptr)
        return 0;
    return ringFrames() + pending - consumed;
}

bool CBuffSrc::compact()
{
    if (pending == 0)
    {
        if (pendingBlock != nullptr)
            std::fill (pendingBlock, pendingBlock + numChannels, nullptr);
        return true;
    }
    if (rings == nullptr)
        return false;
    const int rest = pending - consumed;
    // With capacity 512, 400 ring frames and 200 unread pending ones make 600, so nothing moves
    // and the block stays pending.
    if (ringFrames() + rest > capacity)
        return false;
    for (int ch = 0; ch < numChannels; ++ch)
        copyToRing (rings[ch], pendingBlock[ch] + consumed, rest);
    std::fill (pendingBlock, pendingBlock + numChannels, nullptr);
    pending = consumed = 0;
    return true;
}

bool CBuffSrc::write (float** in, int numFrames)
{
    if (in == nullptr || rings == nullptr)
        return false;
    // Refuse rather than drop the unread rest of the previous block.
    if (! compact())
        return false;
    // Only the pointers are copied, so the caller's pointer array may go away afterwards, but not
    // the samples it points to.
    std::copy (in, in + numChannels, pendingBlock);
    pending = numFrames;
    consumed = 0;
    return true;
}

bool CBuffSrc::peek (float** out, int numFrames)
{
    if (rings == nullptr || numFrames < 0)
        return false;
    // With 100 ring frames and a fresh block of 512, a request for 256 takes r = 100 and p = 156.
    // A shortfall is found before anything is written to out.
    const int r = std::min (ringFrames(), numFrames);
    const int p = std::min (pending - consumed, numFrames - r);
    if (r + p != numFrames)
        return false;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        copyFromRing (rings[ch], rings[ch].readIndex, out[ch], r);
        if (p > 0)
            std::memmove (out[ch] + r, pendingBlock[ch] + consumed,
                          sizeof (float) * static_cast<std::size_t> (p));
    }
    return true;
}

// Uses up ring frames before pending ones and does not check the count itself: read calls it after
// a successful peek and skip clamps to what is available, which keeps consumed from passing
// pending.
void CBuffSrc::advance (int numFrames)
{
    const int r = std::min (ringFrames(), numFrames);
    for (int ch = 0; ch < numChannels; ++ch)
        rings[ch].readIndex = (rings[ch].readIndex + r) & rings[ch].mask;
    consumed += numFrames - r;
}

bool CBuffSrc::read (float** out, int numFrames)
{
    if (! peek (out, numFrames))
        return false;
    advance (numFrames);
    return true;
}

bool CBuffSrc::skip (int numFrames)
{
    if (rings == nullptr)
        return true;
    advance (std::min (numFrames, getNumFramesAvailable()));
    return true;
}

// Empties the rings but leaves consumed alone, so the next read continues in the pending block
// where it stood.
int CBuffSrc::readBuffered (float** out)
{
    const int r = ringFrames();
    if (r == 0)
        return 0;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        copyFromRing (rings[ch], rings[ch].readIndex, out[ch], r);
        rings[ch].readIndex = (rings[ch].readIndex + r) & rings[ch].mask;
    }
    return r;
}

bool CBuffSrc::reset (bool freeStorage)
{
    compact();
    for (int ch = 0; ch < numChannels && rings != nullptr; ++ch)
    {
        rings[ch].readIndex = rings[ch].writeIndex = 0;
        std::memset (rings[ch].data, 0, sizeof (float) * static_cast<std::size_t> (rings[ch].size));
    }
    if (pendingBlock != nullptr)
        std::fill (pendingBlock, pendingBlock + numChannels, nullptr);
    pending = consumed = 0;
    if (freeStorage)
        release();
    return true;
}

// Can run repeatedly, since each pointer is nulled once freed. numChannels is cleared last because
// the loop needs it to find the rings.
void CBuffSrc::release()
{
    if (rings != nullptr)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            tvnfRingBufferDestroy (&rings[ch]);
        tvnfFree (rings);
        rings = nullptr;
    }
    if (pendingBlock != nullptr)
    {
        tvnfFree (pendingBlock);
        pendingBlock = nullptr;
    }
    numChannels = capacity = 0;
    pending = consumed = 0;
}
