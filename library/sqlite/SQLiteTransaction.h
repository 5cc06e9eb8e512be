#pragma once

#include "library/sqlite/SQLiteConnection.h"
#include "library/sqlite/SQLiteDatabase.h"

#include <memory>

/** One transaction on a connection of its own: the unit of work of the library.

    Construction opens a connection to the default database file (borrowing an open handle
    that an earlier transaction left, SQLiteConnectionPool) and begins the transaction;
    end() commits it, or rolls it back when the transaction was marked failed. Errors collected
    on the connection do not by themselves cause a rollback: only the failed flag does. The
    destructor ends a transaction that was not ended yet. Statements of a transaction must be
    destroyed before it.

    A deferred transaction takes its locks when its first statement needs them. A transaction
    that reads before it writes (the schema update) should begin immediate: it then takes the
    write lock at once, waiting for other connections through the busy timeout, instead of
    failing with "database is locked" when another connection started writing after its reads.

    Threads: any thread may run transactions; one transaction is used by one thread at a time.
*/
class SQLiteTransaction
{
public:
    enum class Locking
    {
        deferred,
        immediate
    };

    explicit SQLiteTransaction (Locking locking = Locking::deferred);
    virtual ~SQLiteTransaction();

    SQLiteTransaction (const SQLiteTransaction&) = delete;
    SQLiteTransaction& operator= (const SQLiteTransaction&) = delete;

    /** Commits, or rolls back when failed is set. Returns 0 on success, else the SQLite result
        code of the commit or rollback (its texts are reported on the connection). */
    int end();

    void setFailed (bool shouldFail) noexcept { failed = shouldFail; }
    bool isFailed() const noexcept { return failed; }
    bool isEnded() const noexcept { return ended; }

    const SQLiteDatabase& getDatabase() const noexcept { return database; }
    SQLiteConnection& getConnection() noexcept { return *connection; }
    const SQLiteConnection& getConnection() const noexcept { return *connection; }

private:
    int executeControl (const juce::String& sql);

    SQLiteDatabase database;
    std::unique_ptr<SQLiteConnection> connection;
    bool failed = false;
    bool ended = false;
};
