#pragma once

#include <juce_core/juce_core.h>

#include <list>
#include <unordered_map>

struct sqlite3_stmt;

/** The prepared statements of one open database handle, kept by their SQL text so that a
    statement run again on the same handle (an import's row insertions, a list's query, the
    transaction control) is reset and bound again instead of compiled again. Compiling an
    insertion into a table with triggers compiles the triggers too, which costs more than
    running it.

    A statement is lent to one SQLiteStatement at a time: take() removes it, give() resets it,
    clears its bindings and keeps it as the most recently used; beyond capacity the least
    recently used one is finalized. The cache finalizes what it holds when destroyed, before
    its handle is closed.

    Lifecycle: made with a pooled handle and kept with it while the pool keeps the handle.
    Threads: used by the one thread that holds the handle at the time.
*/
class SQLiteStatementCache
{
public:
    static constexpr size_t capacity = 48;

    SQLiteStatementCache() = default;
    ~SQLiteStatementCache();

    SQLiteStatementCache (const SQLiteStatementCache&) = delete;
    SQLiteStatementCache& operator= (const SQLiteStatementCache&) = delete;

    /** The kept statement of that text, now the caller's, or null. */
    sqlite3_stmt* take (const juce::String& sql);

    /** Takes a statement back after use: reset, bindings cleared, kept under its text. A
        second statement of a text already kept is finalized. */
    void give (const juce::String& sql, sqlite3_stmt* statement);

    /** Whether the statement is one of those kept (not lent out). */
    bool holds (sqlite3_stmt* statement) const;

    /** Finalizes every kept statement. */
    void clear();

    size_t size() const noexcept { return recent.size(); }

private:
    struct Entry
    {
        juce::String sql;
        sqlite3_stmt* statement;
    };

    std::list<Entry> recent; // most recently given first
    std::unordered_map<juce::String, std::list<Entry>::iterator> bySql;
};
