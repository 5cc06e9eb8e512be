/*
 * Installs an Xlib error handler that prints the error's text and returns.
 */
#include "tests/support/XErrors.h"

#include <X11/Xlib.h>
#include <cstdio>

namespace sonivo::test
{
namespace
{
int reportAndIgnoreXError (Display* display, XErrorEvent* event)
{
    char text[128] = {};
    XGetErrorText (display, event->error_code, text, (int)sizeof (text) - 1);
    std::fprintf (stderr, "Ignored X error: %s (request %d)\n", text, (int)event->request_code);
    // Xlib ignores the value; returning at all keeps the process running.
    return 0;
}
} // namespace

void ignoreXProtocolErrors ()
{
    XSetErrorHandler (reportAndIgnoreXError);
}
} // namespace sonivo::test
