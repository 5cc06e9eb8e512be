/*
 * Replaces a proposed editor size with one from a list of widths, measured against the monitor
 * that holds the outermost parent component.
 */
#include "ui/player/SonivoBoundsConstrainer.h"

#include "ui/player/SonivoMainComponent.h"

SonivoBoundsConstrainer::SonivoBoundsConstrainer (SonivoMainComponent* main, MonitorArea area)
    : mainComponent (main), monitorArea (std::move (area))
{
    if (!monitorArea)
        monitorArea = [] (juce::Component& c)
        {
            // Without any display (a host describing the plug-in headless) there is no work
            // area, so no width fits; the framework's own lookup would dereference null.
            const auto* display =
                juce::Desktop::getInstance ().getDisplays ().getDisplayForRect (c.getScreenBounds ());
            return display != nullptr ? display->userArea : juce::Rectangle<int> ();
        };
}

void SonivoBoundsConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                           const juce::Rectangle<int>&,
                                           const juce::Rectangle<int>&, bool, bool, bool, bool)
{
    if (mainComponent == nullptr || allowedWidths.empty ())
        return;

    juce::Component* top = mainComponent;
    while (top->getParentComponent () != nullptr)
        top = top->getParentComponent ();
    const auto monitor = monitorArea (*top);

    // The first fit wins, so the list's order is the preference. With widths 1200 and 900, ratio
    // 1.5 and a monitor of 1000 by 700, 1200 is too wide and 900 gives 900 by 600.
    for (const float w : allowedWidths)
    {
        if (w > (float) getMaximumWidth () || w > (float) monitor.getWidth ())
            continue;
        // The ratio is width over height. If none is set it is 0, the height becomes infinite and
        // no width fits.
        const auto h = (float) ((double) w / getFixedAspectRatio ());
        if (h > (float) monitor.getHeight ())
            continue;
        bounds.setSize (juce::roundToInt (w), juce::roundToInt (h));
        return;
    }
}
