/*
 * Paints a flat rounded button whose corner radius, font size and text margins are all worked out
 * from its height.
 */
#include "downloader/views/LoginButton.h"

void LoginButton::paintButton (juce::Graphics& g, bool, bool)
{
    paintRoundedButton (g, *this);
}

void LoginButton::paintRoundedButton (juce::Graphics& g, juce::TextButton& button)
{
    const auto width = button.getWidth ();
    const auto height = button.getHeight ();
    g.setColour (juce::Colour (0xffff5c00));
    g.fillRoundedRectangle (0.0f, 0.0f, (float)width, (float)height, 0.25f * (float)height);

    const juce::Font font (0.5f * (float)height, juce::Font::plain);
    g.setFont (font);
    g.setColour (juce::Colour (0xffffffff));

    // A button of 100 x 30 px gets a 15 px font and an inset of 9 px, which leaves 82 px for the
    // text; the vertical inset is min (4, 9) = 4.
    const int inset = juce::roundToInt (font.getHeight () * 0.6f);
    // Too narrow for any text: draw none rather than squeeze it.
    if (width - 2 * inset <= 0)
        return;
    const int verticalInset = std::min (4, juce::roundToInt ((float)height * 0.3f));
    g.drawFittedText (button.getButtonText (), inset, verticalInset, width - 2 * inset,
                      height - 2 * verticalInset, juce::Justification::centred, 2);
}
