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

LockFreeParameterFifo::LockFreeParameterFifo() : cells (new Cell[capacity])
{
    for (std::size_t i = 0; i < (std::size_t) capacity; ++i)
        cells[i].sequence.store (i, std::memory_order_relaxed);
}

void LockFreeParameterFifo::push (Parameter* parameter)
{
    std::size_t position = writePosition.load (std::memory_order_relaxed);
    for (;;)
    {
        // One cell stays unclaimed, as the queue has always held at most capacity - 1 entries.
        // Signed: a stale position may lie behind the reader, which is not a full ring.
        const auto queued = (std::ptrdiff_t) (position - readPosition.load (std::memory_order_acquire));
        const bool full = queued >= (std::ptrdiff_t) mask;
        auto& cell = cells[position & mask];
        const auto sequence = cell.sequence.load (std::memory_order_acquire);
        if (! full && sequence == position)
        {
            if (writePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                cell.parameter.store (parameter, std::memory_order_relaxed);
                cell.sequence.store (position + 1, std::memory_order_release);
                return;
            }
            continue; // another writer claimed it; position now holds the newer write position
        }
        if (full || (std::ptrdiff_t) (sequence - position) < 0)
            break; // the reader has not taken this cell yet: the ring is full
        position = writePosition.load (std::memory_order_relaxed);
    }

    if (! AudioThreadScope::isRenderingAudio())
    {
        writeOverrunLines (1);
        return;
    }
    // The count stops at the limit instead of wrapping past it when no reader ever runs.
    int owed = owedOverrunLines.load (std::memory_order_relaxed);
    while (owed < std::numeric_limits<int>::max()
           && ! owedOverrunLines.compare_exchange_weak (owed, owed + 1, std::memory_order_relaxed))
    {
    }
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
    const std::size_t position = readPosition.load (std::memory_order_relaxed);
    auto& cell = cells[position & mask];
    if (cell.sequence.load (std::memory_order_acquire) != position + 1)
        return false; // empty, or the next writer has claimed its cell and not published it yet
    parameter = cell.parameter.exchange (nullptr, std::memory_order_relaxed);
    cell.sequence.store (position + capacity, std::memory_order_release);
    readPosition.store (position + 1, std::memory_order_release);
    return true;
}

void LockFreeParameterFifo::forget (Parameter* parameter)
{
    const std::size_t write = writePosition.load (std::memory_order_acquire);
    for (std::size_t i = readPosition.load (std::memory_order_acquire); i != write; ++i)
    {
        auto& cell = cells[i & mask];
        if (cell.sequence.load (std::memory_order_acquire) != i + 1)
            continue; // taken by the reader meanwhile, or not published yet
        Parameter* expected = parameter;
        cell.parameter.compare_exchange_strong (expected, nullptr, std::memory_order_relaxed);
    }
}

void LockFreeParameterFifo::reset()
{
    for (int i = 0; i < capacity; ++i)
        cells[i].parameter.store (nullptr, std::memory_order_relaxed);
}

int LockFreeParameterFifo::getNumQueued() const noexcept
{
    const auto read = readPosition.load (std::memory_order_acquire);
    const auto write = writePosition.load (std::memory_order_acquire);
    return write > read ? (int) (write - read) : 0;
}
} // namespace tvnControllableLib
