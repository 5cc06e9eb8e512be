/*
 * Builds vector images for drawable buttons. One helper turns a path and a colour into a drawable,
 * and setDrawableButtonPaths() combines two paths and three colours into the button's states.
 * createGlyphIconPath() makes a path of framed characters that can serve as such an input.
 */
#include "ui/browser/BrowserButtonImages.h"

#include "ui/foundation/drawing/DrawingFunctions.h"
#include "ui/foundation/drawing/MonoFonts.h"

namespace
{
std::unique_ptr<juce::DrawablePath> drawableOf (const juce::Path& path, juce::Colour colour,
                                                float strokeThickness)
{
    auto drawable = std::make_unique<juce::DrawablePath> ();
    drawable->setPath (path);
    if (strokeThickness > 0.0f)
    {
        // A DrawablePath fills with black by default, so an outline-only icon needs a transparent
        // fill.
        drawable->setFill (juce::Colours::transparentBlack);
        drawable->setStrokeFill (colour);
        drawable->setStrokeType (juce::PathStrokeType (strokeThickness));
    }
    else
    {
        drawable->setFill (colour);
    }
    return drawable;
}
} // namespace

void setDrawableButtonPaths (juce::DrawableButton& button, const juce::Path& normalPath,
                             const juce::Path& onPath, juce::Colour normalColour,
                             juce::Colour onColour, float strokeThickness)
{
    // Scales red, green and blue but keeps alpha: a channel of 0.7 becomes 0.5.
    const float dim = 5.0f / 7.0f;
    const auto disabledColour = juce::Colour::fromFloatRGBA (
        normalColour.getFloatRed () * dim, normalColour.getFloatGreen () * dim,
        normalColour.getFloatBlue () * dim, normalColour.getFloatAlpha ());

    const auto normal = drawableOf (normalPath, normalColour, strokeThickness);
    const auto down = drawableOf (normalPath, onColour, strokeThickness);
    const auto disabled = drawableOf (normalPath, disabledColour, strokeThickness);
    const auto on = drawableOf (onPath, onColour, strokeThickness);
    const auto disabledOn = drawableOf (onPath, disabledColour, strokeThickness);
    // The button makes its own copies, so these drawables may die on return. The null entries are
    // the two mouse-over images, for which the button falls back to its other images.
    button.setImages (normal.get (), nullptr, down.get (), disabled.get (), on.get (), nullptr,
                      on.get (), disabledOn.get ());
    button.setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    button.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
}

juce::Path createGlyphIconPath (const juce::String& glyphs)
{
    juce::Path icon;
    const float line = 0.1f;
    for (int i = 0; i < glyphs.length (); ++i)
    {
        // Boxes are 1 unit wide at a pitch of 1.1, so two glyphs span 2.1 units; an empty string
        // yields an empty path.
        const juce::Rectangle<float> box ((float)i * 1.1f, 0.0f, 1.0f, 1.0f);
        juce::Path outline;
        outline.addRectangle (box);
        outline.addRectangle (box.reduced (line));
        outline.setUsingNonZeroWinding (false);
        icon.addPath (outline);

        juce::Path glyph;
        createTextPath (glyph, getMonoBoldFont (0.7f), juce::String::charToString (glyphs[i]),
                        box.reduced (2.0f * line), juce::Justification::centred);
        icon.addPath (glyph);
    }
    // addPath() copies outlines but not their winding rule, so the combined path needs it set
    // here. With non-zero winding each pair of nested rectangles would fill solid and hide its
    // glyph.
    icon.setUsingNonZeroWinding (false);
    return icon;
}
