/*
 * Counts the threads that the process creates and ties them to the test that was running. The
 * pthread_create defined here raises one shared counter, which the listener reads before and after
 * each test. A difference sets a flag that nothing clears, so one offending test decides the final
 * answer.
 */
#include "tests/support/ThreadStartCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>
#include <thread>

namespace
{
std::atomic<int> started { 0 };
std::atomic<bool> anyStarted { false };

/** Prints each test that started a thread. */
class ThreadStartListener : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart (const ::testing::TestInfo&) override { before = started.load(); }

    void OnTestEnd (const ::testing::TestInfo& info) override
    {
        // The counter covers the whole process, so a thread started by another thread during the
        // test counts as well.
        const int count = started.load() - before;
        if (count == 0)
            return;
        anyStarted = true;
        std::printf ("[  THREAD  ] %s.%s started %d thread(s); its suite is listed as "
                     "single-threaded (SINGLE_THREADED_SUITES)\n",
                     info.test_suite_name(), info.name(), count);
    }

private:
    int before = 0;
};
} // namespace

#if ! defined(__SANITIZE_THREAD__)
// Takes the place of the C library's function for the whole program, the shared libraries'
// calls included, and hands every call on to it.
extern "C" int pthread_create (pthread_t* thread, const pthread_attr_t* attributes,
                               void* (*routine) (void*), void* argument)
{
    using Create = int (*) (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*);
    // RTLD_NEXT looks past this definition to the next one in load order; a plain call would
    // recurse.
    static const auto real = reinterpret_cast<Create> (dlsym (RTLD_NEXT, "pthread_create"));
    const int result = real (thread, attributes, routine, argument);
    // A creation that fails, for instance with EAGAIN, made no thread.
    if (result == 0)
        started.fetch_add (1);
    return result;
}
#endif

namespace sonivo::test
{
bool ThreadStartCheck::install()
{
    const char* wanted = std::getenv ("SONIVO_TEST_NO_THREADS");
    // Set but empty counts as unset.
    if (wanted == nullptr || *wanted == 0)
        return true;
    const int before = started.load();
    std::thread probe ([] {});
    probe.join();
    // The probe must move the counter by exactly one, say from 0 to 1.
    if (started.load() != before + 1)
        return false;
    ::testing::UnitTest::GetInstance()->listeners().Append (new ThreadStartListener);
    return true;
}

bool ThreadStartCheck::failed()
{
    return anyStarted.load();
}
} // namespace sonivo::test
