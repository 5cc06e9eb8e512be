#include "library/sqlite/SQLiteInterruption.h"

#include <sqlite3.h>

namespace
{
thread_local const std::atomic<bool>* currentFlag = nullptr;

// SQLite calls it every so many virtual machine steps; non-zero ends the statement.
int askFlag (void* flag)
{
    return static_cast<const std::atomic<bool>*> (flag)->load (std::memory_order_relaxed) ? 1 : 0;
}

// Steps between two looks at the flag: a few microseconds of work.
constexpr int stepsBetweenLooks = 500;
} // namespace

SQLiteInterruption::Scope::Scope (const std::atomic<bool>& flag) noexcept : previous (currentFlag)
{
    currentFlag = &flag;
}

SQLiteInterruption::Scope::~Scope()
{
    currentFlag = previous;
}

bool SQLiteInterruption::isInterrupted() noexcept
{
    return currentFlag != nullptr && currentFlag->load (std::memory_order_relaxed);
}

bool SQLiteInterruption::watch (sqlite3* handle)
{
    if (handle == nullptr || currentFlag == nullptr)
        return false;
    sqlite3_progress_handler (handle, stepsBetweenLooks, askFlag,
                              const_cast<void*> (static_cast<const void*> (currentFlag)));
    return true;
}

void SQLiteInterruption::unwatch (sqlite3* handle)
{
    if (handle != nullptr)
        sqlite3_progress_handler (handle, 0, nullptr, nullptr);
}
