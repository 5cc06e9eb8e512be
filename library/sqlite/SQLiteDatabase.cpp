#include "library/sqlite/SQLiteDatabase.h"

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
