#pragma once

namespace sonivo::test
{
/** Makes X protocol errors harmless for the whole process, as JUCE does for a standalone
    application only: each error is named on stderr and the program carries on.

    Without it Xlib's default handler ends the process with exit code 1 on the first error.
    On an X server shared with other programs such errors come without any fault of ours:
    JUCE asks the server about the window that holds the keyboard focus, which may belong to
    another program and be destroyed between two requests (BadWindow). Call it once, before
    JUCE opens its display connection; any thread. */
void ignoreXProtocolErrors ();
} // namespace sonivo::test
