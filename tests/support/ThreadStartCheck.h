#pragma once

namespace sonivo::test
{
/** Checks that tests start no thread, for the suites that the sanitizer build leaves out as
    single-threaded (see sonivo_add_test in cmake/SonivoTargets.cmake).

    The test programs of the suite build define pthread_create, forwarding to the C library's,
    and count every thread started through it (std::thread and juce::Thread both go there).
    With SONIVO_TEST_NO_THREADS set in the environment, install() adds a GoogleTest listener
    that names every test during which a thread was started, and failed() then says so;
    without it, install() does nothing and failed() stays false.

    install() first starts and joins a thread of its own: when that one is not counted (as
    under ThreadSanitizer, whose runtime defines pthread_create itself), the check cannot see
    threads and install() returns false rather than pass every test unseen.

    Both are called from main on the message thread: install() after GoogleTest is initialised
    and before the tests run, failed() after they ran.
*/
class ThreadStartCheck
{
public:
    static bool install();
    static bool failed();
};
} // namespace sonivo::test
