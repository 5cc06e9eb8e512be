/*
 * Paints flat buttons and a progress bar directly from their current size, text and colour ids.
 * The button classes override paintButton and ignore its hover and press flags, while the progress
 * bar overrides paint itself and so bypasses the framework's button painting. The bar reads its
 * referenced value again at each paint.
 */
#include "downloader/views/ProductButtons.h"

namespace
{
const juce::Colour buttonPanel (0xff292a2b);

/** The framework's own placement of text-button text (indents from the corner size, the font
    and the connected edges), drawn in the current font and colour. */
void drawInsetButtonText (juce::Graphics& g, juce::TextButton& button, float fontHeight)
{
    const int w = button.getWidth ();
    const int h = button.getHeight ();
    // A 120 × 30 button with font height 15 has corner 15 and both indents 9, leaving 102 px for
    // text; a connected left edge cuts that indent to 2 + 15 / 4 = 5.
    const int corner = std::min (w, h) / 2;
    const int fontRounded = juce::roundToInt (fontHeight * 0.6f);
    const int left = std::min (fontRounded, 2 + corner / (button.isConnectedOnLeft () ? 4 : 2));
    const int right = std::min (fontRounded, 2 + corner / (button.isConnectedOnRight () ? 4 : 2));
    const int textWidth = w - left - right;
    if (textWidth <= 0)
        return;
    const int vertical = std::min (4, juce::roundToInt ((float)h * 0.3f));
    g.drawFittedText (button.getButtonText (), left, vertical, textWidth, h - 2 * vertical,
                      juce::Justification::centred, 2);
}
} // namespace

void RoundedEdgesButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float)getWidth ();
    const auto h = (float)getHeight ();
    g.setColour (buttonPanel);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, h * 0.5f);
    const juce::Font font (h * 0.5f, juce::Font::plain);
    // The helper draws in the current font, so it must be set first; the height passed to it only
    // sets the indents.
    g.setFont (font);
    g.setColour (findColour (juce::Label::textColourId));
    drawInsetButtonText (g, *this, font.getHeight ());
}

void ResumeDownloadButton::paintButton (juce::Graphics& g, bool, bool)
{
    const int w = getWidth ();
    const int h = getHeight ();
    g.fillAll (buttonPanel);
    // The radius depends on the width alone: at width 30 the tip lies 9 px right of the centre and
    // the back edge 4.5 px left of it.
    juce::Path triangle;
    // A first corner a quarter turn clockwise from straight up makes it point right.
    triangle.addPolygon ({(float)(w / 2), (float)(h / 2)}, 3, 0.3f * (float)w,
                         juce::MathConstants<float>::halfPi);
    g.setColour (findColour (juce::TextButton::textColourOffId));
    g.fillPath (triangle);
}

void PauseDownloadButton::paintButton (juce::Graphics& g, bool, bool)
{
    const int w = getWidth ();
    const auto h = (float)getHeight ();
    g.fillAll (buttonPanel);
    g.setColour (findColour (juce::TextButton::textColourOffId));
    // The bars are 4.5 px wide whatever the button size, with 6 px free above and below; at width
    // 30 they cover x 9 to 13.5 and 17.5 to 22.
    g.fillRect ((float)(w / 2) - 6.0f, 6.0f, 4.5f, h - 12.0f);
    g.fillRect ((float)w * 0.5f + 2.5f, 6.0f, 4.5f, h - 12.0f);
}

void ForceDownloadButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float)getWidth ();
    const auto h = (float)getHeight ();
    const auto cx = (float)(getWidth () / 2);
    const auto cy = (float)(getHeight () / 2);
    g.fillAll (buttonPanel);
    g.setColour (findColour (juce::TextButton::textColourOffId));

    const juce::Point<float> tip (cx, cy + 0.05f * w);
    // The factor is the sine and cosine of 45°, so each wing is 0.2 × width long and rises
    // diagonally from the tip.
    const float wing = 0.2f * w * 0.70710677f;
    juce::Path arrow;
    for (const auto& line : {juce::Line<float> ({cx, cy - 0.3f * w}, tip),
                             juce::Line<float> (tip, {cx + wing, tip.y - wing}),
                             juce::Line<float> (tip, {cx - wing, tip.y - wing})})
    {
        juce::Path segment;
        // Each segment becomes a 1 px wide rectangle whose outline is then stroked by 1 px, so the
        // lines come out about 2 px thick.
        segment.addLineSegment (line, 1.0f);
        arrow.addPath (segment);
    }
    g.strokePath (arrow, juce::PathStrokeType (1.0f, juce::PathStrokeType::curved,
                                               juce::PathStrokeType::rounded));

    juce::Path tray;
    // Open at the top. On a 30 × 30 button it spans x 6.6 to 23.4 and y 15 to 21, so the arrow tip
    // at y 16.5 ends inside it.
    tray.startNewSubPath (cx - 0.28f * w, cy);
    tray.lineTo (cx - 0.28f * w, cy + 0.2f * h);
    tray.lineTo (cx + 0.28f * w, cy + 0.2f * h);
    tray.lineTo (cx + 0.28f * w, cy);
    g.strokePath (tray, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered,
                                              juce::PathStrokeType::butt));
}

void ThreeDottedButton::paintButton (juce::Graphics& g, bool, bool)
{
    // Placed from the bottom edge, leaving 8.4 px below the 7 px squares; the 9.1 px step leaves
    // gaps of 2.1 px.
    const auto y = (float)getHeight () - 15.4f;
    g.setColour (findColour (juce::TextButton::textColourOffId));
    for (const float x : {0.0f, 9.1f, 18.2f})
        g.fillRect (x, y, 7.0f, 7.0f);
}

// Keeps a reference, so the float must outlive the bar.
OutlinedLinearProgressBar::OutlinedLinearProgressBar (const float& shown) : progress (shown) {}

juce::Rectangle<float> OutlinedLinearProgressBar::fillArea (float w, float h, float value)
{
    // NaN would pass through jlimit unchanged, so non-finite values, positive infinity included,
    // become 0 first. For a 206 × 20 bar, 0.25 gives a 50 × 14 fill and 1.4 the full 200.
    const float clamped = std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
    return {3.0f, 3.0f, std::max (w - 6.0f, 0.0f) * clamped, std::max (h - 6.0f, 0.0f)};
}

void OutlinedLinearProgressBar::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth ();
    const auto h = (float)getHeight ();
    const float corner = h * 0.5f;
    g.setColour (buttonPanel);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);
    g.setColour (juce::Colour (0xff191919));
    g.fillRoundedRectangle (3.0f, 3.0f, std::max (w - 6.0f, 0.0f), std::max (h - 6.0f, 0.0f),
                            corner);
    g.setColour (juce::Colour (0xff8c3b0c));
    g.fillRoundedRectangle (fillArea (w, h, progress), corner);
    g.setColour (findColour (juce::Label::textColourId));
    g.setFont (h * 0.7f);
    g.drawText (getButtonText (), 0, 0, getWidth (), getHeight (), juce::Justification::centred,
                false);
}

ButtonWithCustomFontSize::ButtonWithCustomFontSize (const juce::String& text, float size)
    : juce::TextButton (text), fontSize (size)
{
}

void ButtonWithCustomFontSize::paintButton (juce::Graphics& g, bool, bool)
{
    g.setFont (fontSize);
    g.setColour (findColour (getToggleState () ? juce::TextButton::textColourOnId
                                               : juce::TextButton::textColourOffId));
    g.drawText (getButtonText (), getLocalBounds (), juce::Justification::centred, false);
}
