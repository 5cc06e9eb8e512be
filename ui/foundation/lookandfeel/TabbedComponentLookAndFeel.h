#pragma once

#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"

/** Flat tabs with upper-case mono names: the front tab filled 0xff353838 with an orange name,
    the others with grey names, a dark separator at the right edge of each; the first tab is
    30 pixels wider, its name always dimmed and centred in all but its last 60 pixels.

    One instance per tabbed component, tied to its lifetime by its creator. Message thread
    only. */
class TabbedComponentLookAndFeel : public SonivoLookAndFeel
{
public:
    TabbedComponentLookAndFeel ();

    int getTabButtonSpaceAroundImage () override;
    int getTabButtonOverlap (int tabDepth) override;
    /** trunc(tabDepth × 1.3 + name width + 30 for the first tab). */
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver,
                        bool isMouseDown) override;
    void drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int w,
                                       int h) override;

    /** Whether the button is the tab at index 0 of its bar (a button not found is not). */
    static bool isFirstTab (juce::TabBarButton&);

    juce::Font tabFont;
};
