/*
 * Scans a SQLite file table by table for structural damage and turns what SQLite finds into a
 * LibraryFileCheck::Result. check() works on the calling thread; Runner calls it from its own
 * low-priority thread and passes the result to a callback. Both share one atomic flag, which is
 * polled between tables and from inside running statements, so a long scan can be cut short.
 */
#include "library/schema/LibraryIntegrityCheck.h"

#include <sqlite3.h>

#include <memory>

namespace
{
struct CheckHandleCloser
{
    void operator() (sqlite3* handle) const { sqlite3_close_v2 (handle); }
};

LibraryFileCheck::Result damaged (const juce::String& finding)
{
    LibraryFileCheck::Result result;
    result.state = LibraryFileCheck::State::damaged;
    result.reason = "damage was found inside it: " + finding;
    return result;
}

bool isDamage (int code)
{
    // Extended result codes keep the primary code in their low byte: SQLITE_CORRUPT_INDEX is 779,
    // and 779 & 0xff gives 11, SQLITE_CORRUPT.
    const auto primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

// A non-zero return makes SQLite abandon the running statement with SQLITE_INTERRUPT, which
// isDamage() does not count as damage.
int stopWhenAsked (void* flag)
{
    return static_cast<const std::atomic<bool>*> (flag)->load() ? 1 : 0;
}
} // namespace

LibraryFileCheck::Result LibraryIntegrityCheck::check (const juce::File& file, const std::atomic<bool>& stop)
{
    if (! file.existsAsFile() || file.getSize() == 0)
        return {};

    sqlite3* opened = nullptr;
    const auto openResult = sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &opened, SQLITE_OPEN_READONLY, nullptr);
    // Owned before the result is looked at, because a failed open usually still yields a handle
    // that has to be closed.
    const std::unique_ptr<sqlite3, CheckHandleCloser> handle (opened);
    if (openResult != SQLITE_OK)
        return {};
    // A writer's commit holds the file for moments: the check waits for it.
    sqlite3_busy_timeout (handle.get(), 10000);
    // SQLite keeps the flag's address, so stop must outlive the handle. The cast only satisfies
    // the C signature; the callback just reads.
    sqlite3_progress_handler (handle.get(), 1000, stopWhenAsked, const_cast<std::atomic<bool>*> (&stop));

    const auto runRows = [&handle] (const juce::String& sql, juce::StringArray& rows) -> int
    {
        sqlite3_stmt* statement = nullptr;
        auto rc = sqlite3_prepare_v2 (handle.get(), sql.toRawUTF8(), -1, &statement, nullptr);
        if (rc == SQLITE_OK)
            while ((rc = sqlite3_step (statement)) == SQLITE_ROW)
                rows.add (juce::String::fromUTF8 (reinterpret_cast<const char*> (sqlite3_column_text (statement, 0))));
        sqlite3_finalize (statement);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    };

    juce::StringArray tables;
    if (const auto rc = runRows ("SELECT name FROM sqlite_master WHERE type='table';", tables); rc != SQLITE_OK)
        return isDamage (rc) && ! stop.load() ? damaged (juce::String::fromUTF8 (sqlite3_errmsg (handle.get())))
                                              : LibraryFileCheck::Result();

    for (const auto& table : tables)
    {
        if (stop.load())
            return {};
        juce::StringArray findings;
        const auto rc = runRows ("PRAGMA quick_check(\"" + table.replace ("\"", "\"\"") + "\");", findings);
        if (rc != SQLITE_OK)
        {
            if (isDamage (rc) && ! stop.load())
                return damaged (juce::String::fromUTF8 (sqlite3_errmsg (handle.get())));
            continue; // busy past the wait, stopped, or a table the pragma does not take
        }
        // A sound table yields exactly one row, "ok". One row of findings can span several lines,
        // hence the joining and splitting below.
        if (findings.size() != 1 || findings[0] != "ok")
        {
            // The first finding, without the line that names the database.
            juce::String first;
            for (const auto& line : juce::StringArray::fromLines (findings.joinIntoString ("\n")))
                if (first.isEmpty() && line.trim().isNotEmpty() && ! line.startsWith ("***"))
                    first = line.trim();
            return damaged (first.substring (0, 200));
        }
    }
    return {};
}

LibraryIntegrityCheck::Runner::Runner() : juce::Thread ("Library check")
{
}

LibraryIntegrityCheck::Runner::~Runner()
{
    // Set before the wait, which has no time limit and would otherwise last until the whole scan
    // ends.
    stopping.store (true);
    stopThread (-1);
}

void LibraryIntegrityCheck::Runner::start (const juce::File& fileToCheck,
                                           std::function<void (const LibraryFileCheck::Result&)> onVerdict)
{
    file = fileToCheck;
    verdict = std::move (onVerdict);
    stopping.store (false);
    startThread (juce::Thread::Priority::low);
}

void LibraryIntegrityCheck::Runner::run()
{
    const auto result = check (file, stopping);
    // A stopped check returns a usable result that proves nothing, so it is dropped. Once past
    // this test the callback runs even if the destructor has begun, and must not wait for the
    // owner's thread.
    if (! stopping.load() && verdict != nullptr)
        verdict (result);
}
