/*
 * Gives sample abbreviations that have no instrument row a place in a catch-all family. The
 * unknown ones are collected and merged with those already filed there; the family is then deleted
 * and written again, so its numbering runs from 1 without gaps.
 */
#include "library/schema/HandleUnknownInstrumentsPatch.h"

#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

namespace
{
// Pasted between single quotes into the SQL below, so it must not contain one.
const juce::String otherFamily = "Other";

juce::StringArray collectFirstColumn (SQLiteTransaction& transaction, const juce::String& sql)
{
    juce::StringArray texts;
    SQLiteStatement query (transaction, sql);
    query.next();

    auto& result = query.getResult();
    while (result.moveNext())
        texts.add (result.getText (0));

    return texts;
}
} // namespace

juce::String HandleUnknownInstrumentsPatch::apply (SQLiteTransaction& transaction)
{
    addUnknownInstruments (transaction);
    return transaction.getConnection().getErrorText();
}

void HandleUnknownInstrumentsPatch::addUnknownInstruments (SQLiteTransaction& transaction)
{
    // The left join leaves i.abbr null where a sample's abbreviation matches no instrument.
    auto abbreviations = collectFirstColumn (transaction, juce::String ("SELECT DISTINCT s.instrAbbr")
                                                              + " FROM Sample s" + " LEFT JOIN Instrument i"
                                                              + " ON (s.instrAbbr = i.abbr)" + " WHERE i.abbr IS NULL");
    if (abbreviations.isEmpty())
        return;

    // Read before the delete below, or these abbreviations would be lost.
    const auto existingOthers = collectFirstColumn (transaction, "SELECT DISTINCT i.abbr FROM Instrument i WHERE i.family = '"
                                                                     + otherFamily + "';");
    if (! existingOthers.isEmpty())
    {
        abbreviations.addArray (existingOthers);
        SQLiteStatement remove (transaction, "DELETE FROM Instrument WHERE family = '" + otherFamily + "';");
        remove.execute();
    }

    abbreviations.sort (true);

    SQLiteStatement insert (transaction, "INSERT INTO Instrument VALUES (NULL, ?, ?, ?, ?, ?, ?, ?)");
    for (int j = 0; j < abbreviations.size(); ++j)
    {
        insert.reset();
        insert.bindText (1, abbreviations[j]);
        insert.bindText (2, abbreviations[j]);
        // With "abc" already filed and "Kxx" and "zzz" new, the numbers become 1, 2 and 3.
        insert.bindInt (3, j + 1);
        insert.bindText (4, otherFamily);
        // Sorts this family behind the default ones, which count up from 1.
        insert.bindInt (5, 1000);
        insert.bindText (6, otherFamily);
        insert.bindText (7, otherFamily);
        insert.insert();
    }
}
