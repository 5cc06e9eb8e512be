/*
 * Fills the genre table from pairs of serial prefix and genre text, one row per genre. Each prefix
 * is cleared before its genres are inserted, so writing the same pairs again leaves no duplicates,
 * and prefixes not in the pairs keep their rows.
 */
#include "library/schema/DbTableGenre.h"

#include "library/schema/SoundbankCatalogue.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

DbTableGenre::DbTableGenre() : SQLiteTable ("SoundbankGenre")
{
}

void DbTableGenre::insertDefaultContent (SQLiteTransaction& transaction)
{
    writeGenres (transaction, SoundbankCatalogue());
}

void DbTableGenre::writeGenres (SQLiteTransaction& transaction, const juce::StringPairArray& genresBySerialPrefix)
{
    SQLiteStatement remove (transaction, "DELETE FROM SoundbankGenre WHERE serialPrefix=?;");
    SQLiteStatement insert (transaction, "INSERT INTO SoundbankGenre VALUES (null, ?, ?);");

    const auto& serialPrefixes = genresBySerialPrefix.getAllKeys();
    const auto& genreTexts = genresBySerialPrefix.getAllValues();

    for (int i = 0; i < serialPrefixes.size(); ++i)
    {
        const auto& serialPrefix = serialPrefixes[i];
        const auto genres = genreTexts[i].trim();

        // Both statements are prepared once and reused, so each is reset before new values are
        // bound.
        remove.reset();
        remove.bindText (1, serialPrefix);
        remove.execute();

        // "House-Deep Tech" gives the rows "House" and "Deep Tech"; an empty text gives none,
        // which leaves the prefix without genres.
        for (const auto& piece : juce::StringArray::fromTokens (genres, "-", ""))
        {
            insert.reset();
            insert.bindText (1, piece.trim());
            insert.bindText (2, serialPrefix);
            insert.insert();
        }
    }
}
