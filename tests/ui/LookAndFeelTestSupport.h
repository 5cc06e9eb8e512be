#pragma once

#include "tests/support/TextContrast.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// Helpers for look-and-feel tests: draw into an opaque image and judge regions and colours,
// never the pixels of glyphs.
namespace lafTest
{
/** An opaque image of the given size, filled with the background and then drawn into. */
inline juce::Image render (int width, int height, std::function<void (juce::Graphics&)> draw,
                           juce::Colour background = juce::Colours::black)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);
    draw (g);
    return image;
}

/** Whether a pixel is a shade of the colour over black: the same hue at some brightness. */
inline bool isShadeOf (juce::Colour pixel, juce::Colour colour, int minimumLevel = 40)
{
    const int brightest = juce::jmax (pixel.getRed (), pixel.getGreen (), pixel.getBlue ());
    if (brightest < minimumLevel)
        return false;
    const int reference = juce::jmax (colour.getRed (), colour.getGreen (), colour.getBlue ());
    const float scale = (float)brightest / (float)reference;
    const auto near = [scale] (int p, int c)
    { return std::abs ((float)p - (float)c * scale) < 14.0f; };
    return near (pixel.getRed (), colour.getRed ()) &&
           near (pixel.getGreen (), colour.getGreen ()) &&
           near (pixel.getBlue (), colour.getBlue ());
}

/** The product's accent colour. */
inline const juce::Colour orange (0xffff5c00);

inline bool isOrange (juce::Colour c)
{
    return isShadeOf (c, orange);
}

/** Whether two images of the same size hold the same pixels. */
inline bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds () != b.getBounds ())
        return false;
    for (int y = 0; y < a.getHeight (); ++y)
        for (int x = 0; x < a.getWidth (); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** The smallest rectangle holding every pixel for which the test holds (empty when none). */
inline juce::Rectangle<int> boundsWhere (const juce::Image& image,
                                         std::function<bool (juce::Colour)> test)
{
    juce::Rectangle<int> bounds;
    bool any = false;
    for (int y = 0; y < image.getHeight (); ++y)
        for (int x = 0; x < image.getWidth (); ++x)
            if (test (image.getPixelAt (x, y)))
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                bounds = any ? bounds.getUnion (pixel) : pixel;
                any = true;
            }
    return bounds;
}

/** How much the ink that one drawing adds to another stands out from what it covers: the
    strongest contrast between a pixel of with and the same pixel of without, over the pixels of
    area in which the two differ; 1 when they differ nowhere there. */
inline float addedInkContrast (const juce::Image& with, const juce::Image& without,
                               juce::Rectangle<int> area)
{
    float strongest = 1.0f;
    area = area.getIntersection (with.getBounds ());
    for (int y = area.getY (); y < area.getBottom (); ++y)
        for (int x = area.getX (); x < area.getRight (); ++x)
            strongest =
                std::max (strongest, sonivo::test::contrastRatio (with.getPixelAt (x, y),
                                                                  without.getPixelAt (x, y)));
    return strongest;
}

inline int countWhere (const juce::Image& image, std::function<bool (juce::Colour)> test)
{
    int count = 0;
    for (int y = 0; y < image.getHeight (); ++y)
        for (int x = 0; x < image.getWidth (); ++x)
            count += test (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

/** A software renderer that records the glyphs drawn as text with the font of each. */
class RecordingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit RecordingRenderer (const juce::Image& image) : LowLevelGraphicsSoftwareRenderer (image)
    {
    }

    struct Glyph
    {
        int number;
        juce::Font font;
        /** Where the glyph's origin was placed, before the context's own transform. */
        juce::Point<float> origin;
    };

    void setFont (const juce::Font& font) override
    {
        current = font;
        LowLevelGraphicsSoftwareRenderer::setFont (font);
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
    {
        glyphs.push_back (
            {glyphNumber, current, {transform.getTranslationX (), transform.getTranslationY ()}});
        LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
    }

    /** Whether the recorded glyphs are exactly the text set in their font. */
    bool drewText (const juce::String& text) const
    {
        if (glyphs.empty ())
            return false;
        juce::Array<int> expected;
        juce::Array<float> offsets;
        glyphs.front ().font.getGlyphPositions (text, expected, offsets);
        std::vector<int> drawn;
        for (const auto& glyph : glyphs)
            drawn.push_back (glyph.number);
        // Blanks are not drawn as glyphs.
        std::vector<int> wanted;
        for (int i = 0; i < expected.size (); ++i)
            if (!juce::CharacterFunctions::isWhitespace (text[i]))
                wanted.push_back (expected[i]);
        return drawn == wanted;
    }

    /** The horizontal span of the drawn glyphs: from the first origin to the last origin
        plus one advance of a monospaced glyph in the last glyph's font. */
    juce::Range<float> span () const
    {
        if (glyphs.empty ())
            return {};
        const auto& last = glyphs.back ();
        return {glyphs.front ().origin.x, last.origin.x + last.font.getStringWidthFloat ("H")};
    }

    std::vector<Glyph> glyphs;
    juce::Font current;
};
} // namespace lafTest
