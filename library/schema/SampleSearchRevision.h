#pragma once

#include "library/sqlite/SQLiteTable.h"

class SQLiteTransaction;

/** The table "SampleSearchRevision": one row holding a random token, drawn when the table is
    made, and a revision that triggers raise by one whenever a change can alter what the
    browser's search finds: a sample inserted, removed, renamed or moved to another folder or
    instrument, any tag change, and any change of folder names or instrument names and
    families. Every program and writer (imports, the downloader's too, tag edits, removals)
    thus raises it with the rows it writes, and a copy of the searchable text kept in a process
    (SampleSearchText) knows from the token and revision whether it still shows the file.

    Ratings and the other columns the search does not read leave the revision alone, so rating
    a sample does not make the next search read the whole library again.

    Lifecycle: a new file gets the table with the others; an existing file gets it from the
    schema update, in that update's transaction, so a failure leaves the file as it was and
    search then does without the copy.

    Threads: the functions run on the thread of the transaction they are given.
*/
class SampleSearchRevision : public SQLiteTable
{
public:
    SampleSearchRevision();
    ~SampleSearchRevision() override;

    /** Creates the triggers and the table's one row. */
    void insertDefaultContent (SQLiteTransaction& transaction) override;

    /** The trigger statements, in order. Sample, SampleTag, SoundbankFolder and Instrument must
        exist. */
    static juce::StringArray getTriggerStatements();

    /** Runs the trigger statements and writes the row; returns the error text, empty on
        success. On failure the transaction is marked failed. */
    static juce::String create (SQLiteTransaction& transaction);

    /** For a writer that inserts many samples in one transaction (an import): a trigger on
        the sample insertions makes SQLite keep a statement journal for every row, which costs
        an import a quarter of its time. suspendForSampleInsertions drops the insertion trigger
        in the transaction when the table and its triggers are present and returns whether it
        did (false also on a failure, reported on the connection). resumeAfterSampleInsertions,
        called in the same transaction after the last insertion and before the commit, raises
        the revision once for them all and creates the trigger again; it returns 0 or the
        SQLite result code. A transaction that ends without resuming must roll back, which
        restores the trigger. */
    static bool suspendForSampleInsertions (SQLiteTransaction& transaction);
    static int resumeAfterSampleInsertions (SQLiteTransaction& transaction);

    /** Whether the table, its row and all its triggers are in the file. */
    static bool isPresent (SQLiteTransaction& transaction);

    /** The same, asked in a transaction of its own. */
    static bool isPresent();
};
