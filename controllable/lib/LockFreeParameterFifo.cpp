#include "controllable/lib/LockFreeParameterFifo.h"

#include "controllable/lib/AudioThreadScope.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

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

    if (AudioThreadScope::isRenderingAudio())
    {
        // Saturates rather than wraps: a reader that never runs must not turn the count negative.
        int owed = owedOverrunLines.load (std::memory_order_relaxed);
        while (owed < std::numeric_limits<int>::max()
               && ! owedOverrunLines.compare_exchange_weak (owed, owed + 1, std::memory_order_relaxed))
        {
        }
        return;
    }
    std::fprintf (stderr, "overrun in LockFreeParameterFifo, freespace is %d/%d\n", freeSpace - 1, capacity);
}

void LockFreeParameterFifo::writeOwedOverrunLines (int maxLines)
{
    int owed = owedOverrunLines.load (std::memory_order_relaxed);
    int lines = 0;
    do
        lines = std::min (owed, maxLines);
    while (lines > 0 && ! owedOverrunLines.compare_exchange_weak (owed, owed - lines, std::memory_order_relaxed));
    if (lines <= 0)
        return;

    // A full ring has one free cell, so every counted line reads as the writer's would have.
    char line[80];
    const int length = std::snprintf (line, sizeof (line), "overrun in LockFreeParameterFifo, freespace is %d/%d\n", 0, capacity);
    constexpr int linesPerWrite = 64;
    char chunk[sizeof (line) * linesPerWrite];
    while (lines > 0)
    {
        const int n = std::min (lines, linesPerWrite);
        for (int i = 0; i < n; ++i)
            std::memcpy (chunk + i * length, line, (size_t) length);
        std::fwrite (chunk, 1, (size_t) (n * length), stderr);
        lines -= n;
    }
    std::fflush (stderr);
}

int LockFreeParameterFifo::getNumOwedOverrunLines() const noexcept
{
    return owedOverrunLines.load (std::memory_order_relaxed);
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
