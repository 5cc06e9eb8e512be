/*
 * Edits a loop's per-slice values on a ring: slices run clockwise from twelve o'clock and a value
 * grows from the inner to the outer radius. Attaching finds the slices parameter and its range,
 * builds the normaliser and fills the cached normalised values that paint draws. Mouse gestures
 * become a slice and a value and are written to the parameter itself; a parameter change then
 * refreshes the cache and repaints. On release the slices and snap parameters go to the other
 * selected loops through the owner.
 */
#include "ui/editor/SliceModeEditor.h"

#include "controllable/lib/AutomationNormalizers.h"
#include "plugin/SonivoPlayerInstance.h"
#include "ui/foundation/drawing/DrawingFunctions.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/player/SonivoPalette.h"

#include <cmath>

using tvnControllableAPI::Parameter;
using tvnControllableAPI::ParameterValue;

namespace
{
const juce::Colour sliceValueColour{0x99353838u};
constexpr float twoPi = juce::MathConstants<float>::twoPi;
} // namespace

SliceModeEditor::SliceModeEditor (const juce::String& p, LoopParameterWriter* o)
    : owner (o), path (p), font (getMonoFontSecondary (12.0f))
{
    values.ensureStorageAllocated (64);
}

SliceModeEditor::~SliceModeEditor ()
{
    // The engine's parameters outlive the editor: leave their listener lists.
    for (auto* parameter : listenedTo)
        parameter->removeListener (this, false);
}

// Finds a parameter and subscribes to it, entering it in listenedTo so that the destructor can
// unsubscribe. Null when root has no parameter of that name, and then nothing is registered.
Parameter::Ptr SliceModeEditor::listenTo (tvnControllableToolbox::ControllableComponentConnector& connector,
                                          tvnControllableAPI::Controllable& root, const juce::String& name)
{
    Parameter::Ptr parameter (root.findParameter (name));
    if (parameter != nullptr)
    {
        parameter->addListener (this, false);
        connector.addBinding (this, nullptr, parameter.get (), this, false, nullptr);
        listenedTo.add (parameter.get ());
    }
    return parameter;
}

void SliceModeEditor::attachToLoop (tvnControllableToolbox::ControllableComponentConnector& connector,
                                    SonivoPlayerInstance& instance)
{
    if (instance.engine != nullptr)
        attachToRoot (connector, *instance.engine->getControllable ());
}

// Attaches once: a second call returns early, which keeps the listeners from being added twice.
// When the slices parameter is missing the editor stays unattached, with no slices to hit or edit.
void SliceModeEditor::attachToRoot (tvnControllableToolbox::ControllableComponentConnector& connector,
                                    tvnControllableAPI::Controllable& root)
{
    if (slicesParameter != nullptr)
        return;
    slicesParameter = listenTo (connector, root, path + ".slices");
    if (slicesParameter == nullptr)
        return;
    minimum = slicesParameter->getMinimum ()->getAsDouble ();
    maximum = slicesParameter->getMaximum ()->getAsDouble ();
    snapTimesParameter = root.findParameter (path + ".snapTimes");
    snapModeParameter = root.findParameter (path + ".snapMode");
    createNormalizer ();
    // The range and the normaliser have to be in place before this first refresh, since
    // refreshValues does nothing without a normaliser.
    parameterChanged (slicesParameter);
}

// Has to run before attachToRoot: once the slices parameter is set, the adjusting and rendering
// parameters are no longer looked up. The globalReverse parameter is looked up and returned either
// way.
Parameter* SliceModeEditor::attachAdjusting (tvnControllableToolbox::ControllableComponentConnector& connector,
                                             tvnControllableAPI::Controllable& root)
{
    if (slicesParameter != nullptr || adjustingParameter != nullptr) // attached once
        return root.findParameter ("editLoop.globalReverse");
    adjustingParameter = listenTo (connector, root, "editLoop.adjusting");
    renderingParameter = listenTo (connector, root, "editLoop.rendering");
    return root.findParameter ("editLoop.globalReverse");
}

juce::Colour SliceModeEditor::adjustingHandleColour ()
{
    const bool busy = (adjustingParameter != nullptr && adjustingParameter->getValue ()->getAsBool ())
                      || (renderingParameter != nullptr && renderingParameter->getValue ()->getAsBool ())
                      || isMouseButtonDown ();
    return busy ? SonivoPalette::accentColour.darker (0.4f) : SonivoPalette::accentColour;
}

void SliceModeEditor::parameterChanged (const Parameter::Ptr&)
{
    if (refreshValues ())
        repaint ();
}

// Rebuilds the cache only when the slice count or a normalised value differs, and tells the caller
// whether a repaint is needed. Exact float comparison works because both sides come from the same
// calculation.
bool SliceModeEditor::refreshValues ()
{
    if (slicesParameter == nullptr || normalizer == nullptr)
        return false;
    const auto& items = slicesParameter->getValueList ()->getItems ();
    bool same = items.size () == values.size ();
    for (int i = 0; same && i < items.size (); ++i)
        same = normaliseValue (*items.getObjectPointerUnchecked (i)) == values.getUnchecked (i);
    if (same)
        return false;
    values.clearQuick ();
    for (auto* item : items)
        values.add (normaliseValue (*item));
    return true;
}

void SliceModeEditor::createNormalizer ()
{
    normalizer = std::make_unique<tvnControllableLib::LinearAutomationNormalizer> (0.0f);
}

float SliceModeEditor::normaliseValue (ParameterValue& value)
{
    return normalizer != nullptr ? normalizer->normalise (value.getAsDouble (), minimum, maximum) : 0.0f;
}

float SliceModeEditor::denormalised (float normalised) const
{
    return normalizer != nullptr ? (float) normalizer->denormalise (normalised, minimum, maximum) : 0.0f;
}

juce::Colour SliceModeEditor::getHandleColour () { return SonivoPalette::accentColour; }

juce::String SliceModeEditor::getValueText (ParameterValue& value)
{
    return juce::String::formatted ("%i%%", juce::roundToInt (normaliseValue (value) * 100.0f));
}

void SliceModeEditor::sliceValueChanged () {}

bool SliceModeEditor::isReversed () { return false; }

// Mirrors the index when reversed: with 8 slices, slice 0 on screen reads entry 7. getSliceValue
// mirrors in the same way, so a drag edits the slice that is drawn under it.
float SliceModeEditor::getDisplayedValue (int slice)
{
    const int count = values.size ();
    const int index = isReversed () ? count - 1 - slice : slice;
    return juce::isPositiveAndBelow (index, count) ? values.getUnchecked (index) : 0.0f;
}

ParameterValue::Ptr SliceModeEditor::getSliceValue (int slice)
{
    if (slicesParameter == nullptr)
        return nullptr;
    auto* list = slicesParameter->getValueList ();
    const int index = isReversed () ? list->size () - 1 - slice : slice;
    return list->getItem (index);
}

// Skips equal values, so a drag that stays at one value causes no further writes. The cache is
// left alone here; refreshValues rereads it when the parameter reports a change.
void SliceModeEditor::setSliceValue (int slice, double value)
{
    if (auto item = getSliceValue (slice); item != nullptr && item->getAsDouble () != value)
    {
        item->setAsDouble (value);
        sliceValueChanged ();
    }
}

int SliceModeEditor::getNumSlices () const
{
    return slicesParameter != nullptr ? slicesParameter->getValueList ()->size () : 0;
}

// Slice index under a point, or -1 without slices. Both centre coordinates come from the width, so
// the editor is taken to be square.
int SliceModeEditor::sliceAt (juce::Point<float> p) const
{
    const int n = getNumSlices ();
    if (n == 0)
        return -1;
    const float half = (float) getWidth () / 2.0f;
    // This argument order puts zero at twelve o'clock and turns clockwise. With 8 slices, a point
    // straight right of the centre gives 0.25 and slice 2; one straight left gives -0.25, which
    // becomes 0.75 and slice 6.
    float f = std::atan2 (p.x - half, half - p.y) / twoPi;
    if (f < 0.0f)
        f += 1.0f;
    // A tiny negative fraction can round to exactly 1 after the addition, which would give index
    // n; the limit holds it at n - 1.
    return juce::jlimit (0, n - 1, (int) (f * (float) n));
}

float SliceModeEditor::radialValueAt (juce::Point<float> p) const
{
    const float w = (float) getWidth ();
    const float outer = (float) outerSize * w / 2.0f;
    const float inner = (float) innerSize * w / 2.0f;
    const float offset = (float) valueOffset * outer;
    const float distance = p.getDistanceFrom ({w / 2.0f, (float) getHeight () / 2.0f});
    // The offset is subtracted because paint pushes each slice outwards by that much. With inner
    // 40, outer 90 and offset 5, a distance of 70 gives (70 - 40 - 5) / 50 = 0.5.
    return juce::jlimit (0.0f, 1.0f, (distance - inner - offset) / (outer - inner));
}

bool SliceModeEditor::hitTest (int x, int y)
{
    const float w = (float) getWidth ();
    const float d = juce::Point<float> ((float) x, (float) y).getDistanceFrom ({w / 2.0f, w / 2.0f});
    return (float) innerSize * w / 2.0f < d && d < w / 2.0f * (float) (outerSize + gap + valueOffset);
}

void SliceModeEditor::resized ()
{
    font.setHeight ((float) getHeight () / 30.0f);
    repaint ();
}

void SliceModeEditor::mouseMove (const juce::MouseEvent& e)
{
    const auto item = getSliceValue (sliceAt (e.position));
    if (item == nullptr)
        return;
    if (std::abs (radialValueAt (e.position) - normaliseValue (*item)) < 0.02f)
    {
        valueText = getValueText (*item);
        valuePosition = e.getPosition ();
        repaint ();
    }
    else if (valueText.isNotEmpty ())
    {
        valueText.clear ();
        repaint ();
    }
}

void SliceModeEditor::mouseExit (const juce::MouseEvent&)
{
    if (valueText.isNotEmpty ())
    {
        valueText.clear ();
        repaint ();
    }
}

// A press on the handle starts a radial drag that stays on one slice; a press elsewhere starts
// free drawing across slices. dragSlice is set before the call to mouseDrag, so the press itself
// already edits its own slice.
void SliceModeEditor::mouseDown (const juce::MouseEvent& e)
{
    const int i = sliceAt (e.position);
    const auto item = getSliceValue (i);
    radialDrag = item != nullptr && std::abs (radialValueAt (e.position) - normaliseValue (*item)) < 0.02f;
    dragSlice = i;
    mouseDrag (e);
}

void SliceModeEditor::mouseDrag (const juce::MouseEvent& e)
{
    const int n = getNumSlices ();
    if (radialDrag)
    {
        // Along the ray from the centre through the press, to twice the width: sideways
        // movement changes nothing, and past the centre the value stops at 0.
        const auto down = e.getMouseDownPosition ().roundToInt ().toFloat ();
        const juce::Point<float> centre ((float) getWidth () / 2.0f, (float) getHeight () / 2.0f);
        const auto ray = down - centre;
        const float length = ray.getDistanceFromOrigin ();
        juce::Point<float> p = centre;
        // A press exactly on the centre has no direction; p stays at the centre, which avoids
        // dividing by zero.
        if (length > 0.0f)
        {
            const auto end = centre + ray * (2.0f * (float) getWidth () / length);
            const auto segment = end - centre;
            // Projects the mouse onto the ray. At 200 by 200 with a press at (100, 40), the
            // segment is (0, -400); a mouse at (130, 20) gives 32000 / 160000 = 0.2 and so the
            // point (100, 20).
            const float t = juce::jlimit (0.0f, 1.0f, (e.position - centre).getDotProduct (segment) / segment.getDotProduct (segment));
            p = (centre + segment * t).roundToInt ().toFloat ();
        }
        valuePosition = p.toInt ();
        setSliceValue (dragSlice, denormalised (radialValueAt (p)));
    }
    else
    {
        const int i = sliceAt (e.position);
        const float v = radialValueAt (e.position);
        // Takes the shorter way round the ring: from slice 15 to slice 1 of 16 the delta is -14,
        // becomes 2, and the drag passes slice 0.
        int delta = i - dragSlice;
        if (delta > n / 2)
            delta -= n;
        if (delta < -n / 2)
            delta += n;
        if (delta != 0 && juce::isPositiveAndBelow (dragSlice, n))
        {
            const auto from = getSliceValue (dragSlice);
            const float k0 = from != nullptr ? normaliseValue (*from) : v;
            const int steps = std::abs (delta);
            const int sign = delta > 0 ? 1 : -1;
            // A fast drag can skip slices between two events, so those in between are filled
            // linearly: from slice 3 at 0.2 to slice 6 at 0.8, slice 4 gets 0.4 and slice 5 gets
            // 0.6.
            for (int k = 1; k <= steps; ++k)
            {
                // Adding n before the second remainder is needed because % keeps the sign: -1 with
                // 16 slices becomes 15.
                const int slice = ((dragSlice + sign * k) % n + n) % n;
                const float value = k == steps ? v : k0 + ((float) k / (float) steps) * (v - k0);
                setSliceValue (slice, denormalised (value));
            }
        }
        else
        {
            setSliceValue (i, denormalised (v));
        }
        dragSlice = i;
        valuePosition = e.getPosition ();
    }
    if (juce::isPositiveAndBelow (dragSlice, n))
        if (const auto item = getSliceValue (dragSlice))
            valueText = getValueText (*item);
    repaint ();
}

void SliceModeEditor::mouseUp (const juce::MouseEvent& e)
{
    // The release position is applied while dragSlice and radialDrag still describe the gesture;
    // the copy comes last so that the other loops get the final values.
    mouseDrag (e);
    dragSlice = -1;
    radialDrag = false;
    valueText.clear ();
    repaint ();
    copySlicesToSelection ();
}

void SliceModeEditor::copySlicesToSelection ()
{
    if (owner == nullptr)
        return;
    for (auto* parameter : {slicesParameter.get (), snapTimesParameter.get (), snapModeParameter.get ()})
        if (parameter != nullptr)
            owner->copyToMultiSelectionParameters (parameter);
}

juce::Rectangle<int> SliceModeEditor::getValueBubbleBounds () const
{
    const int textWidth = (int) std::ceil (font.getStringWidthFloat (valueText));
    const int textHeight = (int) font.getHeight ();
    // Leaves 3 pixels of padding round the text and ends 5 pixels above the position: at y 100
    // with a text height of 12, the box runs from 77 to 95.
    return {valuePosition.x, valuePosition.y - textHeight - 11, textWidth + 6, textHeight + 6};
}

void SliceModeEditor::paint (juce::Graphics& g)
{
    const float w = (float) getWidth ();
    const juce::Point<float> centre (w / 2.0f, w / 2.0f);
    const float outer = (float) outerSize * w / 2.0f;
    const float inner = (float) innerSize * w / 2.0f;
    const float offset = (float) valueOffset * outer;
    const float rim = (float) gap * outer;
    const int n = (int) values.size ();

    const float discRadius = inner + rim / 2.0f;
    const auto disc = juce::Rectangle<float> (2.0f * discRadius, 2.0f * discRadius).withCentre (centre);
    g.setColour (SonivoPalette::frameColour);
    g.fillEllipse (disc);
    g.setColour (SonivoPalette::textColour);
    g.setFont (getMonoFontSecondary (0.75f * discRadius));
    drawFittedLabelText (g, "1/" + juce::String (n), disc, juce::Justification::centred, 1, 0.7f);

    const auto clip = g.getClipBounds ().toFloat ();
    const auto ring = [&] (juce::Point<float> c, float from, float to, float a0, float a1)
    {
        juce::Path path;
        path.addPieSegment (juce::Rectangle<float> (2.0f * to, 2.0f * to).withCentre (c), a0, a1, from / to);
        return path;
    };
    for (int i = 0; i < n; ++i)
    {
        const float a0 = twoPi * (float) i / (float) n;
        const float a1 = twoPi * (float) (i + 1) / (float) n;
        const float m = (a0 + a1) / 2.0f;
        // Moves the slice outwards along its middle angle, by the same offset that radialValueAt
        // subtracts.
        const auto c = centre + juce::Point<float> (offset * std::sin (m), -offset * std::cos (m));
        if (! ring (c, 0.0f, outer, a0, a1).getBounds ().intersects (clip))
            continue;

        const float v = getDisplayedValue (i);
        // Inner edge of the handle, set back by half its thickness so that the handle is centred
        // on the value: with inner 40, outer 90, rim 4 and v 0.5 it spans 63 to 67.
        const float rv = inner + v * (outer - inner) - rim / 2.0f;
        if (rv > inner)
        {
            g.setColour (sliceValueColour);
            g.fillPath (ring (c, inner, rv, a0, a1));
        }
        g.setColour (SonivoPalette::iconColour);
        g.fillPath (ring (c, inner - rim / 2.0f, inner + rim / 2.0f, a0, a1));
        if (v >= 0.5f)
        {
            const float mid = inner + (outer - inner) / 2.0f;
            g.fillPath (ring (c, 0.99f * mid, mid, a0, a1));
        }
        g.setColour (getHandleColour ());
        g.fillPath (ring (c, juce::jmax (0.0f, rv), rv + rim, a0, a1));
    }

    if (valueText.isNotEmpty ())
    {
        const auto box = getValueBubbleBounds ().toFloat ();
        g.setColour (juce::Colours::black);
        g.fillRoundedRectangle (box, 4.0f);
        g.setColour (SonivoPalette::accentColour);
        g.drawRoundedRectangle (box, 4.0f, 1.1f);
        g.setFont (font);
        g.drawText (valueText,
                    juce::Rectangle<int> (valuePosition.x + 3, (int) box.getY () + 3, (int) box.getWidth () - 6,
                                          juce::roundToInt (font.getHeight ())),
                    juce::Justification::topLeft, false);
    }
}
