/*
 * Builds the title-bar buttons from vector paths, so no image files are needed. The factory at the
 * end picks a builder by button type and hands the new button to the caller.
 */
#include "ui/foundation/lookandfeel/DocumentWindowButtons.h"

#include "ui/foundation/drawing/MonoFonts.h"

namespace
{
std::unique_ptr<juce::Button> makeLineButton (const juce::String& name, bool withUpright)
{
    // Drawn in a unit square, as ImageFitted scales the drawing to the button. Both bars share one
    // path, so the translucent fill does not darken where they cross.
    juce::Path lines;
    lines.addLineSegment ({0.0f, 0.5f, 1.0f, 0.5f}, 0.25f);
    if (withUpright)
        lines.addLineSegment ({0.5f, 0.0f, 0.5f, 1.0f}, 0.25f);

    juce::DrawablePath image;
    image.setPath (lines);
    image.setFill (juce::Colour (0x4c000000));

    auto button = std::make_unique<juce::DrawableButton> (name, juce::DrawableButton::ImageFitted);
    // The button keeps its own copy of the drawable, so the local one may go out of scope.
    button->setImages (&image);
    return button;
}

std::unique_ptr<juce::Button> makeCloseButton ()
{
    juce::GlyphArrangement glyph;
    // The 20 by 20 box only lays the glyph out; setShape then fits the outline to the button,
    // keeping its proportions.
    glyph.addFittedText (getMonoBoldFont (20.0f), "x", 0.0f, 0.0f, 20.0f, 20.0f,
                         juce::Justification::centredLeft, 1);
    juce::Path shape;
    glyph.createPath (shape);

    auto button = std::make_unique<juce::ShapeButton> (
        "close", juce::Colour (0xffb64100), juce::Colour (0xffff5c00), juce::Colour (0xffb64100));
    button->setShape (shape, true, true, false);
    return button;
}
} // namespace

std::unique_ptr<juce::Button> createSonivoWindowButton (int buttonType)
{
    // Matches single types only: a combination of flags such as 1 | 4 yields null.
    switch (buttonType)
    {
    case juce::DocumentWindow::minimiseButton:
        return makeLineButton ("minimise", false);
    case juce::DocumentWindow::maximiseButton:
        return makeLineButton ("maximise", true);
    case juce::DocumentWindow::closeButton:
        return makeCloseButton ();
    default:
        return nullptr;
    }
}
