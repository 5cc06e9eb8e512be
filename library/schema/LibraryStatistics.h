#pragma once

#include <juce_core/juce_core.h>

class SQLiteConnection;

/** SQLite's statistics of the library file (the table sqlite_stat1), by which the planner picks
    among the sample table's many indexes the one for each level's conditions.

    A file whose statistics were gathered when it held a few samples (or never) leads the
    planner to indexes that read far more rows than the level shows, once the library has grown.
    Imports therefore gather them again when they are missing or the sample table has grown or
    shrunk by half since: from a sample of each index (analysisRowLimit rows), which takes
    some tens of milliseconds where reading every index whole takes seconds in a large library.
    A sample of 1,000 rows left the planner choosing as without statistics; 10,000 as with
    statistics of every row.

    Threads: any thread, on a connection that thread owns; the gathering writes to the file.
*/
class LibraryStatistics
{
public:
    /** The rows of each index that the statistics are gathered from. */
    static constexpr int analysisRowLimit = 10000;

    /** Whether the statistics are missing while the sample table has rows, or were gathered
        when it held fewer than two thirds or more than one and a half times its rows now. */
    static bool areOutdated (SQLiteConnection& connection);

    /** Gathers the statistics again when they are outdated; true when they were. A failure is
        only reported on the connection. */
    static bool refreshIfOutdated (SQLiteConnection& connection);
};
