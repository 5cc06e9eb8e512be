/*
 * Defines the table classes' destructors and the extra content two of them create: an expression
 * index for samples and the search index for tags.
 */
#include "library/schema/LibraryTables.h"

#include "library/schema/SampleSearchIndex.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

DbTableSoundbank::~DbTableSoundbank() = default;

DbTableUnfinishedSoundbank::~DbTableUnfinishedSoundbank() = default;

DbTableSoundbankFolder::~DbTableSoundbankFolder() = default;

DbTableSampleAncestor::~DbTableSampleAncestor() = default;

DbTableSample::~DbTableSample() = default;

// The expression must match the tempo filter's group expression term for term (with bpm for
// s.bpm) for SQLite to use the index.
const juce::String DbTableSample::bpmGroupLabelIndexSql =
    "CREATE INDEX IF NOT EXISTS idx_Sample_bpmGroupLabel ON Sample ("
    "printf ('%03d', CAST ((round (bpm / 10) * 10) AS int)) || ' - ' || "
    "printf ('%03d', CAST ((round ((bpm / 10) + 1) * 10) AS int)), bpm, sampleType);";

// Uses the same SQL as the sample table's update patch in LibrarySchema, so new and upgraded files
// get the same index. Its label comes from integer division: bpm 128 gives 12, hence "120 - 130".
void DbTableSample::insertDefaultContent (SQLiteTransaction& transaction)
{
    SQLiteStatement statement (transaction, bpmGroupLabelIndexSql);
    // The failure is recorded on the transaction, where LibrarySchema::updateSchema reads it and
    // returns an error text.
    if (statement.execute() != 0)
        transaction.setFailed (true);
}

DbTableSampleTag::~DbTableSampleTag() = default;

void DbTableSampleTag::insertDefaultContent (SQLiteTransaction& transaction)
{
    SampleSearchIndex::create (transaction);
}

DbTableUserbankFolder::~DbTableUserbankFolder() = default;

DbTableUserbank::~DbTableUserbank() = default;

DbTableUserbankSample::~DbTableUserbankSample() = default;

DbTableVivaroPool::~DbTableVivaroPool() = default;

DbTableVivaroPoolSoundbank::~DbTableVivaroPoolSoundbank() = default;
