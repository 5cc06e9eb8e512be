/*
 * Allocates and frees a float ring whose record and sample data are separate blocks, so a failed
 * data allocation must give back the record before rethrowing.
 */
#include "dsp/resample/tvnfRingBuffer.h"

#include "dsp/basics/tvnfMemory.h"
#include "dsp/basics/tvnfTableFills.h"


int tvnfRingBufferCreate (tvnfRingBuffer** out, int minSize)
{
    *out = nullptr;
    auto* rb = static_cast<tvnfRingBuffer*> (tvnfMalloc (sizeof (tvnfRingBuffer), 16));
    const int size = tvnfNextPowerOfTwo (minSize);
    try
    {
        rb->data = static_cast<float*> (tvnfMallocZeroed (sizeof (float) * static_cast<std::size_t> (size), 16));
    }
    catch (...)
    {
        tvnfFree (rb);
        throw;
    }
    rb->readIndex = 0;
    rb->writeIndex = 0;
    rb->lastTransfer = 0;
    rb->size = size;
    // Works as a wrap only for powers of two: with size 8, index 9 & 7 is 1.
    rb->mask = size - 1;
    *out = rb;
    return 0;
}

void tvnfRingBufferDestroy (tvnfRingBuffer* rb)
{
    if (rb != nullptr && rb->data != nullptr)
    {
        tvnfFree (rb->data);
        rb->data = nullptr;
    }
}
