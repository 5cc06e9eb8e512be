#pragma once

#include <sys/types.h>

#include <pthread.h>

/** Catches the stacks of the audio thread's long blocks. A watchdog thread, above the audio
    thread's priority, looks at it every 250 us: once a block has run for more than 1.5 ms and
    the kernel shows the thread asleep ('S', or 'D' as on a page being read), it sends the
    thread a signal whose handler records the stack of the waiting call, once per block, with
    the kernel's stack of the sleep (from /proc, which tells a lock from a page fault waiting
    for the address space's lock); a block still running (awake) by then is caught once too,
    to show what the longest blocks do. Each kind keeps its own room, so that many long blocks
    cannot crowd out the sleeps.

    Lifecycle: install before any thread starts (it also loads the unwinder outside the signal
    handler); start with the audio thread, stop before reading the stacks.
    Threads: blockStarted and blockEnded on the audio thread; the rest on the main thread.
*/
namespace AudioThreadStackCatcher
{
constexpr int maxStacks = 64;
constexpr int maxFrames = 48;
constexpr double watchAfterMs = 1.5;

struct Stack
{
    void* frames[maxFrames] = {};
    int count = 0;
    long block = 0;
    bool asleep = false;        // else caught running, in a block past the mark
    char kernelStack[768] = {}; // asleep only: where in the kernel the thread slept
};

void install ();
void start (pthread_t audioThread, pid_t audioThreadId);
void stop ();

/** The audio thread starts the block with that number now. */
void blockStarted (long block);
void blockEnded ();

int getNumStacks ();
const Stack& getStack (int index);
} // namespace AudioThreadStackCatcher
