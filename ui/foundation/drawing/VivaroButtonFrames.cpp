#include "ui/foundation/drawing/VivaroButtonFrames.h"

#include "ui/foundation/drawing/Icons.h"
#include "ui/foundation/drawing/MonoFonts.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <mutex>

// Stand-in artwork: the frames are our own drawing, made here from the bold mono face and our
// infinity icon rather than decoded from stored images.

namespace
{
constexpr int letterSlices = 6;

/** A fixed pseudo-random value in −1…1 for a letter's slice, the same on every call. */
float jitter (int letter, int slice)
{
    const double v = std::sin (letter * 12.9898 + slice * 78.233) * 43758.5453;
    return (float)(2.0 * (v - std::floor (v)) - 1.0);
}

float smoothStep (float edge0, float edge1, float x)
{
    const float t = juce::jlimit (0.0f, 1.0f, (x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

/** Draws the wordmark broken up by progress (0: whole, 1: gone) and the infinity sign grown by
    it. */
void drawFrame (juce::Graphics& g, float progress)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, (float)vivaroFrameWidth,
                                       (float)vivaroFrameHeight);
    const auto centre = area.getCentre ();

    juce::GlyphArrangement word;
    word.addFittedText (getMonoBoldFont (60.0f), "VIVARO", 30.0f, 6.0f, 440.0f, 60.0f,
                        juce::Justification::centred, 1);

    const float fade = 1.0f - smoothStep (0.0f, 0.8f, progress);
    for (int letter = 0; letter < word.getNumGlyphs (); ++letter)
    {
        juce::Path glyph;
        word.getGlyph (letter).createPath (glyph);
        const auto box = glyph.getBounds ();
        if (box.isEmpty () || fade <= 0.0f)
            continue;

        // Letters drift toward the middle and come apart in horizontal slices.
        const float pull = smoothStep (0.1f, 1.0f, progress);
        const float dx = (centre.x - box.getCentreX ()) * pull;
        for (int slice = 0; slice < letterSlices; ++slice)
        {
            const float top = box.getY () + box.getHeight () * (float)slice / letterSlices;
            const float height = box.getHeight () / letterSlices;
            const float spread = 40.0f * progress;
            const juce::AffineTransform move = juce::AffineTransform::translation (
                dx + spread * jitter (letter, slice), spread * 0.3f * jitter (slice, letter));

            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (juce::Rectangle<float> (box.getX () - 1.0f, top,
                                                        box.getWidth () + 2.0f, height + 0.5f)
                                    .transformedBy (move)
                                    .getSmallestIntegerContainer ());
            g.setColour (juce::Colour (0xffbfbbb0).withMultipliedAlpha (fade));
            g.fillPath (glyph, move);
        }
    }

    const float grow = smoothStep (0.3f, 1.0f, progress);
    if (grow <= 0.0f)
        return;
    juce::Path infinity;
    createInfinityIconPath (infinity);
    const auto box = infinity.getBounds ();
    const float scale = (0.4f + 0.6f * grow) * 60.0f / box.getHeight ();
    infinity.applyTransform (
        juce::AffineTransform::translation (-box.getCentreX (), -box.getCentreY ())
            .scaled (scale)
            .translated (centre));
    g.setColour (juce::Colour (0xffff5c00).withMultipliedAlpha (grow));
    g.fillPath (infinity);
}
} // namespace

namespace
{
/** Opacity of the disabled look: over the key area's 0xff222324 its grey comes out near
    0xff51514f, still legible but plainly switched off beside the enabled 0xffbfbbb0. */
constexpr float disabledOpacity = 0.3f;

/** Frame 0 is the disabled look (the whole wordmark, dimmed), frame 1 the enabled look (the
    whole wordmark), frames 2 to 45 the animation from the whole wordmark to the infinity sign,
    the first of them the same image as frame 1. */
void drawVivaroFrames (juce::Array<juce::Image>& frames)
{
    const auto drawn = [] (float progress)
    {
        juce::Image frame (juce::Image::ARGB, vivaroFrameWidth, vivaroFrameHeight, true);
        juce::Graphics g (frame);
        drawFrame (g, progress);
        return frame;
    };
    const auto whole = drawn (0.0f);
    juce::Image disabled (juce::Image::ARGB, vivaroFrameWidth, vivaroFrameHeight, true);
    {
        // Dimmed as one picture: the letters' slices overlap by a row, which a dimmed colour
        // would show as lines.
        juce::Graphics g (disabled);
        g.setOpacity (disabledOpacity);
        g.drawImageAt (whole, 0, 0);
    }
    frames.add (disabled);
    frames.add (whole);
    frames.add (whole); // the animation starts on the enabled look
    const int steps = vivaroFrameCount - 3;
    for (int step = 1; step <= steps; ++step)
        frames.add (drawn ((float)step / (float)steps));
}

/** The frames as first drawn, handed to every later caller until JUCE shuts down: every
    player instance shows the same 46 images (about 6.6 MB), so they are drawn once per
    process rather than once per instance. */
class VivaroFrameCache : private juce::DeletedAtShutdown
{
public:
    static void copyTo (juce::Array<juce::Image>& frames)
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (instance == nullptr)
            instance = new VivaroFrameCache ();
        frames = instance->cached;
    }

    ~VivaroFrameCache () override
    {
        const std::lock_guard<std::mutex> guard (lock);
        instance = nullptr;
    }

private:
    VivaroFrameCache () { drawVivaroFrames (cached); }

    juce::Array<juce::Image> cached;
    static inline std::mutex lock;
    static inline VivaroFrameCache* instance = nullptr;
};
} // namespace

void loadVivaroButtonFrames (juce::Array<juce::Image>& frames)
{
    VivaroFrameCache::copyTo (frames);
}
