#pragma once

#include <atomic>

struct sqlite3;

/** Lets another thread stop the database work of a thread: while a Scope is alive on a thread,
    every connection that thread opens watches the scope's flag, and a statement it steps ends
    with SQLITE_INTERRUPT soon after the flag is set (SQLite asks every few hundred virtual
    machine steps). The failures are collected on the connection as any other, but not logged:
    they were asked for.

    The code running in the scope sees its queries end early (fewer rows, errors on the
    connection) and should ask isInterrupted() before it trusts what it built.

    Lifecycle: a Scope lives on the stack of the thread it covers; the flag outlives it.
    Threads: the flag may be set from any thread; everything else is per thread.
*/
class SQLiteInterruption
{
public:
    class Scope
    {
    public:
        explicit Scope (const std::atomic<bool>& flag) noexcept;
        ~Scope();

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        const std::atomic<bool>* previous;
    };

    /** Whether the calling thread is in a scope whose flag is set. */
    static bool isInterrupted() noexcept;

    /** Makes the handle watch the calling thread's flag, when it is in a scope; returns whether
        it now watches one. */
    static bool watch (sqlite3* handle);

    /** Stops the handle watching (before it goes back to the pool). */
    static void unwatch (sqlite3* handle);
};
