#pragma once

#include <cstdint>

/** A power-of-two float ring. Users read and write the fields directly: frames held =
    (writeIndex - readIndex) & mask; equal indices mean empty, so at most size - 1 frames fit.
    Created by tvnfRingBufferCreate; tvnfRingBufferDestroy frees the data only, and the owner
    then frees the record with tvnfFree.
*/
struct tvnfRingBuffer
{
    int32_t readIndex;
    int32_t writeIndex;
    int32_t lastTransfer; // block writers record the position of their last transfer here
    int32_t size;
    int32_t mask;
    float* data;
};

/** Makes a ring of the smallest power of two >= minSize (minSize >= 1), zeroed, empty.
    Returns 0; throws std::bad_alloc (after freeing what it built) when memory runs out. */
int tvnfRingBufferCreate (tvnfRingBuffer** out, int minSize);
void tvnfRingBufferDestroy (tvnfRingBuffer* rb);

/** Frames held by the ring. */
inline int tvnfRingBufferCount (const tvnfRingBuffer& rb)
{
    return (rb.writeIndex - rb.readIndex) & rb.mask;
}
