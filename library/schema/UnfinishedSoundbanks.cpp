/*
 * Tracks soundbanks with incomplete rows through marks in a table, and deletes such soundbanks
 * piece by piece. A removal first empties the large tables in paced transactions, then deletes the
 * folders, the soundbank and the mark together. Because the mark goes last, an interrupted removal
 * can simply be run again: it continues with whatever rows are left.
 */
#include "library/schema/UnfinishedSoundbanks.h"

#include "library/schema/SchemaStatements.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "library/sqlite/SQLiteWritePace.h"

namespace
{
// Rows deleted by one step of a paced removal: small, so that a step ends soon after its
// transaction's time is up.
constexpr int rowsPerStep = 50;

/** Runs the deleting statement (parameter 1 the soundbank, 2 a row limit) until it deletes
    nothing more, in paced transactions. */
juce::String deleteInSteps (juce::int64 soundbankId, const juce::String& sql)
{
    SQLiteWritePace pace;
    // Each pass is one transaction. When its time is due while rows remain, more is still true and
    // the next pass opens another.
    for (bool more = true; more;)
    {
        const bool began = pace.begin();
        if (began)
        {
            auto& transaction = pace.current();
            SQLiteStatement step (transaction, sql);
            do
            {
                step.reset();
                step.bindInt64 (1, soundbankId);
                step.bindInt (2, rowsPerStep);
                // With 120 matching rows the steps delete 50, 50, 20 and then 0, and the empty
                // step ends the loop. A failed step also clears more, so the error check below has
                // to tell failure from completion.
                more = step.execute() == 0 && transaction.getConnection().countChanges() > 0;
            } while (more && ! pace.isDue());
        }
        const bool failed = ! began || pace.current().getConnection().hasErrors();
        if (failed)
            pace.current().setFailed (true);
        // end() is called even after a failure, so the transaction is closed before returning;
        // batches committed by earlier passes stay deleted.
        if (pace.end() != 0 || failed)
            return pace.getErrorText().isNotEmpty() ? pace.getErrorText() : juce::String ("The soundbank's rows could not be removed.");
    }
    return {};
}
} // namespace

bool UnfinishedSoundbanks::isPresent (SQLiteTransaction& transaction)
{
    return schemaHoldsAll (transaction, juce::StringArray (tableName));
}

juce::String UnfinishedSoundbanks::excluding (SQLiteTransaction& transaction, const juce::String& idColumn)
{
    // Naming a table the file does not have would make the caller's whole query fail, so the
    // condition is left out.
    if (! isPresent (transaction))
        return {};
    // The text starts with AND, so the caller's query must already have a WHERE condition to
    // append it to.
    return " AND " + idColumn + " NOT IN (SELECT soundbankId FROM " + tableName + ")";
}

bool UnfinishedSoundbanks::mark (SQLiteTransaction& transaction, juce::int64 soundbankId, Stage stage)
{
    // NULL leaves the id to SQLite; list() sorts by that id.
    SQLiteStatement insert (transaction, juce::String ("INSERT INTO ") + tableName + " VALUES (NULL, ?, ?);");
    insert.bindInt64 (1, soundbankId);
    insert.bindInt (2, stage);
    return insert.insert() >= 0;
}

bool UnfinishedSoundbanks::unmark (SQLiteTransaction& transaction, juce::int64 soundbankId)
{
    SQLiteStatement remove (transaction, juce::String ("DELETE FROM ") + tableName + " WHERE soundbankId=?;");
    remove.bindInt64 (1, soundbankId);
    // True means the statement ran, even if the soundbank had no mark to delete.
    return remove.execute() == 0;
}

juce::Array<juce::int64> UnfinishedSoundbanks::list (SQLiteTransaction& transaction)
{
    juce::Array<juce::int64> ids;
    if (! isPresent (transaction))
        return ids;
    SQLiteStatement select (transaction, juce::String ("SELECT soundbankId FROM ") + tableName + " ORDER BY id;");
    select.next();
    // A soundbank marked for both stages appears once, at the place of its first mark.
    for (auto& row = select.getResult(); row.moveNext();)
        ids.addIfNotAlreadyThere (row.getInt64 (0));
    return ids;
}

juce::String UnfinishedSoundbanks::removeRows (juce::int64 soundbankId)
{
    // The links first, found through the soundbank's folders (SampleAncestor is indexed by
    // folder, not by sample), then the tags and the samples; each step stays within the
    // soundbank's own rows.
    const char* const steps[] = {
        "DELETE FROM SampleAncestor WHERE id IN (SELECT a.id FROM SoundbankFolder f JOIN SampleAncestor a"
        " ON a.folderId=f.id WHERE f.soundbankId=?1 LIMIT ?2);",
        "DELETE FROM SampleTag WHERE id IN (SELECT t.id FROM Sample s JOIN SampleTag t ON t.sampleId=s.id"
        " WHERE s.soundbankId=?1 LIMIT ?2);",
        "DELETE FROM Sample WHERE id IN (SELECT id FROM Sample WHERE soundbankId=?1 LIMIT ?2);",
    };
    // The order matters: links are found through folders and tags through samples, so deleting
    // those parents first would leave rows these queries can no longer reach. The limit sits in a
    // subquery because a plain SQLite build accepts no LIMIT on DELETE itself.
    for (const auto* sql : steps)
        if (auto error = deleteInSteps (soundbankId, sql); error.isNotEmpty())
            return error;

    SQLiteWritePace pace;
    if (pace.begin())
    {
        auto& transaction = pace.current();
        for (const auto* sql : { "DELETE FROM SoundbankFolder WHERE soundbankId=?;", "DELETE FROM Soundbank WHERE id=?;" })
        {
            SQLiteStatement remove (transaction, sql);
            remove.bindInt64 (1, soundbankId);
            remove.execute();
        }
        unmark (transaction, soundbankId);
    }
    // The results of the single deletions are not checked one by one; an error on the connection
    // fails the transaction, which keeps the mark along with the folders and the soundbank.
    const bool failed = pace.current().getConnection().hasErrors();
    pace.current().setFailed (failed);
    if (pace.end() != 0 || failed)
        return pace.getErrorText();
    return {};
}

juce::String UnfinishedSoundbanks::removeAll()
{
    juce::Array<juce::int64> marked;
    {
        // The ids are copied out and the reading transaction ended before removeRows opens its
        // own.
        SQLiteTransaction reading;
        marked = list (reading);
        reading.end();
    }
    juce::StringArray errors;
    // One soundbank's failure does not stop the others.
    for (auto id : marked)
        if (auto error = removeRows (id); error.isNotEmpty())
            errors.add (error);
    return errors.joinIntoString ("\n");
}
