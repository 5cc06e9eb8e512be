/*
 * Crosses four screen factories with the four preferred widths and their doubles, which gives 32
 * named views. Each entry stores the factory itself, so no component is built while the list is
 * made.
 */
#include "screenshots/player/WindowSizeViews.h"

#include "screenshots/player/PlayerBrowserViews.h"
#include "screenshots/player/SetupDialogViews.h"

namespace sonivo::screenshots
{
std::vector<ScreenshotView> createWindowSizeViews ()
{
    // The main view's aspect ratio, as the window rule computes it.
    const double aspect = (double)(1512.0f / 1009.0f);
    const struct
    {
        const char* name;
        std::function<std::unique_ptr<juce::Component> ()> create;
    } kinds[] = {
        {"browser", createPlayerMainViewSplit},
        {"browser-only", createPlayerMainViewBrowserOnly},
        {"preferences", createSetupDialogPreferences},
        {"audio-no-midi", createSetupDialogAudio},
    };

    std::vector<ScreenshotView> views;
    for (int preferred : {504, 588, 672, 756})
        for (int width : {preferred, 2 * preferred})
        {
            // The height is rounded for each width on its own: 504 gives 336 and 1008 gives 673,
            // not 672.
            const int height = juce::roundToInt (width / aspect);
            const auto size = juce::String (width) + "x" + juce::String (height);
            for (const auto& kind : kinds)
                views.push_back ({"window-" + size + "-" + kind.name, width, height, kind.create});
        }
    return views;
}
} // namespace sonivo::screenshots
