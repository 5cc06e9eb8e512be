#pragma once

#include <juce_core/juce_core.h>

/** The parts of one SELECT statement, filled field by field by the library queries and the
    facet filters and copied by value (each filter item keeps its own copy).

    build() joins the parts into the statement text; addJoin() adds an inner join once per
    table and alias. Values from outside belong in bound parameters; quote() makes a text
    literal for the few places that write a value into the text.

    Threads: a plain value; no shared state.
*/
class SQLiteSelectBuilder
{
public:
    juce::String columns;
    juce::String from;
    juce::String joins;
    juce::String where;
    juce::String groupBy;
    juce::String orderBy;
    juce::StringPairArray joinedTables { true }; // table name (any case) -> alias

    void setFrom (const juce::String& table, const juce::String& alias);

    /** Appends " INNER JOIN table alias ON condition" unless this table was already joined
        under exactly this alias. */
    void addJoin (const juce::String& table, const juce::String& alias, const juce::String& condition);

    /** Doubles every apostrophe and wraps the text in apostrophes. */
    static juce::String quote (const juce::String& text);

    juce::String build() const;
};
