/*
 * Paints a toggle button as a single line of text, joining the bracketed mark and the label so
 * that one font and one width fit apply to both.
 */
#include "ui/foundation/lookandfeel/ToggleButtonLookAndFeel.h"

#include "ui/foundation/drawing/MonoFonts.h"

ToggleButtonLookAndFeel::ToggleButtonLookAndFeel () : maxTextHeight (30.0f) {}

void ToggleButtonLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool,
                                                bool)
{
    const auto tick = button.findColour (juce::ToggleButton::tickColourId);
    juce::AttributedString text;
    text.append ("[", tick);
    // The mark is as wide on as off.
    text.append (button.getToggleState () ? "x" : " ", juce::Colour (0xffff5c00));
    text.append ("] ", tick);
    text.append (button.getButtonText (), button.findColour (juce::ToggleButton::textColourId));
    // A text wider than the button is narrowed (down to 0.7) rather than cut at its edge.
    auto font = getMonoFontSecondary (juce::jmin ((float)button.getHeight (), maxTextHeight));
    // Measured over brackets, mark and label together: 125 in a button 100 wide gives a scale of
    // 0.8, while 200 stops at 0.7 and still needs 140.
    const auto natural = font.getStringWidthFloat (text.getText ());
    if (natural > (float)button.getWidth () && natural > 0.0f)
        font.setHorizontalScale (juce::jmax (0.7f, (float)button.getWidth () / natural));
    // Set after the last append so that the font covers every piece; the colours given to the
    // pieces stay.
    text.setFont (font);
    text.setJustification (juce::Justification::centredLeft);
    text.setWordWrap (juce::AttributedString::none);
    text.setLineSpacing (0.0f);
    text.setReadingDirection (juce::AttributedString::natural);
    text.draw (g, button.getLocalBounds ().toFloat ());
}
