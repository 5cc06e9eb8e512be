/*
 * Keeps idle prepared statements in a list ordered by use, with a map from SQL text to list
 * position for quick lookup. take() and give() change both together, so each text has one entry in
 * each.
 */
#include "library/sqlite/SQLiteStatementCache.h"

#include <sqlite3.h>

SQLiteStatementCache::~SQLiteStatementCache()
{
    clear();
}

sqlite3_stmt* SQLiteStatementCache::take (const juce::String& sql)
{
    const auto found = bySql.find (sql);
    if (found == bySql.end())
        return nullptr;

    auto* statement = found->second->statement;
    // The list entry goes first, because its position is read from the map entry erased next.
    recent.erase (found->second);
    bySql.erase (found);
    return statement;
}

void SQLiteStatementCache::give (const juce::String& sql, sqlite3_stmt* statement)
{
    if (statement == nullptr)
        return;

    // Reset releases the statement's read cursor and locks; its result code repeats an error of
    // the last step, which was reported then.
    sqlite3_reset (statement);
    sqlite3_clear_bindings (statement);

    // Two statements with the same text can be in use at once: the second take() finds nothing, so
    // its user compiles another.
    if (bySql.count (sql) != 0)
    {
        sqlite3_finalize (statement);
        return;
    }

    recent.push_front ({ sql, statement });
    bySql.emplace (sql, recent.begin());

    if (recent.size() > capacity)
    {
        // The map entry is erased before pop_back() destroys the text that serves as its key. The
        // 49th statement triggers this.
        auto& oldest = recent.back();
        sqlite3_finalize (oldest.statement);
        bySql.erase (oldest.sql);
        recent.pop_back();
    }
}

bool SQLiteStatementCache::holds (sqlite3_stmt* statement) const
{
    for (const auto& entry : recent)
        if (entry.statement == statement)
            return true;
    return false;
}

void SQLiteStatementCache::clear()
{
    for (auto& entry : recent)
        sqlite3_finalize (entry.statement);
    recent.clear();
    bySql.clear();
}
