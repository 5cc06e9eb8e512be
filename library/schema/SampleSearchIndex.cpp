#include "library/schema/SampleSearchIndex.h"
#include "library/schema/SchemaStatements.h"

#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

namespace
{
// The tags of one sample, one per line: the text the index holds beside the name.
juce::String tagsOf (const char* sampleId)
{
    return juce::String ("(SELECT group_concat (tag, char (10)) FROM SampleTag WHERE sampleId=") + sampleId + ")";
}

juce::String refreshTagsOf (const char* sampleId)
{
    return juce::String ("UPDATE SampleSearch SET tags=") + tagsOf (sampleId) + " WHERE rowid=" + sampleId + ";";
}

const char* const triggerNames[] = { "SampleSearch_afterSampleInsert", "SampleSearch_afterSampleUpdate",
                                     "SampleSearch_afterSampleDelete", "SampleSearch_afterTagInsert",
                                     "SampleSearch_afterTagUpdate",    "SampleSearch_afterTagDelete" };

// The index row of a sample the trigger sees inserted or renamed.
juce::String insertNewSample()
{
    return "INSERT INTO SampleSearch (rowid, name, tags) VALUES (new.id, new.name, " + tagsOf ("new.id") + ");";
}

juce::String sampleInsertTrigger()
{
    return juce::String ("CREATE TRIGGER ") + triggerNames[0] + " AFTER INSERT ON Sample BEGIN " + insertNewSample()
           + " END;";
}

// Index rows for the samples that meet the condition (all of them when it is empty).
juce::String fillStatement (const juce::String& condition)
{
    return "INSERT INTO SampleSearch (rowid, name, tags) SELECT s.id, s.name, " + tagsOf ("s.id") + " FROM Sample s"
           + (condition.isEmpty() ? juce::String() : " WHERE " + condition) + ";";
}
} // namespace

juce::StringArray SampleSearchIndex::getCreationStatements()
{
    const auto insertSample = insertNewSample();

    return {
        // Unicode case folding in the index: a superset of LIKE's ASCII folding, so no sample
        // that the search condition accepts is left out of the candidates.
        "CREATE VIRTUAL TABLE SampleSearch USING fts5 (name, tags, tokenize='trigram');",
        sampleInsertTrigger(),
        juce::String ("CREATE TRIGGER ") + triggerNames[1]
            + " AFTER UPDATE OF id, name ON Sample BEGIN DELETE FROM SampleSearch WHERE rowid=old.id; " + insertSample
            + " END;",
        juce::String ("CREATE TRIGGER ") + triggerNames[2]
            + " AFTER DELETE ON Sample BEGIN DELETE FROM SampleSearch WHERE rowid=old.id; END;",
        juce::String ("CREATE TRIGGER ") + triggerNames[3] + " AFTER INSERT ON SampleTag BEGIN "
            + refreshTagsOf ("new.sampleId") + " END;",
        juce::String ("CREATE TRIGGER ") + triggerNames[4] + " AFTER UPDATE ON SampleTag BEGIN "
            + refreshTagsOf ("old.sampleId") + " " + refreshTagsOf ("new.sampleId") + " END;",
        juce::String ("CREATE TRIGGER ") + triggerNames[5] + " AFTER DELETE ON SampleTag BEGIN "
            + refreshTagsOf ("old.sampleId") + " END;",
        fillStatement ({}),
    };
}

juce::String SampleSearchIndex::create (SQLiteTransaction& transaction)
{
    return executeSchemaStatements (transaction, getCreationStatements(), "The search index could not be created.");
}

bool SampleSearchIndex::isPresent (SQLiteTransaction& transaction)
{
    juce::StringArray names ("SampleSearch");
    for (const auto* name : triggerNames)
        names.add (name);
    return schemaHoldsAll (transaction, names);
}

bool SampleSearchIndex::isPresent()
{
    SQLiteTransaction transaction;
    const auto present = isPresent (transaction);
    transaction.end();
    return present;
}

bool SampleSearchIndex::suspendSampleIndexing (SQLiteTransaction& transaction)
{
    if (! isPresent (transaction))
        return false;

    SQLiteStatement drop (transaction, juce::String ("DROP TRIGGER ") + triggerNames[0] + ";");
    return drop.execute() == 0;
}

int SampleSearchIndex::resumeSampleIndexing (SQLiteTransaction& transaction, juce::int64 soundbankId)
{
    // A sample already indexed (a row the soundbank's id had before, left behind) keeps its row:
    // a second row of one rowid would fail the whole import.
    SQLiteStatement fill (transaction, fillStatement ("s.soundbankId=?1 AND NOT EXISTS (SELECT 1 FROM SampleSearch x"
                                                      " WHERE x.rowid=s.id)"));
    fill.bindInt64 (1, soundbankId);
    if (const auto result = fill.execute())
        return result;

    SQLiteStatement create (transaction, sampleInsertTrigger());
    return create.execute();
}
