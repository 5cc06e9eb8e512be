#pragma once

#include "library/sqlite/SqlitePatch.h"

class SQLiteTransaction;

/** The search index of the browser's search level: a full-text table "SampleSearch" with the
    trigram tokenizer, one row per sample (its rowid is the sample id) holding the sample name
    and the sample's tags, one per line.

    The index is kept current inside the database by triggers on Sample and SampleTag, so every
    program and every writer (tag edits, renames, removals) updates it with the rows it writes;
    an import indexes its samples in one statement in its own transaction instead (below).
    Folder, instrument and family names are not indexed: their tables are small and the search
    matches them directly.

    The index only narrows the candidates of a search; the search condition itself still
    judges every candidate, so results are exactly those of the plain query.

    Threads: the functions run on the thread of the transaction they are given.
*/
struct SampleSearchIndex
{
    /** The statements that create the index, its triggers and fill it from existing rows, in
        order. Sample and SampleTag must exist. */
    static juce::StringArray getCreationStatements();

    /** Runs the creation statements; returns the error text, empty on success. On failure the
        transaction is marked failed, so nothing of the index is kept. */
    static juce::String create (SQLiteTransaction& transaction);

    /** Whether the index and all its triggers are in the file. A library whose schema update
        did not get this far has neither, and searches without the index. */
    static bool isPresent (SQLiteTransaction& transaction);

    /** Whether the file's index is present, asked in a transaction of its own. */
    static bool isPresent();

    /** For a writer that inserts a soundbank's samples in one transaction (an import). Indexing
        each inserted sample through its trigger makes the full-text table take a savepoint for
        every row, a third of an import's work; instead the trigger is dropped for the
        insertions and the samples are indexed in one statement at their end.

        suspendSampleIndexing drops the insertion trigger in the transaction when the index is
        present and returns whether it did (false also on a failure, reported on the
        connection). resumeSampleIndexing, called in the same transaction after the last
        insertion and before the commit, indexes every sample of the soundbank that has no
        index row and creates the trigger again; it returns 0 or the SQLite result code. A
        transaction that ends without resuming must roll back: it then restores the trigger
        with everything else, so a failed import leaves the index as it was. Renames, removals
        and tag edits keep their triggers throughout. */
    static bool suspendSampleIndexing (SQLiteTransaction& transaction);
    static int resumeSampleIndexing (SQLiteTransaction& transaction, juce::int64 soundbankId);
};

/** Brings an existing library to the search index. */
class SampleSearchIndexPatch : public SqlitePatch
{
public:
    juce::String apply (SQLiteTransaction& transaction) override { return SampleSearchIndex::create (transaction); }
};
