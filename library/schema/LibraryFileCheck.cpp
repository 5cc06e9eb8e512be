#include "library/schema/LibraryFileCheck.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>

namespace
{
using Result = LibraryFileCheck::Result;
using State = LibraryFileCheck::State;

Result make (State state, const juce::String& reason)
{
    Result result;
    result.state = state;
    result.reason = reason;
    return result;
}

juce::uint32 bigEndian32 (const juce::uint8* bytes)
{
    return ((juce::uint32) bytes[0] << 24) | ((juce::uint32) bytes[1] << 16) | ((juce::uint32) bytes[2] << 8)
           | (juce::uint32) bytes[3];
}

/** What the 100-byte header says; an empty reason when it is sound. */
juce::String checkHeader (const juce::File& file)
{
    constexpr int headerSize = 100;
    juce::uint8 header[headerSize] {};
    {
        juce::FileInputStream in (file);
        if (in.failedToOpen())
            return {}; // not readable: SQLite reports that the way it always has
        if (in.read (header, headerSize) != headerSize)
            return "it is too short to be a database";
    }
    if (std::memcmp (header, "SQLite format 3", 16) != 0)
        return "it is not a SQLite database";

    const auto pageSizeField = ((juce::uint32) header[16] << 8) | header[17];
    const juce::int64 pageSize = pageSizeField == 1 ? 65536 : (juce::int64) pageSizeField;
    if (pageSize < 512 || pageSize > 65536 || ! juce::isPowerOfTwo (pageSize))
        return "its header is damaged";

    // The page count in the header is valid when the change counter matches the number it was
    // written with. A hot journal (a write cut short) restores the file when it is opened, and
    // a file in write-ahead-log mode keeps its newest pages beside it: neither is judged by size.
    const bool countValid = bigEndian32 (header + 24) == bigEndian32 (header + 92);
    const bool writeAheadLog = header[18] == 2;
    const auto journal = file.getSiblingFile (file.getFileName() + "-journal");
    if (countValid && ! writeAheadLog && journal.getSize() == 0)
    {
        const auto pages = (juce::int64) bigEndian32 (header + 28);
        if (pages * pageSize > file.getSize())
            return "it is shorter than its header says: it was cut off";
    }
    return {};
}

struct Closer
{
    void operator() (sqlite3* handle) const { sqlite3_close_v2 (handle); }
};
} // namespace

LibraryFileCheck::Result LibraryFileCheck::inspect (const juce::File& file, int lockWaitMs)
{
    if (! file.exists() || (file.existsAsFile() && file.getSize() == 0))
        return {}; // made by the library
    if (file.isDirectory())
        return make (State::damaged, "a folder is in its place");
    if (const auto reason = checkHeader (file); reason.isNotEmpty())
        return make (State::damaged, reason);

    sqlite3* opened = nullptr;
    const auto openResult = sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &opened, SQLITE_OPEN_READWRITE, nullptr);
    const std::unique_ptr<sqlite3, Closer> handle (opened);
    if (openResult != SQLITE_OK)
        return {}; // a file the library cannot open reports that itself, as before
    sqlite3_busy_timeout (handle.get(), juce::jmax (0, lockWaitMs));

    // One read of the list of tables: it needs a shared lock, which another connection's
    // exclusive lock (a long write, or a program holding the file) keeps it from getting.
    sqlite3_stmt* statement = nullptr;
    auto rc = sqlite3_prepare_v2 (handle.get(), "SELECT name FROM sqlite_master WHERE type='table';", -1, &statement, nullptr);
    juce::StringArray tables;
    if (rc == SQLITE_OK)
    {
        while ((rc = sqlite3_step (statement)) == SQLITE_ROW)
            tables.add (juce::String::fromUTF8 (reinterpret_cast<const char*> (sqlite3_column_text (statement, 0))));
    }
    const juce::String message = juce::String::fromUTF8 (sqlite3_errmsg (handle.get()));
    sqlite3_finalize (statement);

    switch (rc & 0xff)
    {
        case SQLITE_OK:
        case SQLITE_DONE:
            break;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return make (State::locked, "another program holds it locked");
        case SQLITE_NOTADB:
            return make (State::damaged, "it is not a SQLite database");
        case SQLITE_CORRUPT:
        case SQLITE_IOERR:
        case SQLITE_FORMAT:
            return make (State::damaged, message);
        default:
            return {}; // no access and the like: reported by the library's own statements
    }

    if (! tables.isEmpty() && ! tables.contains ("SchemaVersion") && ! tables.contains ("Soundbank"))
        return make (State::damaged, "it holds another program's data, not a Sonivo library");
    return {};
}

juce::String LibraryFileCheck::Result::getTitle() const
{
    switch (state)
    {
        case State::locked: return "Library in use";
        case State::damaged: return "Library database damaged";
        case State::usable: break;
    }
    return {};
}

juce::String LibraryFileCheck::Result::describe (const juce::File& file) const
{
    const auto path = file.getFullPathName().quoted();
    switch (state)
    {
        case State::locked:
            return "Another program is using the library database " + path
                   + " and did not release it within a few seconds, so the library could not be opened. "
                     "Close the other Sonivo Player or Kestrova Downloader, then open this program again.";
        case State::damaged:
            return "The library database " + path + " is damaged and cannot be read (" + reason
                   + "). It was left as it is. Move it out of its folder (keep it: it may still be recovered) and "
                     "open this program again: a new, empty library is then created, and the soundbanks can be "
                     "imported into it again.";
        case State::usable: break;
    }
    return {};
}

void LibraryFileCheck::runHere (const std::function<void()>& work)
{
    work();
}
