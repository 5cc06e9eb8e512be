#pragma once

#include "library/sqlite/SQLiteStatementCache.h"

#include <juce_core/juce_core.h>

#include <memory>

struct sqlite3;

/** The open database handles that finished transactions left behind, kept so that the next
    transaction on the same file starts with a warm page cache and the file already mapped
    instead of opening the file, reading its schema and every page it needs again.

    A handle is handed out to one connection at a time and comes back when that connection is
    destroyed. It is kept only when it is idle: no transaction open and no statement alive but
    those its statement cache keeps; otherwise it is closed. Each handle keeps its prepared
    statements (SQLiteStatementCache) while the pool keeps it. A kept handle is given again only for the same path and the same
    file: a file replaced or deleted and made again at that path gets a new handle. A handle
    through which the whole file was read (warm) is lent before the others, the most recently
    kept first among equals. At most maxIdle handles are kept (the oldest is closed first);
    those left are closed when the process ends.

    Handles from the pool map up to mmapBytes of the file into memory, so their reads share
    the operating system's cache of the file instead of copying each page into their own. Their
    temporary data (the statement journal of a write that fires triggers, sorts) stays in
    memory: in a file it would be written out on every row an import inserts.
    Another connection's writes (the other program's too) are seen as with any handle: SQLite
    checks the file's change counter when a transaction begins.

    Threads: any thread may acquire and release; the list of kept handles is locked briefly.
*/
class SQLiteConnectionPool
{
public:
    static constexpr int maxIdle = 4;
    static constexpr juce::int64 mmapBytes = 256 * 1024 * 1024;

    /** A handle lent to one connection, with the file it was opened for. */
    struct Lease
    {
        sqlite3* handle = nullptr;
        juce::String path;
        juce::uint64 device = 0;
        juce::uint64 inode = 0;
        std::shared_ptr<SQLiteStatementCache> statements;
        bool warm = false; ///< every page of the file was read through it
    };

    /** A kept handle of the file at path or a newly opened one, waiting for other connections'
        locks as SQLiteTurns says. On failure the lease has no handle and error holds the reason. */
    static Lease acquire (const juce::String& path, juce::String& error);

    /** Takes a handle back from its connection: kept when idle, else closed. */
    static void release (const Lease& lease);

    /** Closes every kept handle. */
    static void closeIdle();

    /** How many handles are kept now. */
    static int getNumIdle();
};
