/*
 * Draws the captioned segments around the rim of the lens editor and turns presses on them into
 * editor changes or resets. A tab spans the whole editor and builds its segment and bent caption
 * in resized; painting, hit testing and partial repaints then read those cached paths. Apart from
 * the hover flag, a tab keeps no state of its own about being lit: it derives that from the
 * owner's active editors and sequence mode, which presses change mainly through setActiveEditors.
 * The action tabs replace the press handling and share the drawing.
 */
#include "ui/editor/WavelensTab.h"

#include "ui/editor/BoundedPathDrawing.h"
#include "ui/editor/SliceModeEditor.h"
#include "ui/editor/WavelensComponent.h"
#include "ui/editor/XyModeEditor.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/player/SonivoPalette.h"

#include <cmath>

using tvnControllableAPI::Parameter;

WavelensTab::WavelensTab (WavelensComponent* o, const juce::String& c, XyModeEditor* xy,
                          SliceModeEditor* slice, bool action, float a)
    : owner (o), xyEditor (xy), sliceEditor (slice), caption (c), angle (a), isAction (action),
      font (getMonoFontSecondary (12.0f))
{
    resized ();
}

// Null stands for the bare waveform. In sequence mode without a slice editor the XY editor is
// still the answer.
juce::Component* WavelensTab::shownEditor (const WavelensComponent& o)
{
    if (o.sequenceMode && o.activeSliceEditor != nullptr)
        return o.activeSliceEditor;
    return o.activeXyEditor;
}

bool WavelensTab::isActiveTab ()
{
    if (! isSelectable () || owner == nullptr)
        return false;
    auto* shown = shownEditor (*owner);
    // The null checks matter: on the bare waveform shown is null, and a tab lacking one of the two
    // editors would otherwise match it and light up.
    return (xyEditor != nullptr && shown == xyEditor) || (sliceEditor != nullptr && shown == sliceEditor);
}

bool WavelensTab::isSelectable () { return true; }

bool WavelensTab::isHighlighted ()
{
    if (mouseOver && isSelectable ())
        return true;
    return isActiveTab ();
}

juce::String WavelensTab::getCaption () { return caption; }

// Repaints just the segment plus a 2 pixel margin, since the component covers the whole editor. A
// segment at x 100.5 with width 30 gives left 98 and right 98 + 34 = 132, then clipped to the
// component.
void WavelensTab::repaintTab ()
{
    const auto b = shapePath.getBounds ();
    const int left = juce::jmax (0, (int) (b.getX () - 2.0f));
    const int top = juce::jmax (0, (int) (b.getY () - 2.0f));
    const int right = juce::jmin (getWidth (), (int) (b.getX () - 2.0f) + (int) (b.getWidth () + 4.0f));
    const int bottom = juce::jmin (getHeight (), (int) (b.getY () - 2.0f) + (int) (b.getHeight () + 4.0f));
    const auto area = juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
    if (! area.isEmpty ())
        repaint (area);
}

void WavelensTab::mouseEnter (const juce::MouseEvent&)
{
    mouseOver = true;
    repaintTab ();
}

void WavelensTab::mouseExit (const juce::MouseEvent&)
{
    mouseOver = false;
    repaintTab ();
}

void WavelensTab::mouseUp (const juce::MouseEvent&) { repaintTab (); }

// Limits the mouse to the segment. Tabs overlap completely as rectangles, so without this the
// front one would take the presses and hovers meant for the others.
bool WavelensTab::hitTest (int x, int y) { return shapePath.contains ((float) x, (float) y); }

void WavelensTab::mouseDown (const juce::MouseEvent&)
{
    if (! isSelectable () || owner == nullptr)
        return;
    // A press on the tab whose editor is showing closes it. The comparison uses the kind of editor
    // the mode shows, because tabs can share an XY editor: in sequence mode PITCH and FORMANT
    // switch between their slice editors, while in XY mode either of them closes the shared one.
    if (owner->sequenceMode)
    {
        if (sliceEditor != nullptr && sliceEditor == shownEditor (*owner))
            owner->setActiveEditors (nullptr, nullptr);
        else
            owner->setActiveEditors (xyEditor, sliceEditor);
    }
    else
    {
        if (xyEditor != nullptr && xyEditor == owner->activeXyEditor)
            owner->setActiveEditors (nullptr, nullptr);
        else
            owner->setActiveEditors (xyEditor, sliceEditor);
    }
    repaintTab ();
}

void WavelensTab::resized ()
{
    const float w = (float) getWidth ();
    const float h = (float) getHeight ();
    if (w <= 0.0f || h <= 0.0f)
        return;
    font.setHeight (h / 26.0f);

    // Half the segment's angle, cut to 95 percent so that a gap remains between neighbours.
    const float q = angularWidth * 0.95f * 0.5f;
    shapePath.clear ();
    // The last argument is the inner radius as a share of the outer, so the segment fills the
    // outermost tenth of the radius.
    shapePath.addPieSegment (1.0f, 1.0f, w - 2.0f, h - 2.0f, angle - q, angle + q, 0.9f);

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, caption, 0.0f, 0.0f);
    const float tw = caption.isEmpty () ? 0.0f : glyphs.getBoundingBox (0, -1, true).getWidth ();
    const float r = w / 2.0f;
    const float yb = (isAction ? 0.982f : 0.038f) * h;
    // Captions on the lower rim start at the bottom and need half a turn less or more to stay
    // readable: WAVELENS at 3 pi becomes 4 pi, which is no rotation at all.
    const float phi = isAction ? angle + 3.1415927f : angle;
    const auto placement = juce::AffineTransform::translation (r - tw / 2.0f, yb)
                               .followedBy (juce::AffineTransform::rotation (phi, r, r));

    // Each glyph turns about its own centre and drops (or rises, along the bottom) by the
    // ring's sagitta at that distance from the caption's middle, so the line follows the rim.
    captionPath.clear ();
    for (int i = 0; i < glyphs.getNumGlyphs (); ++i)
    {
        auto& glyph = glyphs.getGlyph (i);
        juce::Path outline;
        glyph.createPath (outline);
        // Spaces, as in "RESET PAR", have no outline; their advance is already part of the next
        // glyph's position.
        if (outline.isEmpty ())
            continue;
        const float x = glyph.getLeft ();
        const float y = glyph.getBaselineY ();
        // Works out to (left + right) / 2, the glyph's horizontal centre.
        const float gc = x + glyph.getRight () / 2.0f - x / 2.0f;
        // Distance along the rim divided by the radius gives radians. With r = 200, a glyph 20
        // pixels from the middle turns by 0.1 and shifts by 200 * (1 - cos 0.1), about 1 pixel.
        const float a = (gc - tw / 2.0f) / r;
        const float sag = r * (1.0f - std::cos (a));
        const auto bend = isAction ? juce::AffineTransform::rotation (-a, gc, y).translated (0.0f, -sag)
                                   : juce::AffineTransform::rotation (a, gc, y).translated (0.0f, sag);
        // The bend is computed in the coordinates of the straight line of text, so it must be
        // applied before the placement moves and rotates the caption.
        outline.applyTransform (bend.followedBy (placement));
        captionPath.addPath (outline);
    }
    repaint ();
}

void WavelensTab::paint (juce::Graphics& g)
{
    const auto bounds = shapePath.getBounds ();
    if (bounds.getWidth () <= 0.0f || bounds.getHeight () <= 0.0f
        || ! g.getClipBounds ().toFloat ().intersects (bounds))
        return;
    // The tab spans the whole editor, its shape only a sliver of the rim.
    g.setColour (isActiveTab () ? SonivoPalette::frameColour : SonivoPalette::barColour);
    fillPathWithinBounds (g, shapePath);

    auto colour = isHighlighted () ? SonivoPalette::accentColour : SonivoPalette::labelTextColour;
    // Half opacity marks a tab that takes no presses; isHighlighted ignores hovering for such a
    // tab as well.
    if (! isSelectable ())
        colour = colour.withAlpha ((juce::uint8) 0x80);
    g.setColour (colour);
    fillPathWithinBounds (g, captionPath);
    strokePathWithinBounds (g, captionPath,
                            juce::PathStrokeType (0.3667f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

//==============================================================================
void ResetActiveParamTab::mouseDown (const juce::MouseEvent&)
{
    if (owner == nullptr)
        return;
    auto* xy = owner->activeXyEditor;
    auto* slice = owner->activeSliceEditor;
    const auto pitchOrFormant = [] (Parameter* p)
    { return p != nullptr && (p->getName ().startsWith ("editLoop.pitch") || p->getName ().startsWith ("editLoop.formant")); };

    // What is reset follows what is showing: the XY editor's axes, the slice list in sequence
    // mode, or the loop range when neither applies.
    if (xy != nullptr && ! owner->sequenceMode)
    {
        xy->valuesChanged ();
        for (auto* p : {xy->getXAxis ().parameter.get (), xy->getYAxis ().parameter.get ()})
            if (p != nullptr)
            {
                p->getValue ()->assign (*p->getDefaultValue ());
                xy->parameterEdited (p);
                owner->copyToMultiSelectionParameters (p);
            }
        // Pitch and formant edits also raise the adjusting flag, after the new values are in
        // place. The name test accepts "editLoop.pitchSemitones" but not "editLoop.gain", and its
        // null check covers a missing Y axis.
        if (xy->getXAxis ().parameter != nullptr
            && (pitchOrFormant (xy->getXAxis ().parameter.get ()) || pitchOrFormant (xy->getYAxis ().parameter.get ())))
            owner->markAdjusting ();
    }
    else if (slice != nullptr && owner->sequenceMode)
    {
        if (auto* slices = slice->getSlicesParameter ())
        {
            for (auto* item : slices->getValueList ()->getItems ())
                item->assign (*slices->getDefaultValue ());
            slice->sliceValueChanged ();
            owner->copyToMultiSelectionParameters (slices);
            if (pitchOrFormant (slices))
                owner->markAdjusting ();
        }
    }
    else if (owner->nextBeginLoop != nullptr && owner->nextLoopLength != nullptr)
    {
        // Begin and length, as the range drags and the reset of everything write them: the
        // engine derives the end from these two, so a written end would leave the length stale.
        owner->nextBeginLoop->getValue ()->setAsDouble (0.0);
        owner->nextLoopLength->getValue ()->setAsDouble (1.0);
        owner->copyToMultiSelectionParameters (owner->nextBeginLoop.get ());
        owner->copyToMultiSelectionParameters (owner->nextLoopLength.get ());
    }
    repaint ();
}

bool SequenceTab::isSelectable ()
{
    // Refuses only when an XY editor is open without a slice editor, as with INTONIX or ENVELOPE.
    // The bare waveform is accepted because the press then opens the defaults.
    return owner != nullptr && (owner->activeSliceEditor != nullptr || owner->activeXyEditor == nullptr);
}

bool SequenceTab::isActiveTab ()
{
    return owner != nullptr && owner->sequenceMode && shownEditor (*owner) != nullptr;
}

namespace
{
/** The shared press of "EDIT" and "SEQUENCE": opens the default editors when none is open,
    then the chosen kind of the open tab. */
void openEditorsInMode (WavelensComponent& owner, WavelensTab& tab, bool sequence)
{
    if (WavelensTab::shownEditor (owner) == nullptr)
        owner.setActiveEditors (owner.defaultXyEditor, owner.defaultSliceEditor);
    // The flag is set directly, so setActiveEditors has to run again with the same pair to swap
    // the visible editor and the snap mode source. Pressing the button of the current mode leaves
    // the editor open, unlike a parameter tab.
    owner.sequenceMode = sequence;
    owner.setActiveEditors (owner.activeXyEditor, owner.activeSliceEditor);
    owner.renderWaveformImage ();
    tab.resized ();
}
} // namespace

void SequenceTab::mouseDown (const juce::MouseEvent&)
{
    // isSelectable also rules out a null owner, which the dereference relies on.
    if (isSelectable ())
        openEditorsInMode (*owner, *this, true);
}

bool EditTab::isActiveTab ()
{
    return owner != nullptr && ! owner->sequenceMode && owner->activeXyEditor != nullptr;
}

void EditTab::mouseDown (const juce::MouseEvent&)
{
    if (owner != nullptr)
        openEditorsInMode (*owner, *this, false);
}

bool BackToWaveformTab::isActiveTab () { return owner != nullptr && shownEditor (*owner) == nullptr; }

void BackToWaveformTab::mouseDown (const juce::MouseEvent&)
{
    if (owner == nullptr)
        return;
    // Leaves sequenceMode untouched, so a parameter tab pressed next reopens in the same mode if
    // it has a slice editor.
    owner->setActiveEditors (nullptr, nullptr);
    owner->repaint ();
}

void ResetAllParamsTab::mouseDown (const juce::MouseEvent&)
{
    if (owner == nullptr)
        return;
    // Unlike "RESET PAR", this does not look at the open editor or the mode.
    owner->resetAllParameters ();
    repaint ();
}
