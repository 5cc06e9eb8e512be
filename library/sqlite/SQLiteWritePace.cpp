/*
 * Splits long writing into timed transactions. The caller repeats begin(), writes while checking
 * isDue(), then calls end(), which also lets waiting connections in; nothing here interrupts a
 * transaction that has run over its budget.
 */
#include "library/sqlite/SQLiteWritePace.h"

#include "library/sqlite/SQLiteTurns.h"

#include <atomic>

namespace
{
std::atomic<double> transactionBudget { SQLiteWritePace::defaultTransactionBudgetMs };
} // namespace

double SQLiteWritePace::getTransactionBudgetMs() noexcept
{
    return transactionBudget.load (std::memory_order_relaxed);
}

void SQLiteWritePace::setTransactionBudgetMs (double milliseconds) noexcept
{
    transactionBudget.store (milliseconds, std::memory_order_relaxed);
}

bool SQLiteWritePace::begin()
{
    transaction = std::make_unique<SQLiteTransaction> (SQLiteTransaction::Locking::immediate);
    started = juce::Time::getMillisecondCounterHiRes();
    return ! transaction->getConnection().hasErrors();
}

bool SQLiteWritePace::isDue() const
{
    // With a budget of 40 ms, a transaction started at 1000 is due from 1040 on.
    return juce::Time::getMillisecondCounterHiRes() - started >= getTransactionBudgetMs();
}

int SQLiteWritePace::end()
{
    if (transaction == nullptr)
        return 0;
    const auto path = transaction->getDatabase().getPath();
    const auto result = transaction->end();
    // Read after end() so that errors of the commit are included, and before reset() destroys the
    // connection.
    errors = transaction->getConnection().getErrorText();
    transaction.reset();
    SQLiteTurns::giveTurns (path, turnWaitMs);
    return result;
}
