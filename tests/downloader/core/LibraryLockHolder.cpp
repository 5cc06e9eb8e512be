// A child process for the application tests: another program that holds the library file's
// exclusive lock, as a long write does, until the test kills it (or two minutes pass).
//
//   library_lock_holder <database file> <marker file>   makes the marker file once it holds
//                                                      the lock

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <thread>

int main (int argc, char** argv)
{
    if (argc != 3)
        return 2;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2 (argv[1], &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 3;
    sqlite3_busy_timeout (handle, 10000);
    if (sqlite3_exec (handle, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return 4;
    if (std::FILE* marker = std::fopen (argv[2], "w"))
        std::fclose (marker);
    else
        return 5;
    std::this_thread::sleep_for (std::chrono::minutes (2));
    sqlite3_close_v2 (handle);
    return 0;
}
