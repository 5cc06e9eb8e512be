#pragma once

#include <functional>

/** How the programs run the library file's checks (LibraryFileCheck, which may wait for
    another program's lock, and LibraryIntegrityCheck, which reads the whole file): on a thread
    of its own, while the calling message thread keeps
    dispatching its messages (timers, repaints, posted calls) instead of standing still for
    the whole wait. A check that finds the file free ends within graceMs, and then nothing is
    dispatched meanwhile, exactly as if it had run on the calling thread; when the wait lasts
    longer than windowDelayMs, a small window says what the program is waiting for.

    Not for a plug-in inside a host: a modal loop must not run inside the host's call that
    creates the plug-in (the player runs the check there directly, LibraryFileCheck::runHere).

    Threads: runWhileDispatching is called on the message thread (elsewhere it runs the work
    directly) and returns when the work has ended.
*/
class LibraryOpeningWait
{
public:
    static constexpr int graceMs = 50;
    static constexpr int windowDelayMs = 500;

    static void runWhileDispatching (const std::function<void()>& work);

    LibraryOpeningWait() = delete;
};
