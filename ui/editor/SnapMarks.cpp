/*
 * Draws the snap positions as radial strokes that end at the rim. The list is read from the
 * parameter at each paint and nothing is cached, so a change notification needs only a repaint.
 */
#include "ui/editor/SnapMarks.h"

#include "ui/editor/RingAngles.h"
#include "ui/player/SonivoPalette.h"

namespace
{
/** The finest snap grid: so many marks would only fill the rim. */
constexpr int unmarkedSnapCount = 1025;
} // namespace

SnapMarks::SnapMarks ()
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

SnapMarks::~SnapMarks ()
{
    // The flag matches the one the editor passed when it registered this component.
    if (snapTimes != nullptr)
        snapTimes->removeListener (this, false);
}

void SnapMarks::parameterChanged (const ParameterPtr&)
{
    repaint ();
}

void SnapMarks::paint (juce::Graphics& g)
{
    if (snapTimes == nullptr)
        return;
    auto* list = snapTimes->getValueList ();
    if (list == nullptr || list->size () == unmarkedSnapCount)
        return;
    const int w = getWidth (), h = getHeight ();
    const float m = (float)juce::jmin (w, h);
    const juce::Point<float> c ((float)(w / 2), (float)(h / 2));
    // With a shorter side of 200, long marks run from radius 86.4 to 100 and short ones from 90 to
    // 100.
    const float longInner = (float)(0.45f * m * 0.96);
    const float shortInner = 0.45f * m;

    // Long (even) marks first, then the short (odd) ones over them.
    for (const int parity : {0, 1})
    {
        g.setColour (parity == 0 ? SonivoPalette::greyColour : SonivoPalette::greyColour.darker (0.4f));
        const float inner = parity == 0 ? longInner : shortInner;
        for (int i = parity; i < list->size (); i += 2)
        {
            auto value = list->getItem (i);
            if (value == nullptr)
                continue;
            // Each mark is built upright above the centre and then turned about it, so only the
            // angle depends on the value.
            const auto turn = juce::AffineTransform::rotation (
                RingAngles::fromFraction (value->getAsDouble ()), c.x, c.y);
            g.drawLine (juce::Line<float> (juce::Point<float> (c.x, c.y - inner).transformedBy (turn),
                                           juce::Point<float> (c.x, c.y - m / 2.0f).transformedBy (turn)),
                        2.0f);
        }
    }
}
