#pragma once

#include "library/schema/DbTableGenre.h"
#include "library/schema/DbTableInstrument.h"
#include "library/schema/LibraryTables.h"
#include "library/schema/SampleSearchRevision.h"

#include <functional>

class SchemaUpdateJob;

/** The fourteen tables of the library file, declared with their columns, indexes and patches,
    and the start-up steps that keep the file current: the schema update, the removal of a
    stale instrument row and the page-cache pragma.

    The library owns one LibrarySchema for its whole life and runs, after locating the file
    (LibraryDatabaseFile::locate), updateSchema(), removeStaleInstrumentRow() and
    issuePageCachePragma() in that order.

    Threads: the steps run on the caller's thread (the message thread in both programs);
    updateSchema's runner may hand the job to another thread and must return when it is done.
*/
class LibrarySchema
{
public:
    /** Runs the update job; the product's runner shows the progress window. */
    using UpdateRunner = std::function<void (SchemaUpdateJob&)>;

    LibrarySchema();

    /** The tables in declaration order, which is also the order of the update. */
    const juce::Array<SQLiteTable*>& getTables() const noexcept { return tables; }

    /** Whether every table is at its current revision, read without a write lock; false also
        when the file could not be read. */
    bool isCurrent();

    /** Brings every table to its current revision in one transaction. When no table needs an
        update the runner is not called. Returns the error text (empty on success): a file that
        cannot be opened or written, or any failed table, is reported here and rolled back. */
    juce::String updateSchema (const UpdateRunner& runner = runInProgressWindow);

    /** Deletes the instrument row "cut" named "Scratch" that older versions wrote. Returns the
        error text, empty on success. */
    juce::String removeStaleInstrumentRow();

    /** Issues "PRAGMA cache_size=30000;" on a connection of its own, outside any transaction.
        Returns the error text, empty on success. */
    juce::String issuePageCachePragma();

    static void runInProgressWindow (SchemaUpdateJob& job);

    DbTableSoundbank soundbank;
    DbTableUnfinishedSoundbank unfinishedSoundbank;
    DbTableSoundbankFolder soundbankFolder;
    DbTableSampleAncestor sampleAncestor;
    DbTableSample sample;
    DbTableSampleTag sampleTag;
    DbTableInstrument instrument;
    DbTableGenre genre;
    DbTableUserbankFolder userbankFolder;
    DbTableUserbank userbank;
    DbTableUserbankSample userbankSample;
    DbTableVivaroPool vivaroPool;
    DbTableVivaroPoolSoundbank vivaroPoolSoundbank;
    SampleSearchRevision sampleSearchRevision;

private:
    void declareSoundbankTables();
    void declareFolderUrlIndex();
    void declareSampleTables();
    void declareVocabularyTables();
    void declareUserTables();

    juce::Array<SQLiteTable*> tables;
};
