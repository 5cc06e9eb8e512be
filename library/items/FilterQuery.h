#pragma once

#include "library/sqlite/SQLiteSelectBuilder.h"

class SQLiteStatement;

/** A piece of a WHERE clause with the values its "?" placeholders stand for, in text order.
    Values chosen or typed by the user (facet values, the search text) travel here and are
    bound to the statement, never written into the SQL text. */
struct SqlCondition
{
    juce::String text;
    juce::StringArray values;

    bool isEmpty() const noexcept { return text.isEmpty(); }

    /** text with each value's placeholder shown as a quoted literal; for logs and tests only. */
    juce::String describe() const;
};

/** The SELECT statement of the sample lists and facet levels: a SQLiteSelectBuilder whose
    where clause may hold "?" placeholders, with the values bound to them kept alongside in
    the same order. Placeholders appear only in where (columns, joins, grouping and order are
    code constants), so the values stay in step as long as where is changed through
    setWhere(); a filter item copies the whole query and narrows it.

    Threads: a plain value, copied by each filter item.
*/
class FilterQuery : public SQLiteSelectBuilder
{
public:
    juce::StringArray whereValues;

    SqlCondition getWhere() const { return { where, whereValues }; }
    void setWhere (const SqlCondition& condition);

    /** Binds the where values to parameters 1, 2, ... of a statement prepared from build().
        Returns 0, or the first failing SQLite result code. */
    int bindTo (SQLiteStatement& statement) const;
};
