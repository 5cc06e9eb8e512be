#include "controllable/lib/LockFreeParameterFifo.h"

#include <cstdio>

namespace tvnControllableLib
{
static_assert ((LockFreeParameterFifo::capacity & (LockFreeParameterFifo::capacity - 1)) == 0,
               "the ring wraps by masking");

LockFreeParameterFifo::LockFreeParameterFifo() : cells (new std::atomic<Parameter*>[capacity])
{
    for (int i = 0; i < capacity; ++i)
        cells[i].store (nullptr, std::memory_order_relaxed);
}

void LockFreeParameterFifo::push (Parameter* parameter)
{
    const juce::ScopedLock sl (writerLock);
    const int write = writeIndex.load (std::memory_order_relaxed);
    int freeSpace = readIndex.load (std::memory_order_acquire) - write;
    if (freeSpace <= 0)
        freeSpace += capacity;

    if (freeSpace >= 2)
    {
        cells[write].store (parameter, std::memory_order_relaxed);
        writeIndex.store ((write + 1) & mask, std::memory_order_release);
        return;
    }

    std::fprintf (stderr, "overrun in LockFreeParameterFifo, freespace is %d/%d\n", freeSpace - 1, capacity);
}

bool LockFreeParameterFifo::pop (Parameter*& parameter)
{
    const int read = readIndex.load (std::memory_order_relaxed);
    if (read == writeIndex.load (std::memory_order_acquire))
        return false;
    parameter = cells[read].load (std::memory_order_relaxed);
    readIndex.store ((read + 1) & mask, std::memory_order_release);
    return true;
}

void LockFreeParameterFifo::forget (Parameter* parameter)
{
    const juce::ScopedLock sl (writerLock);
    const int write = writeIndex.load (std::memory_order_relaxed);
    for (int i = readIndex.load (std::memory_order_acquire); i != write; i = (i + 1) & mask)
    {
        Parameter* expected = parameter;
        cells[i].compare_exchange_strong (expected, nullptr, std::memory_order_relaxed);
    }
}

void LockFreeParameterFifo::reset()
{
    const juce::ScopedLock sl (writerLock);
    for (int i = 0; i < capacity; ++i)
        cells[i].store (nullptr, std::memory_order_relaxed);
}

int LockFreeParameterFifo::getNumQueued() const noexcept
{
    return (writeIndex.load (std::memory_order_acquire) - readIndex.load (std::memory_order_acquire)) & mask;
}
} // namespace tvnControllableLib
