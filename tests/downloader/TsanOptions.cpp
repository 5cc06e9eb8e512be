// ThreadSanitizer settings of this test program, read by the sanitizer at start-up (the
// TSAN_OPTIONS of the environment come on top of them).
//
// Debian's cpprestsdk and OpenSSL are not built with ThreadSanitizer, so the sanitizer cannot
// see the synchronisation inside them:
// - reports whose stacks run through cpprestsdk (its reference counts, its task and socket
//   threads) are ignored; races in our own code, the stand-in and JUCE still count;
// - OpenSSL's locking while it loads the system's trusted certificates overflows the
//   sanitizer's lock-order detector (a CHECK failure inside the sanitizer, not a finding),
//   so that detector is off for this program. Data-race detection stays on.

extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_options();

extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libcpprest.so\n"
           "race:libcpprest.so\n";
}

extern "C" const char* __tsan_default_options()
{
    return "detect_deadlocks=0";
}
