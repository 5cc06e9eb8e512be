#pragma once

#include "screenshots/ScreenshotRunner.h"

#include <vector>

// The views whose texts must read whole at every window size, drawn at each size the
// preferences offer: the widths 504, 588, 672 and 756 and the editor windows twice as wide
// (the window rule's 1008 to 1512), each at the main view's aspect ratio. Per size: the main
// view with the library browser beside the loop editor and alone (filter bar, sync bar, the
// columns' names), the setup dialog's preferences page and its audio page with no MIDI input.
namespace sonivo::screenshots
{
std::vector<ScreenshotView> createWindowSizeViews ();
} // namespace sonivo::screenshots
