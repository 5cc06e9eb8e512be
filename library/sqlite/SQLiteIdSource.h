#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

struct sqlite3;

/** A table-valued function available in the SQL of every connection this layer opens:
    "IdSource(source, argument)" has one column, id, whose rows are the ids that the provider
    registered under source returns for argument, in ascending order. A query reads them with
    "x.id IN (SELECT id FROM IdSource('Name', ?))", binding the argument like any value.

    The scalar function "InIdSource(source, argument, x)" is 1 when x is one of those ids and 0
    otherwise. A condition on many rows reads better as "InIdSource('Name', ?, x.id)" than as an
    IN list: SQLite copies an IN list into a temporary index before the first row and looks each
    row up in it, while the function answers each row from a bit set made once per statement, so
    the planner keeps the scan it would choose without the condition (along a covering index, in
    the level's order). A short list reads better through the table: SQLite then starts from it.

    It lets SQL use a set of rows that this process computes faster than SQL can (such as the
    samples whose text contains a search text) without writing the ids into the SQL text or
    binding a long list. The provider runs on the thread and handle of the statement that
    reads the function, inside that statement's transaction, so whatever it reads there is the
    snapshot the statement reads.

    Lifecycle: providers are registered once and kept for the life of the process; a provider
    set again under the same name replaces the previous one for statements started later.

    Threads: setProvider may be called from any thread (the registry is locked briefly); a
    provider must allow calls from several threads at once, each on its own handle.
*/
struct SQLiteIdSource
{
    using Ids = std::vector<juce::int64>;

    /** Computes the ascending ids for argument on handle (the running statement's). Returns
        null and sets error to fail the statement. */
    using Provider = std::function<std::shared_ptr<const Ids> (sqlite3* handle, const juce::String& argument,
                                                               juce::String& error)>;

    static constexpr const char* functionName = "IdSource";
    static constexpr const char* memberFunctionName = "InIdSource";

    static void setProvider (const juce::String& source, Provider provider);

    /** Makes both functions known to a newly opened handle; returns SQLite's result code. */
    static int registerWith (sqlite3* handle);
};
