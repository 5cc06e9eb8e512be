#pragma once

#include <juce_core/juce_core.h>

/** A value naming a database file.

    A default-constructed SQLiteDatabase takes the process-wide default path, which the library
    sets once it has located its file; every transaction opened afterwards then works on that
    file.

    Threads: the default path is guarded by a recursive lock; the value itself is plain data.
*/
class SQLiteDatabase
{
public:
    /** Copies the process-wide default path (empty until setDefaultPath is called). */
    SQLiteDatabase();
    explicit SQLiteDatabase (const juce::String& path);
    virtual ~SQLiteDatabase() = default;

    SQLiteDatabase (const SQLiteDatabase&) = default;
    SQLiteDatabase& operator= (const SQLiteDatabase&) = default;

    const juce::String& getPath() const noexcept { return path; }

    static void setDefaultPath (const juce::String& newPath);
    static juce::String getDefaultPath();

private:
    juce::String path;
};
