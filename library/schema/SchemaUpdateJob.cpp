/*
 * Walks the tables in the given order within the caller's transaction, collecting error texts
 * instead of stopping at the first.
 */
#include "library/schema/SchemaUpdateJob.h"

#include "library/sqlite/SQLiteTable.h"

SchemaUpdateJob::SchemaUpdateJob (const juce::Array<SQLiteTable*>& tablesToUpdate, SQLiteTransaction& transactionToUse)
    : tables (tablesToUpdate), transaction (transactionToUse)
{
}

void SchemaUpdateJob::run (const ProgressCallback& setProgress)
{
    const auto numTables = tables.size();

    for (int i = 0; i < numTables; ++i)
    {
        // With four tables the callback receives 0, 0.25, 0.5 and 0.75; completion is not reported
        // as 1. An empty callback is allowed.
        if (setProgress != nullptr)
            setProgress ((double) ((float) i / (float) numTables));

        const auto error = tables.getUnchecked (i)->updateToRevision (transaction);
        if (error.isNotEmpty())
            errors.add (error);
    }
}
