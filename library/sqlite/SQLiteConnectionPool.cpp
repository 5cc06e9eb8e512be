#include "library/sqlite/SQLiteConnectionPool.h"

#include "library/sqlite/SQLiteIdSource.h"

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

class Pool
{
public:
    ~Pool() { closeIdle(); }

    /** Removes and returns a kept handle of the file the lease names, or null; closes kept
        handles of files that are no longer at that path. */
    sqlite3* take (const Lease& wanted)
    {
        std::vector<sqlite3*> stale;
        sqlite3* found = nullptr;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            // The most recently kept handle first: its cache is the warmest.
            for (auto it = idle.rbegin(); it != idle.rend(); ++it)
            {
                if (it->path != wanted.path)
                    continue;
                if (! sameFile (*it, wanted))
                    stale.push_back (it->handle);
                else if (found == nullptr)
                    found = it->handle;
            }
            idle.erase (std::remove_if (idle.begin(), idle.end(),
                                        [&] (const Lease& kept)
                                        {
                                            return kept.handle == found
                                                   || std::find (stale.begin(), stale.end(), kept.handle)
                                                          != stale.end();
                                        }),
                        idle.end());
        }
        for (auto* handle : stale)
            sqlite3_close_v2 (handle);
        return found;
    }

    void keep (const Lease& lease)
    {
        sqlite3* evicted = nullptr;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            idle.push_back (lease);
            if ((int) idle.size() > SQLiteConnectionPool::maxIdle)
            {
                evicted = idle.front().handle;
                idle.pop_front();
            }
        }
        if (evicted != nullptr)
            sqlite3_close_v2 (evicted);
    }

    void closeIdle()
    {
        std::deque<Lease> closing;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            closing.swap (idle);
        }
        for (auto& kept : closing)
            sqlite3_close_v2 (kept.handle);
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

SQLiteConnectionPool::Lease SQLiteConnectionPool::acquire (const juce::String& path, int busyTimeoutMs,
                                                           juce::String& error)
{
    Lease lease;
    lease.path = path;
    if (identify (lease))
        lease.handle = pool().take (lease);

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
        const auto mmap = "PRAGMA mmap_size=" + juce::String (mmapBytes) + ";";
        sqlite3_exec (opened, mmap.toRawUTF8(), nullptr, nullptr, nullptr);
        SQLiteIdSource::registerWith (opened);
        lease.handle = opened;
        if (! identify (lease))
            lease.device = lease.inode = 0;
    }

    // The timeout may have changed since the handle was opened.
    sqlite3_busy_timeout (lease.handle, busyTimeoutMs);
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
    const bool idle = sqlite3_get_autocommit (lease.handle) != 0 && sqlite3_next_stmt (lease.handle, nullptr) == nullptr;
    if (idle && identify (now) && sameFile (now, lease))
        pool().keep (lease);
    else
        sqlite3_close_v2 (lease.handle);
}

void SQLiteConnectionPool::closeIdle()
{
    pool().closeIdle();
}

int SQLiteConnectionPool::getNumIdle()
{
    return pool().size();
}
