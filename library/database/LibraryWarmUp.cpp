#include "library/database/LibraryWarmUp.h"

#include "library/filters/SampleSearchText.h"
#include "library/sqlite/SQLiteConnection.h"
#include "library/sqlite/SQLiteDatabase.h"
#include "library/sqlite/SQLiteInterruption.h"
#include "library/sqlite/SQLiteStatement.h"

#include <memory>
#include <vector>

namespace
{
juce::String quoted (const juce::String& name)
{
    return "\"" + name.replace ("\"", "\"\"") + "\"";
}

/** A count along every b-tree of the file: each table's own, each index's. */
juce::StringArray countingStatements (SQLiteConnection& connection)
{
    juce::StringArray statements;
    SQLiteStatement schema (connection, "SELECT type, name, tbl_name FROM sqlite_master WHERE type IN ('table', 'index')"
                                        " AND sql IS NOT NULL AND sql NOT LIKE 'CREATE VIRTUAL%'");
    schema.next();
    auto& row = schema.getResult();
    while (row.moveNext())
    {
        if (row.getText (0) == "table")
            statements.add ("SELECT count(*) FROM " + quoted (row.getText (1)) + " NOT INDEXED");
        else
            statements.add ("SELECT count(*) FROM " + quoted (row.getText (2)) + " INDEXED BY " + quoted (row.getText (1)));
    }
    return statements;
}
} // namespace

LibraryWarmUp::LibraryWarmUp() : juce::Thread ("Library warm-up")
{
}

LibraryWarmUp::~LibraryWarmUp()
{
    stopping.store (true);
    stopThread (-1);
}

void LibraryWarmUp::start()
{
    if (isThreadRunning())
        return;
    path = SQLiteDatabase().getPath();
    stopping.store (false);
    startThread (juce::Thread::Priority::low);
}

void LibraryWarmUp::run()
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const SQLiteInterruption::Scope scope (stopping);

    // Held at once, so that the pool lends each a handle of its own.
    std::vector<std::unique_ptr<SQLiteConnection>> handles;
    for (int i = 0; i < numHandles; ++i)
        handles.push_back (std::make_unique<SQLiteConnection> (path, SQLiteConnection::Reuse::pooled));

    const auto statements = countingStatements (*handles.front());
    for (auto& handle : handles)
    {
        for (const auto& sql : statements)
        {
            if (stopping.load())
                return;
            SQLiteStatement (*handle, sql).next();
        }
        if (! handle->hasErrors())
            handle->markWarm();
    }

    // The search's copy of the searchable text, as the first search would build it (within one
    // read transaction: the rows of the revision it is kept for). A file without a search
    // revision reports that and has no copy.
    if (! stopping.load() && SQLiteStatement (*handles.front(), "BEGIN").execute() == 0)
    {
        juce::String error;
        SampleSearchText::find (handles.front()->getHandle(), "\x1f", error);
        SQLiteStatement (*handles.front(), "COMMIT").execute();
    }
    lastRunMs.store (juce::Time::getMillisecondCounterHiRes() - started);
}
