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

namespace
{
/** Writes one line for each of count dropped entries, up to 64 lines to a write. An entry is
    dropped only when the ring has its one free cell left, which the line reports as 0. */
void writeOverrunLines (int count)
{
    char line[80];
    const int length = std::snprintf (line, sizeof (line), "overrun in LockFreeParameterFifo, freespace is %d/%d\n",
                                      0, LockFreeParameterFifo::capacity);
    constexpr int linesPerWrite = 64;
    char chunk[sizeof (line) * linesPerWrite];
    for (int i = 0; i < std::min (count, linesPerWrite); ++i)
        std::memcpy (chunk + i * length, line, (size_t) length);
    for (int left = count; left > 0; left -= linesPerWrite)
        std::fwrite (chunk, (size_t) length, (size_t) std::min (left, linesPerWrite), stderr);
}
} // namespace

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

    if (! AudioThreadScope::isRenderingAudio())
    {
        writeOverrunLines (1);
        return;
    }
    // Writers hold the lock and the reader only takes lines off, so the count stops at the
    // limit instead of wrapping past it when no reader ever runs.
    if (owedOverrunLines.load (std::memory_order_relaxed) < std::numeric_limits<int>::max())
        owedOverrunLines.fetch_add (1, std::memory_order_relaxed);
}

void LockFreeParameterFifo::writeOwedOverrunLines (int maxLines)
{
    // Writers only add to the count meanwhile, so taking these lines off leaves it non-negative.
    const int lines = std::min (owedOverrunLines.load (std::memory_order_relaxed), maxLines);
    if (lines <= 0)
        return;
    owedOverrunLines.fetch_sub (lines, std::memory_order_relaxed);
    writeOverrunLines (lines);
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
