#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class SQLiteTable;
class SQLiteTransaction;

/** The work of the schema update: brings each table of an ordered list to its current
    revision inside one transaction, reporting progress before each table.

    The job does not show anything; the product runs it under the progress window of
    DatabaseUpdateTask, tests call run() directly. A failing table marks the transaction failed
    (so that it rolls back) and its error text is kept; the following tables are still run.

    Lifecycle: made for one schema update and used once. Threads: run() uses the transaction
    and must be the only code using it while it runs.
*/
class SchemaUpdateJob
{
public:
    using ProgressCallback = std::function<void (double progress)>;

    SchemaUpdateJob (const juce::Array<SQLiteTable*>& tablesToUpdate, SQLiteTransaction& transactionToUse);

    /** For table i of n, first reports the progress i / n (computed in single precision), then
        updates the table. */
    void run (const ProgressCallback& setProgress);

    /** The error texts of the tables that failed, in table order. */
    const juce::StringArray& getErrors() const noexcept { return errors; }

private:
    juce::Array<SQLiteTable*> tables;
    SQLiteTransaction& transaction;
    juce::StringArray errors;
};
