/*
 * Holds a database file's lock through a raw SQLite handle, apart from the library's own
 * connection class, and sets that class's waiting time for as long as a test needs it.
 */
#include "tests/library/ExclusiveLock.h"

#include "library/sqlite/SQLiteConnection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace sonivo::test
{
ExclusiveLock::ExclusiveLock (const juce::File& file)
{
    EXPECT_EQ (sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &handle, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Has to come before BEGIN EXCLUSIVE, which would otherwise return SQLITE_BUSY at once when it
    // meets a reader.
    sqlite3_busy_timeout (handle, 10000);
    EXPECT_EQ (sqlite3_exec (handle, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
}

ExclusiveLock::~ExclusiveLock()
{
    sqlite3_exec (handle, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close_v2 (handle);
}

LongBusyTimeout::LongBusyTimeout()
{
    SQLiteConnection::setBusyTimeoutMs (10 * 60 * 1000);
}

LongBusyTimeout::~LongBusyTimeout()
{
    // Restores the default, not the value found on construction.
    SQLiteConnection::setBusyTimeoutMs (SQLiteConnection::defaultBusyTimeoutMs);
}

juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (file.existsAsFile())
        file.loadFileAsData (bytes);
    return bytes;
}
} // namespace sonivo::test
