#pragma once

namespace sonivo::test
{
/** True in the ThreadSanitizer build. There every memory access costs many times what it
    costs elsewhere, and a table of cases that differ only in their numbers (a rate, a tempo,
    a name) runs through the same threads in every case: such a table can keep the cases that
    take different paths there, while the suite build runs every case. Never use it to change
    what a case checks. */
#if defined(__SANITIZE_THREAD__)
inline constexpr bool underThreadSanitizer = true;
#else
inline constexpr bool underThreadSanitizer = false;
#endif
} // namespace sonivo::test
