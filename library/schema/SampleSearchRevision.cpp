/*
 * Keeps a one-row counter that the database itself raises when searchable data changes, and tells
 * callers whether that mechanism is complete. One trigger table drives creation, the presence
 * check and the bulk-insert path, so they agree on names and events. A bulk writer calls the
 * suspend function, inserts its samples, then calls the resume function before committing; in
 * between, sample insertions leave the revision unchanged.
 */
#include "library/schema/SampleSearchRevision.h"
#include "library/schema/SchemaStatements.h"

#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

namespace
{
// The event text goes in right after "AFTER ", so it holds the operation, an optional column list
// and the table.
struct RevisionTrigger
{
    const char* name;
    const char* event;
};

// The events that can change a search's result; updates only of the columns the search reads.
const RevisionTrigger revisionTriggers[] = {
    { "SampleSearchRevision_afterSampleInsert", "INSERT ON Sample" },
    { "SampleSearchRevision_afterSampleUpdate", "UPDATE OF id, name, parentId, instrAbbr ON Sample" },
    { "SampleSearchRevision_afterSampleDelete", "DELETE ON Sample" },
    { "SampleSearchRevision_afterTagInsert", "INSERT ON SampleTag" },
    { "SampleSearchRevision_afterTagUpdate", "UPDATE ON SampleTag" },
    { "SampleSearchRevision_afterTagDelete", "DELETE ON SampleTag" },
    { "SampleSearchRevision_afterFolderInsert", "INSERT ON SoundbankFolder" },
    { "SampleSearchRevision_afterFolderUpdate", "UPDATE OF id, name ON SoundbankFolder" },
    { "SampleSearchRevision_afterFolderDelete", "DELETE ON SoundbankFolder" },
    { "SampleSearchRevision_afterInstrumentInsert", "INSERT ON Instrument" },
    { "SampleSearchRevision_afterInstrumentUpdate", "UPDATE OF abbr, name, family ON Instrument" },
    { "SampleSearchRevision_afterInstrumentDelete", "DELETE ON Instrument" },
};
} // namespace

SampleSearchRevision::SampleSearchRevision() : SQLiteTable ("SampleSearchRevision")
{
    addColumn ("id", Integer);
    addColumn ("token", Integer);
    addColumn ("revision", Integer);
}

SampleSearchRevision::~SampleSearchRevision() = default;

void SampleSearchRevision::insertDefaultContent (SQLiteTransaction& transaction)
{
    // The returned text can be dropped here because a failing statement has already marked the
    // transaction failed.
    create (transaction);
}

namespace
{
// No WHERE is needed, as the table holds a single row. SQLite triggers run per row, so deleting
// three tags in one statement raises the revision by three; readers can rely on a difference, not
// on its size.
const char* const raiseRevision = "UPDATE SampleSearchRevision SET revision=revision+1;";

juce::String triggerStatement (const RevisionTrigger& trigger)
{
    return juce::String ("CREATE TRIGGER ") + trigger.name + " AFTER " + trigger.event + " BEGIN " + raiseRevision
           + " END;";
}
} // namespace

juce::StringArray SampleSearchRevision::getTriggerStatements()
{
    juce::StringArray statements;
    for (const auto& trigger : revisionTriggers)
        statements.add (triggerStatement (trigger));
    return statements;
}

bool SampleSearchRevision::suspendForSampleInsertions (SQLiteTransaction& transaction)
{
    // A partly present set counts as absent, so the caller gets false and must not resume:
    // resuming would create a trigger that may already exist.
    if (! isPresent (transaction))
        return false;

    // Entry 0 must remain the sample insertion trigger; this function and the resuming one both
    // address it by position.
    SQLiteStatement drop (transaction, juce::String ("DROP TRIGGER ") + revisionTriggers[0].name + ";");
    return drop.execute() == 0;
}

int SampleSearchRevision::resumeAfterSampleInsertions (SQLiteTransaction& transaction)
{
    // The one raise stands in for all the insertions made while the trigger was gone, whether 1 or
    // 10000. If it fails, the trigger is not created and the caller has to roll back.
    SQLiteStatement raise (transaction, raiseRevision);
    if (const auto result = raise.execute())
        return result;

    SQLiteStatement create (transaction, triggerStatement (revisionTriggers[0]));
    return create.execute();
}

juce::String SampleSearchRevision::create (SQLiteTransaction& transaction)
{
    auto statements = getTriggerStatements();
    // A random token: a file made again at the same path starts at the same revision.
    statements.add ("INSERT INTO SampleSearchRevision (id, token, revision) VALUES (1, random(), 0);");

    return executeSchemaStatements (transaction, statements, "The search revision could not be created.");
}

bool SampleSearchRevision::isPresent (SQLiteTransaction& transaction)
{
    juce::StringArray names ("SampleSearchRevision");
    for (const auto& trigger : revisionTriggers)
        names.add (trigger.name);
    // Thirteen names are looked up, the table and its twelve triggers; one missing is enough for
    // false.
    if (! schemaHoldsAll (transaction, names))
        return false;

    // The row is asked for only once the table is known to exist, so an older file logs no error.
    SQLiteStatement statement (transaction, "SELECT count (*) FROM SampleSearchRevision;");
    statement.next();
    auto& row = statement.getResult();
    // An empty table gives 0 and fails the test: without its row, the triggers' UPDATE would
    // change nothing and a stale copy would look current.
    return row.moveNext() && row.getInt64 (0) == 1;
}

bool SampleSearchRevision::isPresent()
{
    SQLiteTransaction transaction;
    const auto present = isPresent (transaction);
    transaction.end();
    return present;
}
