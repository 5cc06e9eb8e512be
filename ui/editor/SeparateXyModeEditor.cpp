/*
 * Routes a drag to one of two one-axis controls and writes that axis alone. mouseDrag here only
 * picks the control; applyDrag turns a normalised position into a value for it, and mouseUp clears
 * the choice for the next gesture.
 */
#include "ui/editor/SeparateXyModeEditor.h"

void SeparateXyModeEditor::chooseDragControl (const juce::MouseEvent& e)
{
    // A choice already made stands until mouseUp, so a drag that leaves the control's bounds goes
    // on editing it.
    if (dragX || dragY)
        return;
    const auto p = e.getMouseDownPosition ().roundToInt ().toFloat ();
    dragY = yControlPath.getBounds ().contains (p);
    if (xControlPath.getBounds ().contains (p))
    {
        dragX = true;
        if (dragY)
        {
            // For an offset of (5, -3) X wins, as 5 > 3; (4, 4) goes to Y.
            const auto d = e.getOffsetFromDragStart ();
            if (std::abs (d.x) > std::abs (d.y))
                dragY = false;
            else
                dragX = false;
        }
    }
    else
    {
        dragX = false;
    }
}

void SeparateXyModeEditor::mouseDrag (const juce::MouseEvent& e)
{
    chooseDragControl (e);
}

void SeparateXyModeEditor::applyDrag (float xNormalised, float yNormalised)
{
    if (y.parameter != nullptr && y.normalizer != nullptr && dragY)
    {
        y.value = (float) y.normalizer->denormalise (yNormalised, (double) y.minimum, (double) y.maximum);
        LoopParameterWriter::write (owner, y.parameter.get (), (double) y.value);
    }
    else if (x.parameter != nullptr && x.normalizer != nullptr && dragX)
    {
        x.value = (float) x.normalizer->denormalise (xNormalised, (double) x.minimum, (double) x.maximum);
        LoopParameterWriter::write (owner, x.parameter.get (), (double) x.value);
    }
    repaint ();
}

void SeparateXyModeEditor::mouseUp (const juce::MouseEvent& e)
{
    dragX = false;
    dragY = false;
    XyModeEditor::mouseUp (e);
}
