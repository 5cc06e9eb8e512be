#include "library/sqlite/SQLiteConnectionPool.h"

#include "library/sqlite/SQLiteIdSource.h"
#include "library/sqlite/SQLiteTurns.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

namespace
{
using Lease = SQLiteConnectionPool::Lease;

/** Sets device and inode of the file now at the lease's path; false when there is none. An
    open handle keeps its file's inode alive, so another file made at the same path never
    looks like the one a kept handle has open. */
bool identify (Lease& lease)
{
    struct stat info;
    if (::stat (lease.path.toRawUTF8(), &info) != 0)
        return false;
    lease.device = (juce::uint64) info.st_dev;
    lease.inode = (juce::uint64) info.st_ino;
    return true;
}

bool sameFile (const Lease& a, const Lease& b)
{
    return a.path == b.path && a.device == b.device && a.inode == b.inode;
}

/** Finalizes the kept statements, then closes the handle (close_v2 waits for any other). */
void close (const Lease& lease)
{
    if (lease.statements != nullptr)
        lease.statements->clear();
    sqlite3_close_v2 (lease.handle);
}

/** No transaction open and no statement alive outside the handle's cache. */
bool isIdle (const Lease& lease)
{
    if (sqlite3_get_autocommit (lease.handle) == 0)
        return false;
    for (auto* statement = sqlite3_next_stmt (lease.handle, nullptr); statement != nullptr;
         statement = sqlite3_next_stmt (lease.handle, statement))
        if (lease.statements == nullptr || ! lease.statements->holds (statement))
            return false;
    return true;
}

class Pool
{
public:
    ~Pool() { closeIdle(); }

    /** Removes and returns a kept handle of the file the lease names (with its statements), or
        an empty lease; closes kept handles of files that are no longer at that path. */
    Lease take (const Lease& wanted)
    {
        std::vector<Lease> stale;
        Lease found;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            // A warm handle first, then the most recently kept: its cache is the warmest.
            for (auto it = idle.rbegin(); it != idle.rend(); ++it)
            {
                if (it->path != wanted.path)
                    continue;
                if (! sameFile (*it, wanted))
                    stale.push_back (*it);
                else if (found.handle == nullptr || (it->warm && ! found.warm))
                    found = *it;
            }
            idle.erase (std::remove_if (idle.begin(), idle.end(),
                                        [&] (const Lease& kept)
                                        {
                                            return kept.handle == found.handle
                                                   || std::any_of (stale.begin(), stale.end(), [&] (const Lease& s)
                                                                   { return s.handle == kept.handle; });
                                        }),
                        idle.end());
        }
        for (auto& lease : stale)
            close (lease);
        return found;
    }

    void keep (const Lease& lease)
    {
        Lease evicted;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            idle.push_back (lease);
            if ((int) idle.size() > SQLiteConnectionPool::maxIdle)
            {
                evicted = idle.front();
                idle.pop_front();
            }
        }
        if (evicted.handle != nullptr)
            close (evicted);
    }

    void closeIdle()
    {
        std::deque<Lease> closing;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            closing.swap (idle);
        }
        for (auto& kept : closing)
            close (kept);
    }

    int size()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return (int) idle.size();
    }

private:
    std::mutex mutex;
    std::deque<Lease> idle;
};

Pool& pool()
{
    static Pool instance;
    return instance;
}
} // namespace

SQLiteConnectionPool::Lease SQLiteConnectionPool::acquire (const juce::String& path, juce::String& error)
{
    Lease lease;
    lease.path = path;
    if (identify (lease))
        if (auto kept = pool().take (lease); kept.handle != nullptr)
            lease = kept;

    if (lease.handle == nullptr)
    {
        sqlite3* opened = nullptr;
        const auto rc = sqlite3_open_v2 (path.toRawUTF8(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK)
        {
            error = opened != nullptr ? juce::String::fromUTF8 (sqlite3_errmsg (opened))
                                      : juce::String (sqlite3_errstr (rc));
            // SQLite hands out a handle even when the open fails; it must still be closed.
            sqlite3_close_v2 (opened);
            return {};
        }
        const auto pragmas = "PRAGMA mmap_size=" + juce::String (mmapBytes) + "; PRAGMA temp_store=MEMORY;";
        sqlite3_exec (opened, pragmas.toRawUTF8(), nullptr, nullptr, nullptr);
        SQLiteIdSource::registerWith (opened);
        SQLiteTurns::installWaiting (opened);
        lease.handle = opened;
        lease.statements = std::make_shared<SQLiteStatementCache>();
        if (! identify (lease))
            lease.device = lease.inode = 0;
    }

    return lease;
}

void SQLiteConnectionPool::release (const Lease& lease)
{
    if (lease.handle == nullptr)
        return;

    // A transaction still open or a statement still alive would carry over into the next
    // connection, and a file no longer at its path is not asked for again: such handles are
    // closed (which rolls back what is open).
    Lease now;
    now.path = lease.path;
    if (isIdle (lease) && identify (now) && sameFile (now, lease))
        pool().keep (lease);
    else
        close (lease);
}

void SQLiteConnectionPool::closeIdle()
{
    pool().closeIdle();
}

int SQLiteConnectionPool::getNumIdle()
{
    return pool().size();
}
