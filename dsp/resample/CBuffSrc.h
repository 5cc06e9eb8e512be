#pragma once

#include "dsp/basics/tvnfMemory.h"
#include "dsp/resample/tvnfRingBuffer.h"

#include <cstdint>

/** A multichannel FIFO in front of engines and processors.

    write keeps pointers to the caller's block without copying it; read and peek hand out any
    number of frames, first from the rings and then straight from that block. Only the unread
    rest of a block is copied into the rings, at the next write (or compact/reset).
    The caller's buffers must stay valid and unchanged until the next write, compact, reset
    or release.

    Lifecycle: constructed empty -> init (allocates rings that hold `capacity` frames) ->
    write/read/peek/skip (allocation-free) -> reset(false) empties it, reset(true) or release
    frees it -> init again. One thread at a time.
*/
class CBuffSrc : public CtvnfHeapObject
{
public:
    CBuffSrc() = default;
    virtual ~CBuffSrc();
    CBuffSrc (const CBuffSrc&) = delete;
    CBuffSrc& operator= (const CBuffSrc&) = delete;

    /** Allocates when the sizes change, then starts holding `preroll` frames (zeros when
        clear, the old ring contents otherwise). Throws std::bad_alloc when memory runs out. */
    bool init (int numChannels, int capacity, int preroll, bool clear);

    /** Takes a new block. Returns false and changes nothing when `in` is null or when the
        unread rest of the previous block does not fit the capacity (nothing is lost: the
        previous block stays pending and must be read first). */
    bool write (float** in, int numFrames);

    /** Moves the unread rest of the pending block into the rings; false (nothing changed)
        when the frames held would exceed the capacity. */
    bool compact();

    /** All or nothing: false and no change when fewer than numFrames frames are available. */
    bool read (float** out, int numFrames);
    bool peek (float** out, int numFrames);
    /** Consumes numFrames without copying; numFrames must not exceed what is available. */
    bool skip (int numFrames);

    /** Reads exactly the frames held in the rings (not the pending block); returns them. */
    int readBuffered (float** out);

    int getNumFramesAvailable() const;
    int getNumChannels() const { return numChannels; }

    bool reset (bool freeStorage);
    void release();

private:
    int ringFrames() const;
    void advance (int numFrames);

    int32_t numChannels = 0;
    int32_t capacity = 0;
    int32_t consumed = 0;
    int32_t pending = 0;
    float** pendingBlock = nullptr;
    tvnfRingBuffer* rings = nullptr;
};
