#pragma once

#include <cstddef>

/** Brings every page of the program file that holds the player's code (the plug-in's shared
    object, or the program the player is linked into) into memory and maps it, so that the
    audio thread never sleeps on a page of code or constant data read from disk the first time
    it takes a path (a major page fault: tens of microseconds on an idle disk, milliseconds on
    a busy one). The system may still evict pages under memory pressure.

    Returns the bytes covered, 0 where the system offers no such request or in a build under
    AddressSanitizer or ThreadSanitizer, which watch every read of the program's globals and
    their guard zones (there it does nothing).
    Threads: any thread but the audio thread (it reads from disk). */
std::size_t makeOwnCodeResident ();

/** Whether makeOwnCodeResident does its work in this build (not under the sanitizers). */
bool canMakeOwnCodeResident ();

/** The share (0 to 1) of those pages that the system holds in memory now; -1 when it cannot
    tell. */
double residentShareOfOwnCode ();
