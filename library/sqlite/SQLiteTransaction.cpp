/*
 * Runs a unit of work between a BEGIN issued by the constructor and a COMMIT or ROLLBACK issued by
 * end(), which the destructor calls if nobody did.
 */
#include "library/sqlite/SQLiteTransaction.h"

#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTurns.h"

SQLiteTransaction::SQLiteTransaction (Locking locking)
    : connection (std::make_unique<SQLiteConnection> (SQLiteDatabase().getPath(), SQLiteConnection::Reuse::pooled))
{
    // A failed begin is only reported on the connection; the transaction goes on.
    executeControl (locking == Locking::immediate ? "BEGIN IMMEDIATE TRANSACTION;" : "BEGIN TRANSACTION;");
}

SQLiteTransaction::~SQLiteTransaction()
{
    if (! ended)
        end();
}

int SQLiteTransaction::end()
{
    ended = true;
    const auto result = executeControl (failed ? "ROLLBACK;" : "COMMIT;");
    // Comes after the commit because the commit itself can meet a lock and announce a wait.
    SQLiteTurns::endOfWork();
    return result;
}

int SQLiteTransaction::executeControl (const juce::String& sql)
{
    SQLiteStatement statement (*this, sql);
    return statement.execute();
}
