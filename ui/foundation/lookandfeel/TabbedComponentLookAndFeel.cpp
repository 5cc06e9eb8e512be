/*
 * Measures and paints flat tabs in which the tab at index 0 gets its own treatment: isFirstTab
 * decides that for both the width calculation and the drawing. Both also use tabFont, so replacing
 * it changes measured widths and painted names together.
 */
#include "ui/foundation/lookandfeel/TabbedComponentLookAndFeel.h"

#include "ui/foundation/drawing/MonoFonts.h"

#include <cmath>

TabbedComponentLookAndFeel::TabbedComponentLookAndFeel () : tabFont (getMonoFont (19.5f)) {}

bool TabbedComponentLookAndFeel::isFirstTab (juce::TabBarButton& button)
{
    auto& bar = button.getTabbedButtonBar ();
    for (int i = bar.getNumTabs (); --i >= 0;)
        if (bar.getTabButton (i) == &button)
            return i == 0;
    return false;
}

int TabbedComponentLookAndFeel::getTabButtonSpaceAroundImage ()
{
    return 0;
}

int TabbedComponentLookAndFeel::getTabButtonOverlap (int)
{
    return 0;
}

int TabbedComponentLookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth)
{
    // Measured as given; drawn upper case.
    const float nameWidth = std::ceil (tabFont.getStringWidthFloat (button.getButtonText ()));
    // With a depth of 25 and a name 80.2 wide, 32.5 + 81 gives 113 for an ordinary tab and 143 for
    // the first.
    const float extra = isFirstTab (button) ? 30.0f : 0.0f;
    return (int)((float)tabDepth * 1.3f + nameWidth + extra);
}

void TabbedComponentLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool,
                                                bool)
{
    const int w = button.getWidth (), h = button.getHeight ();
    const bool front = button.getToggleState ();
    const bool first = isFirstTab (button);

    if (front)
    {
        g.setColour (juce::Colour (0xff353838));
        g.fillAll ();
    }
    g.setColour (juce::Colour (0xff191919));
    g.drawLine ((float)(w - 1), 0.0f, (float)(w - 1), (float)h, 2.0f);

    g.setFont (tabFont);
    // Index 0 is tested before the front state, so the first tab keeps its dimmed name even when
    // selected; only its fill changes.
    g.setColour (juce::Colour (first ? 0x80bfbbb0 : front ? 0xffff5c00 : 0xffb9b9a4));
    // A first tab 150 wide centres its name in the left 90; below 60 the width is held at 0
    // instead of going negative.
    const int textWidth = first ? juce::jmax (w - 60, 0) : w;
    g.drawFittedText (button.getButtonText ().toUpperCase (), 0, 0, textWidth, h,
                      juce::Justification::centred, 1, 1.0f);
}

void TabbedComponentLookAndFeel::drawTabAreaBehindFrontButton (juce::TabbedButtonBar&,
                                                               juce::Graphics&, int, int)
{
}
