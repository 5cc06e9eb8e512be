/*
 * Draws a keyboard coloured by which loops hold a sample, frames the selected octave and picks
 * another octave on a mouse release. Key k takes its colour from loop state k, and the selection
 * lives in a parameter rather than in the view. A release only writes that parameter; the repaint
 * is left to parameterChanged. Each loop state likewise listens to its loop's totalLength and
 * repaints its owner. The bounds computed in resized serve both painting and hit testing.
 */
#include "ui/player/OctaveSelector.h"

#include "engine/core/SonivoEngine.h"
#include "engine/core/SonivoLoop.h"
#include "ui/foundation/drawing/DrawingFunctions.h"
#include "ui/foundation/drawing/MonoFonts.h"

namespace
{
bool isBlackPitchClass (int key)
{
    switch (key % 12)
    {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
        return true;
    default:
        return false;
    }
}
} // namespace

//==============================================================================
OctaveSelector::LoopState::LoopState (int index, OctaveSelector* selector, SonivoLoop* engineLoop)
    : loopIndex (index), owner (selector), loop (engineLoop)
{
    if (auto* parameter = findTotalLength ())
    {
        parameter->addListener (this, false);
        totalLength.attach (parameter->getValue ());
    }
}

OctaveSelector::LoopState::~LoopState ()
{
    // The parameter is looked up again through the loop, so a non-null loop must outlive its
    // state.
    if (auto* parameter = findTotalLength ())
        parameter->removeListener (this, false);
}

tvnControllableAPI::Parameter* OctaveSelector::LoopState::findTotalLength () const
{
    // A missing loop or controllable gives null, and the callers then skip the listener.
    auto* controllable = loop != nullptr ? loop->getControllable () : nullptr;
    return controllable != nullptr ? controllable->findParameter ("totalLength") : nullptr;
}

void OctaveSelector::LoopState::parameterChanged (
    const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&)
{
    if (owner != nullptr)
        owner->repaint ();
}

bool OctaveSelector::LoopState::hasSample () const
{
    return totalLength.get () > 0;
}

//==============================================================================
OctaveSelector::OctaveSelector ()
{
    setName ("OctaveSelector");
    selectedOctave.def->addListener (this, false);
}

OctaveSelector::~OctaveSelector ()
{
    selectedOctave.def->removeListener (this, false);
    keyBounds.clear ();
    for (int i = loopStates.size (); --i >= 0;)
        loopStates.remove (i);
}

void OctaveSelector::resized ()
{
    computeKeyboardKeyBounds (keyBounds, 0, keysPerOctave * numOctaves,
                              getLocalBounds ().toFloat ());
}

int OctaveSelector::findKeyAt (juce::Point<float> p) const
{
    // Right and bottom edges are excluded, so a point on the edge between two neighbours belongs
    // to one key; where rectangles overlap, the lowest index wins.
    for (int k = 0; k < keyBounds.size (); ++k)
    {
        const auto& r = keyBounds.getReference (k);
        if (p.x >= r.getX () && p.y >= r.getY () && p.x < r.getRight () && p.y < r.getBottom ())
            return k;
    }
    return -1;
}

void OctaveSelector::mouseUp (const juce::MouseEvent& event)
{
    const int key = findKeyAt (event.position);
    // Integer division drops the position within the octave: with 12 keys per octave, key 30 gives
    // octave 2. A release outside the keys (-1) changes nothing.
    if (key >= 0)
        selectedOctave.def->getValue ()->setAsInt (key / keysPerOctave);
}

void OctaveSelector::parameterChanged (
    const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&)
{
    repaint ();
}

bool OctaveSelector::keyHasSample (int key) const
{
    auto* state = loopStates[key];
    return state != nullptr && state->hasSample ();
}

juce::Rectangle<float> OctaveSelector::keyOrEmpty (int key) const
{
    // An index out of range gives an empty rectangle at the origin, so paint needs no check of the
    // octave.
    return juce::isPositiveAndBelow (key, keyBounds.size ()) ? keyBounds[key]
                                                             : juce::Rectangle<float> ();
}

void OctaveSelector::drawOctaveLabel (juce::Graphics& g, int key,
                                      juce::Rectangle<float> bounds) const
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (getMonoFont (bounds.getHeight ()), SonivoEngine::getKeyName (key), 0.0f,
                          0.0f);
    juce::Path label;
    glyphs.createPath (label);
    const auto unscaled = label.getBounds ();
    // Text without an outline would lead to a division by zero below.
    if (unscaled.getWidth () <= 0.0f)
        return;
    // Leaves 2 pixels free at each side: a key 20 wide and an outline 40 wide give 16 / 40 = 0.4.
    // The width thus sets the final size, not the font height.
    const float s = (bounds.getWidth () - 4.0f) / unscaled.getWidth ();
    label.applyTransform (juce::AffineTransform::scale (s));
    const auto scaled = label.getBounds ();
    // Centred on the key, its bottom 2 pixels above the key's bottom (keys start at y 0).
    const float tx =
        bounds.getX () + (bounds.getWidth () - scaled.getWidth ()) / 2.0f - scaled.getX ();
    // With a key 30 high and a label 6 high starting at y -6, ty is 28 and the label spans 22 to
    // 28.
    const float ty = bounds.getHeight () - scaled.getHeight () - 2.0f - scaled.getY ();
    label.applyTransform (juce::AffineTransform::translation (tx, ty));
    g.setColour (juce::Colour (labelColour));
    g.fillPath (label);
}

void OctaveSelector::paint (juce::Graphics& g)
{
    // White keys go first so that the black keys of the second loop lie over them.
    for (int k = 0; k < keyBounds.size (); ++k)
    {
        if (isBlackPitchClass (k))
            continue;
        const auto bounds = keyBounds[k];
        g.setColour (juce::Colour (keyHasSample (k) ? whiteKeyUsedColour : whiteKeyEmptyColour));
        g.fillRect (bounds.toNearestInt ());
        if (k % 12 == 0)
            drawOctaveLabel (g, k, bounds);
    }
    for (int k = 0; k < keyBounds.size (); ++k)
    {
        if (!isBlackPitchClass (k))
            continue;
        g.setColour (juce::Colour (keyHasSample (k) ? blackKeyUsedColour : blackKeyEmptyColour));
        g.fillRect (keyBounds[k].toNearestInt ());
    }

    // The frame spans the octave's first to last key; with 12 keys, octave 2 takes keys 24 and 35.
    const int octave = selectedOctave.def->getValue ()->getAsInt ();
    const auto first = keyOrEmpty (octave * keysPerOctave).getTopLeft ();
    const auto last = keyOrEmpty (octave * keysPerOctave + keysPerOctave - 1).getBottomRight ();
    const juce::Rectangle<int> frame (juce::roundToInt (juce::jmin (first.x, last.x)),
                                      juce::roundToInt (juce::jmin (first.y, last.y)),
                                      juce::roundToInt (std::abs (last.x - first.x)),
                                      juce::roundToInt (std::abs (last.y - first.y)));
    g.setColour (juce::Colour (octaveFrameColour));
    g.drawRect (frame, 1);
}
