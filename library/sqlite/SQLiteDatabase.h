#pragma once

#include <juce_core/juce_core.h>

/** A value naming a database file.

    A default-constructed SQLiteDatabase takes the process-wide default path, which the library
    sets once it has located its file; every transaction opened afterwards then works on that
    file.

    A file can be refused (refusePath): every connection to it then fails at once without
    touching it.

    Threads: the default path and the refused files are guarded by a recursive lock; the value
    itself is plain data.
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

    enum class Refusal
    {
        forGood,    ///< until acceptPath (a damaged file, which nothing may write over)
        whileLocked ///< while another connection holds the file locked
    };

    /** Marks a file that no connection of this process may open, with the reason a refused
        connection reports: for good (until acceptPath), or while another program holds it
        locked, which every connection looks at again without waiting, so that nothing waits
        out the busy timeout for it meanwhile. Any thread. */
    static void refusePath (const juce::String& path, const juce::String& reason,
                            Refusal kind = Refusal::forGood);
    static void acceptPath (const juce::String& path);
    /** The reason the file is refused, or empty. */
    static juce::String getRefusal (const juce::String& path);

private:
    juce::String path;
};
