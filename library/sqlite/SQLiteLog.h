#pragma once

#include <juce_core/juce_core.h>

/** The four process-wide diagnostic loggers of the SQLite layer.

    Each category ("SQLiteConnection", "SQLiteStatement", "SQLiteTable", "SQLiteSchemaPatcher")
    has one CategoryLogger, created on first use, with the minimum level INFO: messages below
    it (the DEBUG line of statement preparation) are never printed.

    Threads: any thread may log; the loggers are created under the guarded initialisation of
    function-local statics.
*/
namespace SQLiteLog
{
enum class Category
{
    connection,
    statement,
    table,
    schemaPatcher
};

enum Level
{
    debug = 2,
    info = 3,
    error = 5
};

/** The minimum level of every SQLite logger. */
constexpr int minimumLevel = info;

/** Prints the message under the category when its level reaches the minimum level. */
void log (Category category, int level, const juce::String& message);
} // namespace SQLiteLog
