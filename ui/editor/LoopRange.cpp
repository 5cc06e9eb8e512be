/*
 * Draws two cached shapes on the loop ring: a thin band for the next loop range and a dark sector
 * over what lies outside the range in effect. attachToLoop finds four parameters and listens to
 * them; a parameter change, like a change of size, goes through resized, which rebuilds both
 * shapes and requests a repaint. paint then fills them without reading a parameter.
 */
#include "ui/editor/LoopRange.h"

#include "controllable/toolbox/ControllableComponentConnector.h"
#include "engine/core/SonivoEngine.h"
#include "plugin/SonivoPlayerInstance.h"
#include "ui/editor/RingAngles.h"
#include "ui/player/SonivoPalette.h"

LoopRange::LoopRange ()
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

LoopRange::~LoopRange ()
{
    for (auto* p : {&nextBeginLoop, &nextEndLoop, &beginLoopFraction, &endLoopFraction})
        if (*p != nullptr)
            (*p)->removeListener (this, false);
}

void LoopRange::attachToLoop (tvnControllableToolbox::ControllableComponentConnector* connector,
                              SonivoPlayerInstance* instance)
{
    auto* root = instance->engine->getControllable ();
    const std::pair<ParameterPtr*, const char*> members[] = {
        {&nextBeginLoop, "editLoop.nextBeginLoop"},
        {&nextEndLoop, "editLoop.nextEndLoop"},
        {&beginLoopFraction, "editLoop.beginLoopFraction"},
        {&endLoopFraction, "editLoop.endLoopFraction"}};
    for (auto& [member, path] : members)
    {
        // On a second call the old parameter is left before the member is overwritten. A path that
        // is not found leaves the member null, and resized then returns early.
        if (*member != nullptr)
            (*member)->removeListener (this, false);
        *member = root->findParameter (path);
        if (*member == nullptr)
            continue;
        (*member)->addListener (this, false);
        if (connector != nullptr)
            connector->addBinding (this, nullptr, member->get (), this, false, nullptr);
    }
    parameterChanged (nullptr);
}

void LoopRange::parameterChanged (const ParameterPtr&)
{
    resized ();
}

void LoopRange::resized ()
{
    if (nextBeginLoop == nullptr || nextEndLoop == nullptr || beginLoopFraction == nullptr
        || endLoopFraction == nullptr)
        return;
    const float w = (float)getWidth (), h = (float)getHeight ();

    const float b = RingAngles::fromFraction (nextBeginLoop->getValue ()->getAsDouble ());
    float e = RingAngles::fromFraction (nextEndLoop->getValue ()->getAsDouble ());
    RingAngles::unwrap (b, e);
    nextRangePath.clear ();
    nextRangePath.addPieSegment (0.0f, 0.0f, w, h, b, e, 0.9f);

    const float B = RingAngles::fromFraction (beginLoopFraction->getValue ()->getAsDouble ());
    float E = RingAngles::fromFraction (endLoopFraction->getValue ()->getAsDouble ());
    RingAngles::unwrap (B, E);
    // The sector after the end and before the begin of the range in effect, inside the band.
    const float s = 0.9f * w, k = (w - s) / 2.0f;
    outsidePath.clear ();
    // At width 200, s is 180 and k is 10, so the sector's radius of 90 meets the band's inner
    // edge. Adding a full turn to B lets the arc run on from E: with B at a quarter turn and E at
    // a half, it covers the other three quarters.
    outsidePath.addPieSegment (k, k, s, s, E, B + RingAngles::fullTurn, 0.0f);

    juce::Rectangle<float> area;
    for (auto* path : {&nextRangePath, &outsidePath})
    {
        // An empty path has its bounds at the origin, which would stretch the union to the corner.
        const auto bounds = path->getBounds ();
        if (bounds.getWidth () > 0.0f && bounds.getHeight () > 0.0f)
            area = area.isEmpty () ? bounds : area.getUnion (bounds);
    }
    // Rounding can lose almost a pixel at the far edge, which the expansion covers: x 10.4 and
    // width 50.4 end at 60.8 but round to 60.
    const auto dirty = juce::Rectangle<int> (juce::roundToInt (area.getX ()),
                                             juce::roundToInt (area.getY ()),
                                             juce::roundToInt (area.getWidth ()),
                                             juce::roundToInt (area.getHeight ()))
                           .expanded (1)
                           .getIntersection (getLocalBounds ());
    if (!area.isEmpty () && !dirty.isEmpty ())
        repaint (dirty);
}

void LoopRange::paint (juce::Graphics& g)
{
    const auto clip = g.getClipBounds ().toFloat ();
    if (!nextRangePath.isEmpty () && nextRangePath.getBounds ().intersects (clip))
    {
        g.setColour (SonivoPalette::frameColour);
        g.fillPath (nextRangePath);
    }
    if (!outsidePath.isEmpty () && outsidePath.getBounds ().intersects (clip))
    {
        // The cast selects the 0 to 255 alpha overload, so 0x80 is about half opaque.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8)0x80));
        g.fillPath (outsidePath);
    }
}
