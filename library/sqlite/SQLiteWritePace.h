#pragma once

#include "library/sqlite/SQLiteTransaction.h"

#include <memory>

/** Cuts a long piece of writing (an import, the removal of a soundbank's rows) into short
    transactions, so that the other program and the other threads get the file between them:
    each transaction begins immediate (it waits for the write lock through the busy timeout),
    is due to end once it has run for the transaction budget, and after its commit the writer
    gives waiting connections their turn (SQLiteTurns) before it begins the next.

    The writer decides what stands in one transaction: rows that must appear together stay in
    one, and the writer's own marks say what a transaction cut short left unfinished.

    Lifecycle: one per piece of writing, used to its end. Threads: the writer's thread only.
*/
class SQLiteWritePace
{
public:
    /** Long enough for a few dozen samples with all their indexes, short enough that a rating
        waiting for it is written well within a tenth of a second. */
    static constexpr double defaultTransactionBudgetMs = 40.0;

    /** The time after which a transaction is due to end, unless changed (any thread; a test
        that needs a piece of writing to stay one transaction on a slow machine raises it). */
    static double getTransactionBudgetMs() noexcept;
    static void setTransactionBudgetMs (double milliseconds) noexcept;

    /** How long the writer holds back at most while others announce that they wait. */
    static constexpr int turnWaitMs = 2000;

    /** Begins the next transaction (immediate) on the default database; false when it could
        not begin (the lock was not had within the busy timeout, or the file cannot be opened):
        the caller then ends it and writes nothing, as nothing it wrote would be one unit. */
    bool begin();

    /** Whether the current transaction has used up its time. */
    bool isDue() const;

    /** Ends the current transaction (commit, or rollback when failed) and gives waiting
        connections their turn; returns the result of the end (0 on success) and keeps the
        transaction's error texts for getErrorText(). */
    int end();

    /** The transaction begun last (valid between begin and end). */
    SQLiteTransaction& current() { return *transaction; }
    bool isOpen() const noexcept { return transaction != nullptr; }

    /** The error texts of the last transaction ended. */
    const juce::String& getErrorText() const noexcept { return errors; }

private:
    std::unique_ptr<SQLiteTransaction> transaction;
    double started = 0.0;
    juce::String errors;
};
