// ThreadSanitizer settings of this test program, read by the sanitizer at start-up (the
// TSAN_OPTIONS of the environment come on top of them).
//
// Debian's cpprestsdk and OpenSSL are not built with ThreadSanitizer, so the sanitizer cannot
// see the synchronisation inside them:
// - reports whose stacks run through cpprestsdk (its reference counts, its task and socket
//   threads) are ignored; races in our own code, the stand-in and JUCE still count;
// - OpenSSL's locking while it loads the system's trusted certificates overflows the
//   sanitizer's lock-order detector (a CHECK failure inside the sanitizer, not a finding),
//   so that detector is off for this program. Data-race detection stays on;
// - cpprestsdk's response buffers lock a std::mutex that the sanitizer never saw initialised;
//   when such a buffer lands where an earlier one was freed, the sanitizer reports a lock of a
//   destroyed mutex from inside the library (every frame in libcpprest), so mutex reports
//   whose stacks run through it are ignored as well;
// - the same holds for the hand-shake of pplx cancellation tokens (header code, but compiled
//   into the uninstrumented library on the other side): cancelling while the library
//   deregisters its callback on a pool thread signals an event on that thread's stack, which
//   the sanitizer reports as a lock of a destroyed mutex.

extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_options();

extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libcpprest.so\n"
           "race:libcpprest.so\n"
           "mutex:libcpprest.so\n"
           "mutex:pplx::details::event_impl::set\n";
}

extern "C" const char* __tsan_default_options()
{
    return "detect_deadlocks=0";
}
