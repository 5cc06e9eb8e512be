#pragma once

#include <juce_core/juce_core.h>

class SQLiteTransaction;

/** The soundbanks whose rows are not whole, kept in the table "UnfinishedSoundbank": a
    soundbank whose rows an import is writing in short transactions (stage importing), and a
    soundbank that an import replaced and whose rows are being removed (stage replaced).

    Lists of soundbanks (the library's, the downloader's) leave them out, so that nobody sees a
    soundbank half written or half removed, and an import or removal cut short (a killed
    process) leaves its rows marked: the next import, which holds the import lock and so knows
    that nobody is still writing them, removes them (removeAll).

    Threads: the functions run on the caller's thread, in the transaction given or in
    transactions of their own.
*/
struct UnfinishedSoundbanks
{
    enum Stage
    {
        importing = 1,
        replaced = 2
    };

    static constexpr const char* tableName = "UnfinishedSoundbank";

    /** Whether the file has the table (one whose schema update has not run yet has none). */
    static bool isPresent (SQLiteTransaction& transaction);

    /** " AND <idColumn> NOT IN (...)": the condition that leaves unfinished soundbanks out of a
        query that names the soundbank's id as idColumn; empty when the file has no table. */
    static juce::String excluding (SQLiteTransaction& transaction, const juce::String& idColumn);

    /** Marks or unmarks the soundbank; false when the statement failed (reported on the
        connection). */
    static bool mark (SQLiteTransaction& transaction, juce::int64 soundbankId, Stage stage);
    static bool unmark (SQLiteTransaction& transaction, juce::int64 soundbankId);

    /** The marked soundbanks, in the order they were marked. */
    static juce::Array<juce::int64> list (SQLiteTransaction& transaction);

    /** Removes every row of the soundbank (its samples' ancestors and tags, its samples, its
        folders, its Soundbank row) in short transactions (SQLiteWritePace), its mark with the
        last, so that an end cut short leaves it marked for the next. Returns the error text,
        empty on success. */
    static juce::String removeRows (juce::int64 soundbankId);

    /** Removes the rows of every marked soundbank. Only for the holder of the import lock:
        another import may be writing the rows it marked. Returns the error text, empty on
        success. */
    static juce::String removeAll();
};
