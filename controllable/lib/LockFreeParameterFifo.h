#pragma once

#include "controllable/api/Parameter.h"

#include <atomic>
#include <cstddef>
#include <memory>

namespace tvnControllableLib
{
/** The change FIFO of a parameter type: parameters changed off the message thread, waiting
    to be reported to their message-thread listeners.

    A ring of 65536 raw parameter pointers allocated once; at most 65535 entries are queued.
    Nobody takes a lock: a writer (any thread) claims the next cell by a compare-and-swap of the
    write position, stores its pointer and then publishes the cell through the cell's sequence
    number; the single reader (the message thread) takes a cell once it is published. A writer
    never waits for another: the audio thread and a low-priority thread pushing at the same
    moment both go on at once. A null cell is a cancelled entry. When the ring is full, the entry is dropped and a line is
    written to the standard error stream. A writer inside an AudioThreadScope only counts the
    line: a write to the stream can wait on whoever reads it, and a message thread stalled long
    enough to fill the ring would otherwise have the audio thread write a line for every
    change of every block. The reader writes the counted lines (writeOwedOverrunLines).

    Cancelling (forget, reset) clears the pointers of published entries by compare-and-swap;
    an entry claimed but not yet published when it runs is not cancelled, which is why a
    parameter must not be pushed once it is being destroyed.

    Lifecycle: owned by its type for the life of the process.
    Threads: push from any thread; pop from one reader thread at a time; forget and reset from
    any thread, but a parameter must not be pushed again once it is being destroyed.
*/
class LockFreeParameterFifo
{
public:
    using Parameter = tvnControllableAPI::Parameter;

    static constexpr int capacity = 65536;

    LockFreeParameterFifo();

    /** Appends one entry, or drops it and writes the overrun line when the FIFO is full.
        Allocates nothing. */
    void push (Parameter* parameter);

    /** Writes up to maxLines of the overrun lines counted for writers that were rendering
        audio, and keeps the rest for the next call. Reader thread. */
    void writeOwedOverrunLines (int maxLines);

    /** The overrun lines counted and not yet written. */
    int getNumOwedOverrunLines() const noexcept;

    /** Takes the oldest entry (null when it was cancelled); false when the FIFO is empty. */
    bool pop (Parameter*& parameter);

    /** Cancels every queued entry of the parameter. */
    void forget (Parameter* parameter);

    /** Cancels everything queued (the indices stay where they are). */
    void reset();

    /** The number of queued entries, cancelled ones included. */
    int getNumQueued() const noexcept;

private:
    static constexpr int mask = capacity - 1;

    /** One ring cell: the queued pointer and its sequence number. The sequence equals the
        position a writer may claim the cell for; a writer sets it to position + 1 once the
        pointer is stored, and the reader to position + capacity once it took the pointer. */
    struct Cell
    {
        std::atomic<Parameter*> parameter { nullptr };
        std::atomic<std::size_t> sequence { 0 };
    };

    // Positions count up without wrapping (64 bits); a cell is position & mask.
    std::atomic<std::size_t> readPosition { 0 };
    std::atomic<std::size_t> writePosition { 0 };
    std::atomic<int> owedOverrunLines { 0 };
    std::unique_ptr<Cell[]> cells;

    JUCE_DECLARE_NON_COPYABLE (LockFreeParameterFifo)
};
} // namespace tvnControllableLib
