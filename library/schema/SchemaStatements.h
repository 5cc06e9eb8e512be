#pragma once

#include <juce_core/juce_core.h>

class SQLiteTransaction;

/** Runs the statements one after another in the transaction. At the first that fails the
    transaction is marked failed and the connection's error text (or failureText when SQLite
    gave none) is returned; an empty result means every statement ran. */
juce::String executeSchemaStatements (SQLiteTransaction& transaction, const juce::StringArray& statements,
                                      const juce::String& failureText);

/** Whether sqlite_master holds every one of the names (tables, indexes or triggers). */
bool schemaHoldsAll (SQLiteTransaction& transaction, const juce::StringArray& names);
