#include "library/sqlite/SQLiteDatabase.h"

#include <atomic>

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

juce::StringPairArray& refusedPaths()
{
    static juce::StringPairArray paths (false);
    return paths;
}

// Read by every connection that opens: the lock is taken only when some file is refused.
std::atomic<bool> anyRefused { false };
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

void SQLiteDatabase::refusePath (const juce::String& path, const juce::String& reason)
{
    const juce::ScopedLock sl (defaultPathLock());
    refusedPaths().set (path, reason.isNotEmpty() ? reason : juce::String ("refused"));
    anyRefused = true;
}

void SQLiteDatabase::acceptPath (const juce::String& path)
{
    const juce::ScopedLock sl (defaultPathLock());
    refusedPaths().remove (juce::StringRef (path));
    anyRefused = refusedPaths().size() > 0;
}

juce::String SQLiteDatabase::getRefusal (const juce::String& path)
{
    if (! anyRefused)
        return {};
    const juce::ScopedLock sl (defaultPathLock());
    return refusedPaths().getValue (path, {});
}
