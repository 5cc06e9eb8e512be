// Draws the player's views at their default sizes into PNG files (scripts/screenshots).

#include "screenshots/ScreenshotRunner.h"
#include "screenshots/player/LayoutTextViews.h"
#include "screenshots/player/ToolkitViews.h"

int main (int argc, char** argv)
{
    using namespace sonivo::screenshots;

    // One line per view: file name, default size, factory. The two dialogs are shown in the
    // host area that the main view gives them.
    const std::vector<ScreenshotView> views{
        {"key-assignment-area-layout", 1344, 189, createKeyAssignmentAreaLayout},
        {"choice-dialog-layout", 672, 503, createChoiceDialogLayout},
        {"dialog-window-layout", 672, 503, createDialogWindowLayout},
        {"toolkit-widgets", 600, 400, createToolkitSheet},
        {"drawing-functions", 760, 400, createDrawingSheet},
        {"job-queue-progress-bar", 220, 14, createJobQueueProgressBarView},
    };
    return runScreenshots (argc, argv, views);
}
