/*
 * Keeps a condition's text and values in step when set, shown or bound.
 */
#include "library/items/FilterQuery.h"

#include "library/sqlite/SQLiteStatement.h"

juce::String SqlCondition::describe() const
{
    juce::String shown;
    int valueIndex = 0;
    for (auto c : text)
    {
        // With the values used up, a "?" stays: "a=? OR b=?" with one value keeps its second.
        if (c == '?' && valueIndex < values.size())
            shown << SQLiteSelectBuilder::quote (values[valueIndex++]);
        else
            shown << juce::String::charToString (c);
    }
    return shown;
}

void FilterQuery::setWhere (const SqlCondition& condition)
{
    where = condition.text;
    whereValues = condition.values;
}

int FilterQuery::bindTo (SQLiteStatement& statement) const
{
    // SQLite numbers parameters from 1, so whereValues[0] binds to 1.
    for (int i = 0; i < whereValues.size(); ++i)
        if (const auto status = statement.bindText (i + 1, whereValues[i]))
            return status;
    return 0;
}
