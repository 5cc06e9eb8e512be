#include "library/schema/LibraryStatistics.h"

#include "library/sqlite/SQLiteConnection.h"
#include "library/sqlite/SQLiteStatement.h"

namespace
{
/** The first value of the statement's first row as a number, -1 when it has no row. */
juce::int64 firstNumber (SQLiteConnection& connection, const juce::String& sql)
{
    SQLiteStatement statement (connection, sql);
    statement.next();
    auto& row = statement.getResult();
    return row.moveNext() ? row.getText (0).getLargeIntValue() : -1;
}
} // namespace

bool LibraryStatistics::areOutdated (SQLiteConnection& connection)
{
    const auto rows = firstNumber (connection, "SELECT count(*) FROM Sample");
    if (rows <= 0)
        return false;
    if (firstNumber (connection, "SELECT count(*) FROM sqlite_master WHERE name='sqlite_stat1'") <= 0)
        return true;

    // The first number of an index's statistics is the rows of its table when they were gathered.
    const auto recorded = firstNumber (connection, "SELECT stat FROM sqlite_stat1 WHERE tbl='Sample' AND idx IS NOT NULL");
    if (recorded <= 0)
        return true;
    return rows * 3 < recorded * 2 || rows * 2 > recorded * 3;
}

bool LibraryStatistics::refreshIfOutdated (SQLiteConnection& connection)
{
    if (! areOutdated (connection))
        return false;
    SQLiteStatement (connection, "PRAGMA analysis_limit=" + juce::String (analysisRowLimit)).next();
    SQLiteStatement (connection, "ANALYZE").execute();
    // The handle may be lent again: a later "analyze;" (removals, the optimize task) reads every row.
    SQLiteStatement (connection, "PRAGMA analysis_limit=0").next();
    return true;
}
