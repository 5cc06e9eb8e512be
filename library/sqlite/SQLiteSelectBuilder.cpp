/*
 * Collects the clauses of a SELECT and joins them in the order SQL demands. Optional clauses are
 * left out when empty, but columns and from are written regardless, so both must be filled before
 * build().
 */
#include "library/sqlite/SQLiteSelectBuilder.h"

void SQLiteSelectBuilder::setFrom (const juce::String& table, const juce::String& alias)
{
    from = table + " " + alias;
}

void SQLiteSelectBuilder::addJoin (const juce::String& table, const juce::String& alias, const juce::String& condition)
{
    // An absent key also reads as the empty alias, so look for the key itself first.
    if (joinedTables.getAllKeys().contains (table, true) && joinedTables.getValue (table, {}) == alias)
        return;

    joins << " INNER JOIN " << table << " " << alias << " ON " << condition;
    joinedTables.set (table, alias);
}

juce::String SQLiteSelectBuilder::quote (const juce::String& text)
{
    // The text it's becomes 'it''s', which SQL reads back as it's.
    return "'" + text.replace ("'", "''") + "'";
}

juce::String SQLiteSelectBuilder::build() const
{
    auto sql = "SELECT " + columns + " FROM " + from;

    // Every join that addJoin appends starts with its own space, so no separator is added.
    if (joins.isNotEmpty())
        sql << joins;
    if (where.isNotEmpty())
        sql << " WHERE " << where;
    if (groupBy.isNotEmpty())
        sql << " GROUP BY " << groupBy;
    if (orderBy.isNotEmpty())
        sql << " ORDER BY " << orderBy;

    return sql;
}
