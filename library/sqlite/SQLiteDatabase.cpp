#include "library/sqlite/SQLiteDatabase.h"

#include <sqlite3.h>

#include <atomic>
#include <map>

namespace
{
juce::CriticalSection& defaultPathLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::String& defaultPathStorage()
{
    static juce::String path;
    return path;
}

struct RefusedFile
{
    juce::String reason;
    SQLiteDatabase::Refusal kind = SQLiteDatabase::Refusal::forGood;
};

std::map<juce::String, RefusedFile>& refusedPaths()
{
    static std::map<juce::String, RefusedFile> paths;
    return paths;
}

// Read by every connection that opens: the lock is taken only when some file is refused.
std::atomic<bool> anyRefused { false };

/** Whether another connection holds the file locked right now: one read that does not wait. */
bool isLockedNow (const juce::String& path)
{
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2 (path.toRawUTF8(), &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    {
        sqlite3_close_v2 (handle);
        return false;
    }
    sqlite3_stmt* statement = nullptr;
    auto rc = sqlite3_prepare_v2 (handle, "SELECT count(*) FROM sqlite_master;", -1, &statement, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step (statement);
    sqlite3_finalize (statement);
    sqlite3_close_v2 (handle);
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}
} // namespace

SQLiteDatabase::SQLiteDatabase() : path (getDefaultPath())
{
}

SQLiteDatabase::SQLiteDatabase (const juce::String& databasePath) : path (databasePath)
{
}

void SQLiteDatabase::setDefaultPath (const juce::String& newPath)
{
    const juce::ScopedLock sl (defaultPathLock());
    defaultPathStorage() = newPath;
}

juce::String SQLiteDatabase::getDefaultPath()
{
    const juce::ScopedLock sl (defaultPathLock());
    return defaultPathStorage();
}

void SQLiteDatabase::refusePath (const juce::String& path, const juce::String& reason, Refusal kind)
{
    const juce::ScopedLock sl (defaultPathLock());
    refusedPaths()[path] = { reason.isNotEmpty() ? reason : juce::String ("refused"), kind };
    anyRefused = true;
}

void SQLiteDatabase::acceptPath (const juce::String& path)
{
    const juce::ScopedLock sl (defaultPathLock());
    refusedPaths().erase (path);
    anyRefused = ! refusedPaths().empty();
}

juce::String SQLiteDatabase::getRefusal (const juce::String& path)
{
    if (! anyRefused)
        return {};
    RefusedFile refusal;
    {
        const juce::ScopedLock sl (defaultPathLock());
        const auto found = refusedPaths().find (path);
        if (found == refusedPaths().end())
            return {};
        refusal = found->second;
    }
    // Looked at again (without waiting) at every connection: the file is free as soon as the
    // other program lets it go.
    if (refusal.kind == Refusal::whileLocked && ! isLockedNow (path))
    {
        acceptPath (path);
        return {};
    }
    return refusal.reason;
}
