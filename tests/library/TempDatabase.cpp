#include "tests/library/TempDatabase.h"

#include "library/sqlite/SQLiteDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace sonivo::test
{
namespace
{
// Plain SQLite access, independent of the code under test.
struct RawConnection
{
    explicit RawConnection (const juce::File& file)
    {
        if (sqlite3_open (file.getFullPathName().toRawUTF8(), &db) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << file.getFullPathName();
        // The library under test may be reading its file on a thread of its own (warm-up,
        // statistics); wait for it as the product's own connections do.
        sqlite3_busy_timeout (db, 10000);
    }
    ~RawConnection() { sqlite3_close (db); }

    sqlite3* db = nullptr;
};
} // namespace

TempDatabase::TempDatabase()
    // HOME is a fresh folder of this test process; the unique name keeps fixtures of one
    // process apart as well.
    : folder (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                  .getChildFile ("sonivo-db-" + juce::Uuid().toString()))
{
    folder.createDirectory();
    file = folder.getChildFile ("test.db");
    SQLiteDatabase::setDefaultPath (file.getFullPathName());
}

TempDatabase::~TempDatabase()
{
    SQLiteDatabase::setDefaultPath ({});
    folder.deleteRecursively();
}

void rawExec (const juce::File& file, const juce::String& sql)
{
    RawConnection connection (file);
    char* message = nullptr;
    if (sqlite3_exec (connection.db, sql.toRawUTF8(), nullptr, nullptr, &message) != SQLITE_OK)
        ADD_FAILURE() << "SQL failed: " << (message != nullptr ? message : "") << " in " << sql;
    sqlite3_free (message);
}

juce::StringArray rawColumn (const juce::File& file, const juce::String& sql)
{
    RawConnection connection (file);
    juce::StringArray rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2 (connection.db, sql.toRawUTF8(), -1, &statement, nullptr) != SQLITE_OK)
    {
        ADD_FAILURE() << "cannot prepare " << sql << ": " << sqlite3_errmsg (connection.db);
        return rows;
    }
    while (sqlite3_step (statement) == SQLITE_ROW)
    {
        const auto* text = reinterpret_cast<const char*> (sqlite3_column_text (statement, 0));
        rows.add (text != nullptr ? juce::String::fromUTF8 (text) : juce::String());
    }
    sqlite3_finalize (statement);
    return rows;
}

juce::int64 rawScalar (const juce::File& file, const juce::String& sql)
{
    const auto rows = rawColumn (file, sql);
    return rows.isEmpty() ? 0 : rows[0].getLargeIntValue();
}

void TempDatabase::exec (const juce::String& sql) const
{
    rawExec (file, sql);
}

juce::StringArray TempDatabase::column (const juce::String& sql) const
{
    return rawColumn (file, sql);
}

juce::int64 TempDatabase::scalar (const juce::String& sql) const
{
    return rawScalar (file, sql);
}
} // namespace sonivo::test
