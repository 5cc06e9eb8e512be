/*
 * Captures painting as data, so that a test can ask which colour was filled where without
 * comparing pixels. JUCE calls the low-level interface while a component paints; the current
 * origin, clip, colour and font sit in the top entry of a stack of states, which the save and
 * restore calls push and pop. What was drawn gathers in public vectors apart from that stack, so
 * it is still there after the states are popped.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace kestrova::test
{
/** A graphics context that draws nothing and records what was filled and which glyphs were
    drawn, in the coordinates of the Graphics it was given to (origin moves applied). */
class RecordingContext : public juce::LowLevelGraphicsContext
{
public:
    struct Fill
    {
        juce::Rectangle<float> bounds;
        juce::Colour colour;
        // Both fillRect overloads record false here, so a test can tell a plain rectangle from a
        // shape of which only the bounds are kept.
        bool isPath = false;
    };

    struct Glyph
    {
        int glyph = 0;
        juce::Point<float> position;
        juce::Font font;
        juce::Colour colour;
    };

    std::vector<Fill> fills;
    std::vector<Glyph> glyphs;
    std::vector<juce::Rectangle<float>> pathClips;

    explicit RecordingContext (juce::Rectangle<int> area)
    {
        // The bottom entry starts with a zero origin, the whole area as clip and a transparent
        // colour. It must stay on the stack, because state () takes back () without checking for
        // an empty vector.
        states.push_back ({{}, area, {}, juce::Font ()});
    }

    /** Fills of exactly this colour with a non-empty area. */
    std::vector<juce::Rectangle<float>> fillsOf (juce::Colour colour) const;

    bool isVectorDevice () const override { return false; }
    void setOrigin (juce::Point<int> o) override;
    void addTransform (const juce::AffineTransform& t) override;
    float getPhysicalPixelScaleFactor () override { return 1.0f; }
    bool clipToRectangle (const juce::Rectangle<int>& r) override;
    bool clipToRectangleList (const juce::RectangleList<int>& r) override;
    // The clip stays as it was, so it can be wider than the region a real renderer would paint.
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path& path, const juce::AffineTransform& t) override;
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override;
    juce::Rectangle<int> getClipBounds () const override;
    bool isClipEmpty () const override { return state ().clip.isEmpty (); }
    // Pushes a copy of the current entry, so changes made up to the matching restore leave the
    // saved one alone.
    void saveState () override { states.push_back (state ()); }
    void restoreState () override;
    // The opacity is dropped. A layer counts as one more saved state, so begin and end must pair
    // up like save and restore.
    void beginTransparencyLayer (float) override { saveState (); }
    void endTransparencyLayer () override { restoreState (); }
    void setFill (const juce::FillType& fill) override { state ().colour = fill.colour; }
    void setOpacity (float) override {}
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
    void fillRect (const juce::Rectangle<int>& r, bool) override { record (r.toFloat (), false); }
    void fillRect (const juce::Rectangle<float>& r) override { record (r, false); }
    void fillRectList (const juce::RectangleList<float>& list) override;
    void fillPath (const juce::Path& path, const juce::AffineTransform& t) override;
    void drawImage (const juce::Image&, const juce::AffineTransform&) override {}
    void drawLine (const juce::Line<float>&) override {}
    void setFont (const juce::Font& f) override { state ().font = f; }
    const juce::Font& getFont () override { return state ().font; }
    void drawGlyph (int glyph, const juce::AffineTransform& t) override;

private:
    struct State
    {
        juce::Point<float> origin;
        juce::Rectangle<int> clip; // in the recorder's coordinates
        juce::Colour colour;
        juce::Font font;
    };

    // The reference points into the vector, so do not hold it across a saveState, which may move
    // the entries.
    State& state () { return states.back (); }
    const State& state () const { return states.back (); }
    void record (juce::Rectangle<float> r, bool isPath);

    std::vector<State> states;
};

/** Paints the component (and its children) into a recorder of its size. */
RecordingContext recordPaint (juce::Component& component);
} // namespace kestrova::test
