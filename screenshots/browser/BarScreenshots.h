#pragma once

#include "screenshots/ScreenshotRunner.h"

#include <vector>

/** The browser's prelisten and sync bars (beside the loop editor and browser-only), the small
    selectors' combo box style (enabled and disabled) and the top bar's small path browser. */
std::vector<sonivo::screenshots::ScreenshotView> barScreenshotViews ();
