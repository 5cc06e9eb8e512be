/*
 * Paints toggle buttons as flat shapes whose colours follow the toggle state alone. One look fills
 * an ellipse, the other a rectangle with the button's text on top. Size, state and text are read
 * from the button at each paint, so the looks hold no button state that could go stale.
 */
#include "ui/editor/IntonixButtonLooks.h"

#include "ui/foundation/drawing/DrawingFunctions.h"

namespace IntonixComponents
{
const juce::Colour TabButtonLookAndFeel::selectedColour = juce::Colour (0xffbfbbb0).brighter (0.9f);
const juce::Colour TabButtonLookAndFeel::unselectedColour = juce::Colour (0xff838484).darker (0.4f);

void TabButtonLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    juce::Path dot;
    // The ellipse spans the whole button, so it is round only when the button is square.
    dot.addEllipse (0.0f, 0.0f, (float)button.getWidth (), (float)button.getHeight ());
    if (g.getClipBounds ().isEmpty () || dot.isEmpty ())
        return;
    g.setColour (button.getToggleState () ? selectedColour : unselectedColour);
    g.fillPath (dot);
}

const juce::Colour OnOffButtonLookAndFeel::onFaceColour (0xff353838);
const juce::Colour OnOffButtonLookAndFeel::offFaceColour (0xff292a2b);
const juce::Colour OnOffButtonLookAndFeel::onTextColour (0xffff5c00);
const juce::Colour OnOffButtonLookAndFeel::offTextColour (0xffbfbbb0);

OnOffButtonLookAndFeel::OnOffButtonLookAndFeel (const juce::Font& f) : font (f) {}

juce::Font OnOffButtonLookAndFeel::getTextFont (float buttonHeight) const
{
    // Changing a copy leaves the stored font's height alone; a button 25 high gets text 18 high.
    auto textFont = font;
    textFont.setHeight (0.72f * buttonHeight);
    return textFont;
}

void OnOffButtonLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const bool on = button.getToggleState ();
    const juce::Rectangle<float> area (0.0f, 0.0f, (float)button.getWidth (), (float)button.getHeight ());
    g.setColour (on ? onFaceColour : offFaceColour);
    g.fillRect (area);
    g.setFont (getTextFont (area.getHeight ()));
    g.setColour (on ? onTextColour : offTextColour);
    drawFittedLabelText (g, button.getButtonText (), area, juce::Justification::centred, 1, 0.7f);
}
} // namespace IntonixComponents
