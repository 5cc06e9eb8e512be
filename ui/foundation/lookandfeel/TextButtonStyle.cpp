/*
 * Draws a button's label as a filled outline instead of laid-out text, so the symbol's size
 * follows the button and not a font height. drawButtonText gets the outline from createLabelPath
 * already placed in the button's coordinates, then only picks the colour and paints.
 */
#include "ui/foundation/lookandfeel/TextButtonStyle.h"

#include "ui/foundation/drawing/MonoFonts.h"

TextButtonStyle::TextButtonStyle ()
    : textFont (monoTypefaces::bold ()), // the height does not matter: the outline is scaled
      textBorder (4.0f, 0.0f, 4.0f, 0.0f), textPlacement (juce::RectanglePlacement::centred)
{
}

juce::Path TextButtonStyle::createLabelPath (const juce::TextButton& button) const
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (textFont, button.getButtonText (), 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);

    const auto bounds = path.getBounds ();
    path.applyTransform (juce::AffineTransform::translation (-bounds.getX (), -bounds.getY ()));

    const auto target = textBorder.subtractedFrom (button.getLocalBounds ().toFloat ());
    const auto box = path.getBounds ();
    // For a 40 by 30 button the target is 40 by 22 at y 4; a 10 by 11 outline is scaled by 2,
    // keeping its proportions, and centred at x 10. A blank label has no outline to scale and
    // stays empty.
    if (!box.isEmpty ())
        path.applyTransform (textPlacement.getTransformToFit (box, target));
    return path;
}

void TextButtonStyle::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto path = createLabelPath (button);

    auto colour = button.findColour (button.getToggleState () ? juce::TextButton::textColourOnId
                                                              : juce::TextButton::textColourOffId,
                                     false);
    const float alpha = button.isEnabled () ? 1.0f : 0.5f;
    // The uint8 cast picks the 0 to 255 overload of withAlpha; an opaque colour on a disabled
    // button gets 128.
    colour = colour.withAlpha (
        (juce::uint8)juce::jmin (255, juce::roundToInt (colour.getAlpha () * alpha)));

    if (g.getClipBounds ().isEmpty () || path.isEmpty ())
        return;
    g.setColour (colour);
    g.fillPath (path);
    g.strokePath (path, juce::PathStrokeType (0.1f, juce::PathStrokeType::mitered,
                                              juce::PathStrokeType::butt));
}
