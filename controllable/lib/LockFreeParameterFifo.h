#pragma once

#include "controllable/api/Parameter.h"

#include <atomic>
#include <memory>

namespace tvnControllableLib
{
/** The change FIFO of a parameter type: parameters changed off the message thread, waiting
    to be reported to their message-thread listeners.

    A ring of 65536 raw parameter pointers allocated once; one cell always stays free, so at
    most 65535 entries are queued. Writers (any thread) are serialised by a recursive,
    priority-inheriting mutex; the single reader (the message thread) takes no lock. A null
    cell is a cancelled entry. When the ring is full, the entry is dropped and a line is
    written to the standard error stream. A writer inside an AudioThreadScope only counts the
    line: a write to the stream can wait on whoever reads it, and a message thread stalled long
    enough to fill the ring would otherwise have the audio thread write a line for every
    change of every block. The reader writes the counted lines (writeOwedOverrunLines).

    Cancelling (forget, reset) writes cells of queued entries, so it takes the writer lock to
    keep out writers that are storing into the ring at the same moment.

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

    juce::CriticalSection writerLock;
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
    std::atomic<int> owedOverrunLines { 0 };
    std::unique_ptr<std::atomic<Parameter*>[]> cells;

    JUCE_DECLARE_NON_COPYABLE (LockFreeParameterFifo)
};
} // namespace tvnControllableLib
