#pragma once

#include "library/sqlite/SQLiteTable.h"

/** The table "SoundbankGenre": the genres of each serial prefix, one row per genre. Its
    default content comes from the built-in soundbank catalogue.

    Lifecycle and threads: as SQLiteTable.
*/
class DbTableGenre : public SQLiteTable
{
public:
    DbTableGenre();
    ~DbTableGenre() override = default;

    void insertDefaultContent (SQLiteTransaction& transaction) override;

    /** For each serial prefix (key) of the map, in order: deletes its genre rows, then writes
        one row per piece of its genre text split at "-" (pieces trimmed; empty pieces between
        two separators are kept; an empty text writes no row). */
    static void writeGenres (SQLiteTransaction& transaction, const juce::StringPairArray& genresBySerialPrefix);
};
