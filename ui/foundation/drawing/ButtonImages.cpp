/*
 * Builds the pictures of drawable buttons from vector paths. A path becomes a drawable, filled or
 * stroked, and the button takes its own copies, so the drawables can live on the stack. The close
 * button takes its path from a glyph outline instead of from the caller.
 */
#include "ui/foundation/drawing/ButtonImages.h"

#include "ui/foundation/drawing/MonoFonts.h"

namespace
{
/** R, G and B multiplied by 0.71428573 and truncated; alpha kept. */
juce::Colour darkened (juce::Colour colour)
{
    // The cast truncates, so 255 becomes 182 (from 182.14) and 1 becomes 0.
    const auto scale = [] (juce::uint8 channel)
    { return (juce::uint8) ((float)channel * 0.71428573f); };
    return juce::Colour (scale (colour.getRed ()), scale (colour.getGreen ()),
                         scale (colour.getBlue ()), colour.getAlpha ());
}
} // namespace

juce::DrawableButton& setPathButtonImages (juce::DrawableButton& button,
                                           const juce::Path& normalPath, const juce::Path& onPath,
                                           bool filled, juce::Colour normalColour,
                                           juce::Colour onColour, juce::Colour background)
{
    juce::DrawablePath normal, on, disabled;
    normal.setPath (normalPath);
    on.setPath (onPath);
    disabled.setPath (normalPath);

    if (filled)
    {
        normal.setFill (normalColour);
        on.setFill (onColour);
    }
    else
    {
        const juce::PathStrokeType stroke (2.0f, juce::PathStrokeType::curved,
                                           juce::PathStrokeType::butt);
        for (auto* drawable : {&normal, &on, &disabled})
            drawable->setStrokeType (stroke);
        normal.setStrokeFill (normalColour);
        on.setStrokeFill (onColour);
    }
    disabled.setFill (darkened (normalColour));

    // The order is normal, over, down, disabled, then the same four for the on state. Without an
    // over image the button keeps showing the normal one; without a disabled-on image it shows the
    // on image at reduced opacity.
    button.setImages (&normal, nullptr, &on, &disabled, &on, &on, &disabled, nullptr);
    button.setColour (juce::DrawableButton::backgroundColourId, background);
    button.setColour (juce::DrawableButton::backgroundOnColourId, background);
    return button;
}

juce::DrawableButton* createCloseButton ()
{
    juce::GlyphArrangement glyph;
    // The baseline lies at y = 0, so the outline has negative y values; ImageFitted scales and
    // moves it into the button.
    glyph.addLineOfText (makeFontOn (monoTypefaces::bold (), 20.0f), "x", 0.0f, 0.0f);
    juce::Path outline;
    glyph.createPath (outline);

    const juce::Colour orange (0xffff5c00);
    juce::DrawablePath image;
    image.setPath (outline);
    image.setFill (orange);
    image.setStrokeFill (orange);

    auto* button = new juce::DrawableButton ("Close", juce::DrawableButton::ImageFitted);
    button->setImages (&image);
    return button;
}
