/*
 * Ties an icon's edge indent to its button's size through a listener that registers itself on
 * construction, recomputes the indent on moves and resizes, and frees itself when the button goes.
 */
#include "ui/player/DrawableButtonRelativeEdgeSizeMaintainer.h"

#include <cmath>

DrawableButtonRelativeEdgeSizeMaintainer*
DrawableButtonRelativeEdgeSizeMaintainer::attach (juce::DrawableButton& button, float factor)
{
    return new DrawableButtonRelativeEdgeSizeMaintainer (button, factor);
}

DrawableButtonRelativeEdgeSizeMaintainer::DrawableButtonRelativeEdgeSizeMaintainer (
    juce::DrawableButton& b, float f)
    : button (&b), factor (f)
{
    button->addComponentListener (this);
}

void DrawableButtonRelativeEdgeSizeMaintainer::componentMovedOrResized (juce::Component&, bool,
                                                                        bool)
{
    const double w = button->getWidth ();
    const double h = button->getHeight ();
    // Both casts truncate: a 30 by 40 button has diagonal 50, and a factor of 0.25 gives 12.5, so
    // an indent of 12.
    const int diagonal = (int)std::sqrt (w * w + h * h);
    // setEdgeIndent repaints the button and lays its image out again.
    button->setEdgeIndent ((int)((float)diagonal * factor));
}

void DrawableButtonRelativeEdgeSizeMaintainer::componentBeingDeleted (juce::Component&)
{
    // Leaves the list first, because nothing may touch the object after delete this.
    button->removeComponentListener (this);
    delete this;
}
