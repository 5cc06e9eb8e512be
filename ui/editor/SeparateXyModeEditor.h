#pragma once

#include "ui/editor/XyModeEditor.h"

/** An XY editor that shows two separate one-axis controls instead of one pad. A subclass
    builds the controls' outlines in drawPad; a drag edits the control it began on, chosen
    once per gesture by chooseDragControl: when the press lies on both, a mostly horizontal
    drag edits X, a vertical or exactly diagonal one Y.
    Lifecycle and threads as XyModeEditor. */
class SeparateXyModeEditor : public XyModeEditor
{
public:
    using XyModeEditor::XyModeEditor;

    /** Writes the chosen control's axis from its normalised position and repaints. */
    virtual void applyDrag (float xNormalised, float yNormalised);

    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    bool isDraggingX () const noexcept { return dragX; }
    bool isDraggingY () const noexcept { return dragY; }

protected:
    /** Picks the control for the running gesture at its first drag event. */
    void chooseDragControl (const juce::MouseEvent& e);

    bool dragY = false;
    bool dragX = false;
    juce::Path xControlPath;
    juce::Path yControlPath;
};
