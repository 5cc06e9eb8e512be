/*
 * Sends a message to the logger of its category once its level passes the minimum. The first
 * message that passes creates all four loggers together.
 */
#include "library/sqlite/SQLiteLog.h"

#include "controllable/toolbox/CategoryLogger.h"

namespace SQLiteLog
{
namespace
{
const CategoryLogger& loggerFor (Category category)
{
    static const CategoryLogger connection ("SQLiteConnection");
    static const CategoryLogger statement ("SQLiteStatement");
    static const CategoryLogger table ("SQLiteTable");
    static const CategoryLogger schemaPatcher ("SQLiteSchemaPatcher");

    switch (category)
    {
        case Category::connection: return connection;
        case Category::statement: return statement;
        case Category::table: return table;
        case Category::schemaPatcher: break;
    }
    // Category::schemaPatcher leaves the switch to arrive here, so a value outside the enum gets a
    // logger too.
    return schemaPatcher;
}
} // namespace

void log (Category category, int level, const juce::String& message)
{
    if (level >= minimumLevel)
        loggerFor (category).log (level, message);
}
} // namespace SQLiteLog
