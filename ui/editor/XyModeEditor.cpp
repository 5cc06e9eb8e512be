/*
 * Turns drags in a square pad into parameter values, and parameter values back into a marker
 * position. Attaching looks up the parameters, caches their ranges and creates the normalisers.
 * From then on a drag maps pixels to 0..1, denormalises and writes, while parameterChanged brings
 * changes made elsewhere back into the cached axis values. Painting draws from those cached values
 * and also sets the rectangles that hit testing and dragging measure against, so neither reacts
 * before the first paint.
 */
#include "ui/editor/XyModeEditor.h"

#include "controllable/lib/AutomationNormalizers.h"
#include "plugin/SonivoPlayerInstance.h"
#include "ui/foundation/drawing/DrawingFunctions.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/player/SonivoPalette.h"

#include <cmath>

using tvnControllableAPI::Parameter;

namespace
{
/** The side of the marker and of the hit margin round the pad: 0.133 of the pad over 2. */
float markerSize (float padSize) { return 0.133f * padSize / 2.0f; }
} // namespace

XyModeEditor::XyModeEditor (const juce::String& xPath, const juce::String& yPath,
                            const juce::String& xName, const juce::String& yName)
    : valueFont (getMonoFontSecondary (12.0f)), captionFont (getMonoFontSecondary (12.0f))
{
    x.path = xPath;
    x.caption = xName.toUpperCase ();
    y.path = yPath;
    y.caption = yName.toUpperCase ();
    setOpaque (false);
}

// The null checks cover an editor that was never attached and a one-axis editor, whose Y parameter
// stays null. This class never assigns the watched parameters itself; it only leaves their
// listener lists if they were set.
XyModeEditor::~XyModeEditor ()
{
    for (auto* axis : {&x, &y})
        if (axis->parameter != nullptr)
            axis->parameter->removeListener (this, false);
    for (auto* watched : {watched1.get (), watched2.get ()})
        if (watched != nullptr)
            watched->removeListener (this, false);
}

// Hook for subclasses, run after each write of an axis during a drag.
void XyModeEditor::parameterEdited (Parameter*) {}

void XyModeEditor::valuesChanged () {}

juce::Colour XyModeEditor::getMarkerColour () { return SonivoPalette::accentColour; }

// Appends to the strings passed in. Rounding follows the current floating-point mode, by default
// half to even: 0.256 gives "26%", while 0.125 gives 12.5 and so "12%".
void XyModeEditor::getValueTexts (juce::String& xText, juce::String& yText, const float& xNormalised,
                                  const float& yNormalised)
{
    xText << (int) std::nearbyint (xNormalised * 100.0f) << "%";
    yText << (int) std::nearbyint (yNormalised * 100.0f) << "%";
}

// Runs after both axes are bound, so an override can already read the parameters and their ranges.
// Y gets a normaliser even in a one-axis editor.
void XyModeEditor::createNormalizers ()
{
    x.normalizer = std::make_unique<tvnControllableLib::LinearAutomationNormalizer> (0.0f);
    y.normalizer = std::make_unique<tvnControllableLib::LinearAutomationNormalizer> (0.0f);
}

void XyModeEditor::attachToLoop (tvnControllableToolbox::ControllableComponentConnector& connector,
                                 SonivoPlayerInstance& instance)
{
    if (instance.engine != nullptr)
        attachToRoot (connector, *instance.engine->getControllable ());
}

// A path that is not found leaves the parameter null, which drags, gestures and the destructor
// take as an axis to skip.
void XyModeEditor::bindAxis (Axis& axis, tvnControllableToolbox::ControllableComponentConnector& connector,
                             tvnControllableAPI::Controllable& root)
{
    axis.parameter = root.findParameter (axis.path);
    if (axis.parameter == nullptr)
        return;
    axis.parameter->addListener (this, false);
    connector.addBinding (this, nullptr, axis.parameter.get (), this, false, nullptr);
    // The range is read only here, so positions are mapped against the limits as they were at
    // binding.
    axis.minimum = (float) axis.parameter->getMinimum ()->getAsDouble ();
    axis.maximum = (float) axis.parameter->getMaximum ()->getAsDouble ();
}

void XyModeEditor::attachToRoot (tvnControllableToolbox::ControllableComponentConnector& connector,
                                 tvnControllableAPI::Controllable& root)
{
    // A bound X parameter marks the editor as attached; without this test a second call would
    // register the listeners again.
    if (x.parameter != nullptr)
        return;
    bindAxis (x, connector, root);
    if (y.path.isNotEmpty ())
        bindAxis (y, connector, root);
    createNormalizers ();
    // Announcing X is enough for both axes, because parameterChanged reads X and Y whichever of
    // them it is told about.
    if (x.parameter != nullptr)
        x.parameter->notifyListeners (false);

    // The nearest ancestor that applies edits to the selection: the Wavelens editor.
    owner = nullptr;
    // The editor must already sit in its parent here, or the walk finds nothing and owner stays
    // null.
    for (auto* parent = getParentComponent (); parent != nullptr && owner == nullptr;
         parent = parent->getParentComponent ())
        owner = dynamic_cast<LoopParameterWriter*> (parent);
}

float XyModeEditor::normalisedX () const
{
    if (x.normalizer == nullptr)
        return 0.0f;
    return x.normalizer->normalise ((double) x.value, (double) x.minimum, (double) x.maximum);
}

// The test for the parameter, not the one for the normaliser, keeps a one-axis marker on the
// bottom edge.
float XyModeEditor::normalisedY () const
{
    if (y.parameter == nullptr || y.normalizer == nullptr)
        return 0.0f;
    return y.normalizer->normalise ((double) y.value, (double) y.minimum, (double) y.maximum);
}

void XyModeEditor::paint (juce::Graphics& g)
{
    const float w = (float) getWidth ();
    // A width of 400 gives a pad of 204 starting at 98. The same origin serves both directions, so
    // the pad is centred only in a square component.
    const float padSize = 0.51f * w;
    const float padOrigin = (w - padSize) / 2.0f;
    padBounds = {padOrigin, padOrigin, padSize, padSize};
    if (drawPadFrame)
    {
        g.setColour (SonivoPalette::frameColour);
        g.drawRect (padBounds, 1.0f);
    }
    // Set before drawPad, so an override of drawPad can still replace the drag area.
    mouseArea = padBounds;
    drawPad (g, padSize, padOrigin);
}

void XyModeEditor::resized ()
{
    const float h = (float) getHeight () / 26.0f;
    valueFont.setHeight (h);
    captionFont.setHeight (h);
    repaint ();
}

// s is the pad's side and o its left and top. Screen y grows downwards, so the value is subtracted
// from the bottom b: with s 204 and o 98, positions 0.25 and 0.5 put the marker at x 149 and y
// 200.
void XyModeEditor::drawPad (juce::Graphics& g, float s, float o)
{
    const float b = o + s;
    const float nx = normalisedX ();
    const float ny = normalisedY ();
    const float mx = o + nx * s;
    const float my = b - ny * s;
    const float lw = 0.02f * s;
    const float mh = markerSize (s);

    g.setColour (SonivoPalette::iconColour);
    g.fillRect (o - lw / 2.0f, o, lw, s);
    g.fillRect (o - lw / 2.0f, b - lw / 2.0f, s + lw / 2.0f, lw);

    // Shades the area left of and below the marker, with the corner at the marker cut off
    // diagonally by the marker's size.
    juce::Path region;
    region.startNewSubPath (o, my);
    region.lineTo (mx - mh, my);
    region.lineTo (mx, my + mh);
    region.lineTo (mx, b);
    region.lineTo (o, b);
    region.closeSubPath ();
    g.setColour (SonivoPalette::shadeColour);
    g.fillPath (region);

    drawMarker (g, s, o);

    // The X text stands just above the bottom axis, starting at the marker's x; the Y text stands
    // at the left axis, just above the marker's height.
    juce::String xText, yText;
    getValueTexts (xText, yText, nx, ny);
    const float fh = valueFont.getHeight ();
    g.setColour (SonivoPalette::brightTextColour);
    g.setFont (valueFont);
    g.drawText (xText, juce::Rectangle<int> ((int) mx + 4, (int) (b - fh) - 3, (int) s, juce::roundToInt (fh)),
                juce::Justification::bottomLeft, false);
    g.drawText (yText, juce::Rectangle<int> ((int) o + 7, (int) (my - fh), (int) s, juce::roundToInt (fh)),
                juce::Justification::bottomLeft, false);

    const float w = (float) getWidth ();
    const float h = (float) getHeight ();
    const float ch = captionFont.getHeight ();
    g.setColour (SonivoPalette::iconColour);
    g.setFont (captionFont);
    const int left = (int) (0.05f * w);
    g.drawText (y.caption, juce::Rectangle<int> (left, (int) (0.5f * h - 0.5f * ch), (int) (o - (float) left), juce::roundToInt (ch)),
                juce::Justification::centredBottom, false);
    g.drawText (x.caption, juce::Rectangle<int> ((int) (0.3f * w), (int) (0.775f * h), (int) (0.4f * h), juce::roundToInt (ch)),
                juce::Justification::centredBottom, false);
}

// The centre is worked out as in drawPad, so marker and shading meet. drawPad ignores the returned
// bounds.
juce::Rectangle<float> XyModeEditor::drawMarker (juce::Graphics& g, float s, float o)
{
    const juce::Point<float> centre (o + normalisedX () * s, o + (1.0f - normalisedY ()) * s);
    const float mh = markerSize (s);
    fillRingMarker (g, getMarkerColour (), true, true, centre, mh);
    return createRingMarkerPath (true, true, centre, mh).getBounds ();
}

// The margin lets the marker be grabbed when it sits on the pad's edge. A pad of 204 at 98 accepts
// points from about 84.4 to 315.6 in both directions.
bool XyModeEditor::hitTest (int px, int py)
{
    if (padBounds.isEmpty ())
        return false;
    return padBounds.expanded (markerSize (padBounds.getWidth ())).contains ((float) px, (float) py);
}

void XyModeEditor::beginGestures ()
{
    for (auto* axis : {&x, &y})
        if (axis->parameter != nullptr)
            if (auto* handle = axis->parameter->getAutomationHandle ())
                handle->beginChangeGesture ();
}

void XyModeEditor::endGestures ()
{
    for (auto* axis : {&x, &y})
        if (axis->parameter != nullptr)
            if (auto* handle = axis->parameter->getAutomationHandle ())
                handle->endChangeGesture ();
}

// A press opens the gesture on both axes but writes nothing; the values first move with the drag.
// mouseUp must follow to close what was opened here.
void XyModeEditor::mouseDown (const juce::MouseEvent&) { beginGestures (); }

void XyModeEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (mouseArea.isEmpty ()) // never painted: no pad to map against
        return;
    if (x.parameter != nullptr && x.normalizer != nullptr)
    {
        // Clamping pins the value to the end of its range when the mouse leaves the pad. With the
        // pad at 98 and 204 wide, x 149 gives 0.25 and x 400 gives 1.
        const float nx = juce::jlimit (0.0f, 1.0f, ((float) e.x - mouseArea.getX ()) / mouseArea.getWidth ());
        x.value = (float) x.normalizer->denormalise (nx, (double) x.minimum, (double) x.maximum);
        // The cached value is set before the write, so a notification carrying that same value
        // finds nothing to update in parameterChanged.
        LoopParameterWriter::write (owner, x.parameter.get (), (double) x.value);
        parameterEdited (x.parameter.get ());
    }
    if (y.parameter != nullptr && y.normalizer != nullptr)
    {
        // Inverted because screen y grows downwards: the pad's top gives 1, its bottom 0.
        const float ny = juce::jlimit (0.0f, 1.0f, 1.0f - ((float) e.y - mouseArea.getY ()) / mouseArea.getHeight ());
        y.value = (float) y.normalizer->denormalise (ny, (double) y.minimum, (double) y.maximum);
        LoopParameterWriter::write (owner, y.parameter.get (), (double) y.value);
        parameterEdited (y.parameter.get ());
    }
    repaint ();
}

void XyModeEditor::mouseUp (const juce::MouseEvent&) { endGestures (); }

void XyModeEditor::parameterChanged (const Parameter::Ptr& parameter)
{
    if (parameter == nullptr)
        return;
    if (parameter == x.parameter || (y.parameter != nullptr && parameter == y.parameter))
    {
        // Both axes are read again whichever one changed. Without a Y parameter its value becomes
        // 0 instead of the initial -1.
        const float newX = x.parameter != nullptr ? (float) x.parameter->getValue ()->getAsDouble () : x.value;
        const float newY = y.parameter != nullptr ? (float) y.parameter->getValue ()->getAsDouble () : 0.0f;
        if (newX == x.value && newY == y.value)
            return;
        x.value = newX;
        y.value = newY;
        repaint ();
    }
    else if (parameter == watched1 || parameter == watched2)
    {
        // Watched parameters have no cached value here, they only affect the drawing. A hidden
        // editor can skip this, since JUCE repaints a component when it is shown.
        if (isVisible ())
            repaint ();
    }
}
