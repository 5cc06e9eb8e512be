/*
 * Fills a key with the colour for its loop's current state and, where the loop index is a multiple
 * of 12, draws the loop's name near the lower edge.
 */
#include "ui/player/KeyComponent.h"

#include "engine/core/SonivoEngine.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/player/SonivoPalette.h"

KeyComponent::KeyComponent (int index, SonivoPlayerInstance& playerInstance,
                            LoopsViewComponent& view, bool isWhite)
    : BaseLoopComponent (index, playerInstance, view), white (isWhite)
{
}

juce::Colour KeyComponent::getKeyColour () const
{
    // White keys use colours 0 to 3, black keys 4 to 7. The first matching state wins, so an
    // edited loop that is also playing keeps the edit colour.
    const int base = white ? 0 : 4;
    if (isEditedLoop ())
        return SonivoPalette::keyColours[(size_t)base];
    if (trigger.get () || playing.get ())
        return SonivoPalette::keyColours[(size_t)base + 1];
    if (hasSample ())
        return SonivoPalette::keyColours[(size_t)base + 3];
    return SonivoPalette::keyColours[(size_t)base + 2];
}

void KeyComponent::paint (juce::Graphics& g)
{
    g.fillAll (getKeyColour ());
    if (loopIndex % 12 != 0)
        return;
    const float h = (float)getHeight ();
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (getMonoFont (100.0f), SonivoEngine::getKeyName (loopIndex), 0.0f, 0.0f);
    auto path = juce::Path ();
    glyphs.createPath (path);
    const auto b = path.getBounds ();
    if (b.isEmpty ())
        return;
    const float scale = 0.14705883f * h / b.getHeight ();
    const float width = b.getWidth () * scale;
    // The text's bottom left corner goes to the origin first, so scaling leaves it there and the
    // last step can centre it 7 pixels above the edge.
    path.applyTransform (juce::AffineTransform::translation (-b.getX (), -b.getBottom ())
                             .scaled (scale)
                             .translated (((float)getWidth () - width) / 2.0f, h - 7.0f));
    g.setColour (SonivoPalette::blackColour);
    g.fillPath (path);
}
