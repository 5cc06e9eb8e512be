/*
 * Implements four loop sound editors on top of XyModeEditor: pitch with formant, volume with pan,
 * filter cutoff with resonance, and a reverse switch. Each names its parameter paths in the
 * constructor and supplies its own normalizers, which map values to pad positions. The pitch and
 * filter editors also look up extra parameters in attachToLoop, listen to them and show some in
 * combo boxes. Drawing goes through drawPad, where s is the side of the pad and o its offset.
 * Edits go through the owner when there is one, between the begin and end of a change gesture.
 */
#include "ui/editor/LoopSoundXyEditors.h"

#include "controllable/lib/AutomationNormalizers.h"
#include "engine/core/SonivoEngine.h"
#include "plugin/SonivoPlayerInstance.h"
#include "ui/editor/ParameterChoices.h"
#include "ui/foundation/drawing/DrawingFunctions.h"
#include "ui/foundation/lookandfeel/ComboBoxLookAndFeel.h"
#include "ui/foundation/toolkit/ComponentOwnedObjectDeleteHelper.h"
#include "ui/player/SonivoComponentConnector.h"
#include "ui/player/SonivoPalette.h"

#include <cmath>
#include <cstdio>

using tvnControllableAPI::Parameter;

namespace
{
const juce::Colour soundCurveColour (0xffb9b9a4);
// The tone of the curve at alpha 0x33, about a fifth, so the pad shows through the filled area.
const juce::Colour soundCurveFillColour (0x33b9b9a4);
const juce::Colour soundTextColour (0xffdfdfdf);
const juce::Colour soundDimColour (0x80000000);
const juce::Colour reverseActiveFace (0xff353838);
const juce::Colour reverseIdleFace (0xff292a2b);
const juce::Colour reverseActiveInk (0xffff5c00);
const juce::Colour reverseIdleInk (0xffbfbbb0);

// The format must take exactly one double; snprintf cuts the result to 63 characters and a
// terminator.
juce::String printed (const char* format, double value)
{
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), format, value);
    return buffer;
}

/** A combo box with the product's look, its look and feel dying with it. */
std::unique_ptr<juce::ComboBox> makeSoundComboBox (const juce::String& name, bool upperCase)
{
    auto box = std::make_unique<juce::ComboBox> (name);
    // setLookAndFeel takes no ownership, so the bare pointer is handed to the delete helper
    // attached just below.
    auto* style = new ComboBoxLookAndFeel ({}, juce::Colour (0xffffffff),
                                           upperCase ? new ComboBoxLookAndFeel::ToUpperCaseModifier () : nullptr,
                                           juce::BorderSize<int> (4, 5, 4, 5));
    box->setLookAndFeel (style);
    tarvon::ComponentOwnedObjectDeleteHelper<juce::LookAndFeel>::attach (
        *box, style, false, new tarvon::ComponentOwnedLookAndFeelDeleteHelper ());
    box->setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff000000));
    return box;
}

// Gives null while the instance has no engine; the callers test the result before they use it.
Parameter* findLoopParameter (SonivoPlayerInstance& instance, const char* path)
{
    if (instance.engine == nullptr)
        return nullptr;
    return instance.engine->getControllable ()->findParameter (path);
}

/** The path with every sub-path closed: the renderer fills only closed outlines. */
juce::Path closedOutlines (const juce::Path& path)
{
    juce::Path out;
    juce::Path::Iterator it (path);
    bool open = false;
    while (it.next ())
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                // A new start would leave the previous sub-path open, so that one is closed first.
                if (open)
                    out.closeSubPath ();
                out.startNewSubPath (it.x1, it.y1);
                open = true;
                break;
            case juce::Path::Iterator::lineTo: out.lineTo (it.x1, it.y1); break;
            case juce::Path::Iterator::quadraticTo: out.quadraticTo (it.x1, it.y1, it.x2, it.y2); break;
            case juce::Path::Iterator::cubicTo: out.cubicTo (it.x1, it.y1, it.x2, it.y2, it.x3, it.y3); break;
            case juce::Path::Iterator::closePath:
                out.closeSubPath ();
                open = false;
                break;
        }
    }
    // The last sub-path has no following start to close it. The level fill, which ends at the
    // bottom left corner, gets its left edge here.
    if (open)
        out.closeSubPath ();
    return out;
}

/** Contains with the left and top edges inclusive, right and bottom exclusive. */
bool holds (const juce::Rectangle<float>& area, float px, float py)
{
    return px >= area.getX () && py >= area.getY () && px < area.getRight () && py < area.getBottom ();
}
} // namespace

// ------------------------------------------------------------------------------------------
// Pitch and formant

XyModeEditorPitchFormant::XyModeEditorPitchFormant ()
    : XyModeEditor ("editLoop.formantFactor.xyMode", "editLoop.pitchSemitones.xyMode", "Formant", "Pitch")
{
    procModeBox = makeSoundComboBox ({}, true);
    // Unlike addAndMakeVisible, addChildComponent leaves the new box hidden.
    addChildComponent (*procModeBox);
}

XyModeEditorPitchFormant::~XyModeEditorPitchFormant ()
{
    fineNormalizer.reset ();
    // The listener leaves the box while both still exist; then the box goes, and the listener
    // after it, so the box can never call a destroyed listener.
    if (procModeListener != nullptr)
        procModeBox->removeListener (procModeListener.get ());
    procModeBox.reset ();
    procModeListener.reset ();
    for (auto* p : {fineParameter.get (), procModeParameter.get ()})
        if (p != nullptr)
            p->removeListener (this, false);
}

// The factor is shown as a rounded percentage: 1.0 gives "100%" and 1.256 gives "126%".
juce::String XyModeEditorPitchFormant::formantText (float factor)
{
    return juce::String (juce::roundToInt (factor * 100.0f)) + "%";
}

// Rounds to whole semitones and adds a plus sign only above zero: 3 gives "+3", 0 gives "0" and -5
// gives "-5".
juce::String XyModeEditorPitchFormant::pitchText (float semitones)
{
    const int whole = juce::roundToInt (semitones);
    return (whole > 0 ? "+" : "") + juce::String (whole);
}

// The two unnamed arguments are not used; the texts come from the raw axis values.
void XyModeEditorPitchFormant::getValueTexts (juce::String& xText, juce::String& yText, const float&, const float&)
{
    xText = formantText (x.value);
    yText = pitchText (y.value);
}

void XyModeEditorPitchFormant::createNormalizers ()
{
    // The base is the ratio of the range's ends: 0.5 to 2 gives 4. A minimum of zero or less has
    // no usable ratio, so 2 stands in.
    const double base = x.minimum > 0.0f ? (double) x.maximum / (double) x.minimum : 2.0;
    x.normalizer = std::make_unique<tvnControllableLib::LogarithmicAutomationNormalizer> (0.03f, base);
    // This normalizer is built from the pitch parameter itself, so y.parameter has to be set
    // before this method runs.
    y.normalizer = std::make_unique<tvnControllableLib::ChoiceAutomationNormalizer> (y.parameter.get ());
}

// Expects a parameter that is not null; the callers check that first.
void XyModeEditorPitchFormant::watch (tvnControllableToolbox::ControllableComponentConnector& connector, Parameter* p)
{
    p->addListener (this, false);
    connector.addBinding (this, nullptr, p, this, false, nullptr);
}

void XyModeEditorPitchFormant::attachToLoop (tvnControllableToolbox::ControllableComponentConnector& connector,
                                             SonivoPlayerInstance& instance)
{
    // An editor that already has its x parameter is left alone, so a repeated call cannot register
    // the listeners twice.
    if (x.parameter != nullptr)
        return;
    XyModeEditor::attachToLoop (connector, instance);

    if (auto* adjusting = findLoopParameter (instance, "editLoop.adjusting"))
    {
        // Kept in two members for two uses: mouseUp sets adjustingParameter, and getMarkerColour
        // reads watched1 to see whether the marker should be dimmed.
        adjustingParameter = adjusting;
        watched1 = adjusting;
        watch (connector, adjusting);
    }
    if (auto* rendering = findLoopParameter (instance, "editLoop.rendering"))
    {
        watched2 = rendering;
        watch (connector, rendering);
    }
    fineParameter = findLoopParameter (instance, "editLoop.pitchSemitones.fine");
    // Made even when the fine parameter is missing, which is why drawPad and mouseDrag test the
    // parameter as well as the normalizer.
    fineNormalizer = std::make_unique<tvnControllableLib::LinearAutomationNormalizer> (0.03f);
    if (fineParameter != nullptr)
        watch (connector, fineParameter.get ());

    procModeParameter = findLoopParameter (instance, "editLoop.durmixProcMode");
    if (procModeParameter != nullptr)
    {
        watch (connector, procModeParameter.get ());
        showChoices (*procModeBox, *procModeParameter, ChoiceMatch::byText);
        // The old listener must leave the box before the assignment below destroys it.
        if (procModeListener != nullptr)
            procModeBox->removeListener (procModeListener.get ());
        procModeListener = std::make_unique<MultiSelectionComboBoxListener> (owner, procModeParameter.get (), true);
        procModeBox->addListener (procModeListener.get ());
    }
}

void XyModeEditorPitchFormant::resized ()
{
    XyModeEditor::resized ();
    const int w = getWidth ();
    const int h = getHeight ();
    const int w4 = w / 4;
    // Centres a box a quarter of the width wide: at 400 by 360 it lies at x 150, y 45 and measures
    // 100 by 20.
    procModeBox->setBounds ((int) ((float) w / 2.0f) - w4 / 2, h / 8, w4, h / 18);
}

void XyModeEditorPitchFormant::drawPad (juce::Graphics& g, float s, float o)
{
    XyModeEditor::drawPad (g, s, o);

    // The fine slider stands to the right of the pad, a tenth of the side beyond its edge. With s
    // at 200 and o at 40, tx is 260 and the track runs from y 60 to y 220, with a short cross line
    // at 140.
    const float tx = o + 1.1f * s;
    const float j = 0.08f * s;
    juce::Path track;
    track.addLineSegment ({tx, o + 0.1f * s, tx, o + 0.9f * s}, 2.0f);
    track.addLineSegment ({tx - 0.025f * s, o + 0.5f * s, tx + 0.025f * s, o + 0.5f * s}, 2.0f);
    g.setColour (soundCurveColour);
    g.fillPath (track);

    // Without a parameter the knob rests in the middle of the track and the text reads "+0.00".
    float v = 0.0f, n = 0.5f;
    if (fineParameter != nullptr && fineNormalizer != nullptr)
    {
        v = (float) fineParameter->getValue ()->getAsDouble ();
        n = fineNormalizer->normalise ((double) v, fineParameter->getMinimum ()->getAsDouble (),
                                       fineParameter->getMaximum ()->getAsDouble ());
    }
    // The geometry is stored while drawing; hitTest, mouseDown, mouseDrag and parameterChanged
    // work with the areas left by the latest draw.
    fineSliderArea = {tx - j / 2.0f, o + 0.1f * s - j, j + 1.0f, 0.8f * s + 2.0f * j};
    // Reaches 0.2 s further right than the slider area, towards the value text, so a change of the
    // fine value can redraw knob and number without the whole pad.
    fineRepaintArea = {tx - j / 2.0f - 0.15f * j, o + 0.1f * s - j, j + 1.0f + 0.2f * s + 0.15f * j, 0.8f * s + 2.0f * j};

    // Screen y grows downwards, so n is subtracted: 0 puts the knob at the lower end, 1 at the
    // upper end.
    const float ky = o + 0.9f * s - n * 0.8f * s;
    fillRingMarker (g, getMarkerColour (), true, false, {tx, ky}, j / 2.0f);

    auto font = valueFont;
    font.setHeight (j);
    g.setFont (font);
    g.setColour (soundTextColour);
    g.drawText (printed ("%+1.2f", (double) v),
                juce::Rectangle<int> ((int) (tx - j / 2.0f + 1.1f * j + 0.15f * j), (int) (ky - j / 2.0f),
                                      (int) (0.2f * s), (int) j),
                juce::Justification::centredLeft, true);
}

bool XyModeEditorPitchFormant::hitTest (int px, int py)
{
    // The slider lies outside the pad's square, and a point refused here would bring no mouse
    // events to this editor.
    if (holds (fineSliderArea, (float) px, (float) py))
        return true;
    if (procModeBox->getBounds ().contains (px, py))
        return true;
    return XyModeEditor::hitTest (px, py);
}

void XyModeEditorPitchFormant::mouseDown (const juce::MouseEvent& e)
{
    // Decided once at the press and kept until release, so a fine drag goes on when the pointer
    // leaves the strip, and a pad drag that crosses the strip stays a pad drag.
    draggingFine = holds (fineSliderArea, e.position.x, e.position.y);
    // The release ends the pad's gestures in every case, so the press begins them.
    beginGestures ();
}

void XyModeEditorPitchFormant::mouseDrag (const juce::MouseEvent& e)
{
    if (! draggingFine)
    {
        XyModeEditor::mouseDrag (e);
        return;
    }
    if (fineParameter == nullptr || fineNormalizer == nullptr)
        return;
    const float m = 0.05f * padBounds.getHeight ();
    const auto& a = fineSliderArea;
    // Half of m is left free at each end, so both limits can be reached inside the area. With a
    // pad 200 high and the area from 44 to 236, m is 10, and y 140 gives (231 - 140) / 182 = 0.5.
    // Positions beyond the ends are held at 0 or 1.
    const float n = juce::jlimit (0.0f, 1.0f, (a.getBottom () - m / 2.0f - e.position.y) / (a.getHeight () - m));
    const double v = fineNormalizer->denormalise (n, fineParameter->getMinimum ()->getAsDouble (),
                                                  fineParameter->getMaximum ()->getAsDouble ());
    LoopParameterWriter::write (owner, fineParameter.get (), (double) (float) v);
    parameterEdited (fineParameter.get ());
    repaint ();
}

void XyModeEditorPitchFormant::mouseUp (const juce::MouseEvent&)
{
    draggingFine = false;
    endGestures ();
    // Every release starts a new render of the selected loops, also after a fine-only drag.
    if (adjustingParameter != nullptr)
    {
        // Without an owner the flag is set straight on the parameter.
        if (owner != nullptr)
            owner->setLoopParameterValue (adjustingParameter.get (), true);
        else
            adjustingParameter->getValue ()->setAsBool (true);
    }
    repaint ();
}

juce::Colour XyModeEditorPitchFormant::getMarkerColour ()
{
    const auto base = XyModeEditor::getMarkerColour ();
    // Counts as busy while either watched flag is true or the button is held on this editor; the
    // false argument leaves out presses on its child components.
    const bool busy = (watched1 != nullptr && watched1->getValue ()->getAsBool ())
                   || (watched2 != nullptr && watched2->getValue ()->getAsBool ())
                   || isMouseButtonDown (false);
    if (! busy)
        return base;
    // Each colour channel drops to about 71 percent, so 255 becomes 182, while the alpha stays as
    // it was.
    const float f = 1.0f / 1.4f;
    return juce::Colour ((juce::uint8) (base.getRed () * f), (juce::uint8) (base.getGreen () * f),
                         (juce::uint8) (base.getBlue () * f), base.getAlpha ());
}

void XyModeEditorPitchFormant::parameterChanged (const Parameter::Ptr& parameter)
{
    if (parameter != nullptr && parameter == procModeParameter)
    {
        showChoices (*procModeBox, *procModeParameter, ChoiceMatch::byText);
        return;
    }
    if (parameter != nullptr && parameter == fineParameter)
    {
        // The stored area is cut to whole pixels and clipped to the component. Before the first
        // draw it may be empty; then no repaint is requested.
        const auto area = juce::Rectangle<int> ((int) fineRepaintArea.getX (), (int) fineRepaintArea.getY (),
                                                (int) fineRepaintArea.getWidth (), (int) fineRepaintArea.getHeight ())
                              .getIntersection (getLocalBounds ());
        if (! area.isEmpty ())
            repaint (area);
        return;
    }
    XyModeEditor::parameterChanged (parameter);
}

// Writes values rather than reacting to them: the fine pitch and the processing mode return to
// their defaults.
void XyModeEditorPitchFormant::valuesChanged ()
{
    if (fineParameter != nullptr)
        LoopParameterWriter::write (owner, fineParameter.get (), fineParameter->getDefaultValue ()->getAsDouble ());
    if (procModeParameter != nullptr)
    {
        procModeParameter->getValue ()->assign (*procModeParameter->getDefaultValue ());
        // Must follow the assignment, because the copy is made from the parameter just reset.
        if (owner != nullptr)
            owner->copyToMultiSelectionParameters (procModeParameter.get ());
    }
}

// ------------------------------------------------------------------------------------------
// Volume and pan

XyModeEditorVolumePan::XyModeEditorVolumePan ()
    : XyModeEditor ("editLoop.balance.xyMode", "editLoop.gain.xyMode", "Panorama", "Volume")
{
}

juce::String XyModeEditorVolumePan::balanceText (float balance)
{
    // The letter carries the direction, so the number is printed without a sign: -0.5 gives
    // "L50%", 0.25 gives "R25%" and exact centre gives "0%".
    const juce::String side = balance < 0.0f ? "L" : (balance > 0.0f ? "R" : "");
    return side + printed ("%1.0f%%", (double) std::abs (balance * 100.0f));
}

juce::String XyModeEditorVolumePan::gainText (float gain)
{
    // Below 0.001, which is -60 dB, the text is fixed; this also keeps zero and negative gains
    // away from the logarithm.
    if (gain < 0.001f)
        return "-inf dB";
    // The factor 0.4342945 turns the natural logarithm into a decimal one: a gain of 0.5 gives
    // -0.301, times 20 is "-6.02 dB".
    const float db = std::log (gain) * 0.4342945f * 20.0f;
    return printed ("%+1.2f", (double) db) + " dB";
}

void XyModeEditorVolumePan::getValueTexts (juce::String& xText, juce::String& yText, const float&, const float&)
{
    xText = balanceText (x.value);
    yText = gainText (y.value);
}

void XyModeEditorVolumePan::createNormalizers ()
{
    x.normalizer = std::make_unique<tvnControllableLib::LinearAutomationNormalizer> (0.03f);
    // Gain is laid out along the pad by its factor, not by its decibels.
    y.normalizer = std::make_unique<tvnControllableLib::LinearAutomationNormalizer> (0.0f);
}

// ------------------------------------------------------------------------------------------
// Cutoff and resonance

XyModeEditorCutoffResonance::XyModeEditorCutoffResonance ()
    : XyModeEditor ("editLoop.filterFrequency.xyMode", "editLoop.filterQ.xyMode", "Cutoff", "Resonance")
{
    typeBox = makeSoundComboBox ("editLoop.filterType", true);
    slopeBox = makeSoundComboBox ("editLoop.filterSlope", false);
    addAndMakeVisible (*typeBox);
    addAndMakeVisible (*slopeBox);
    // The boxes carry parameter paths as names; attachToLoop binds them, not the tree walk.
    getProperties ().set (SonivoComponentConnector::bindsOwnWidgetsProperty, true);
}

XyModeEditorCutoffResonance::~XyModeEditorCutoffResonance ()
{
    // Each listener is taken off its box while the box still exists; the boxes themselves go last.
    if (slopeListener != nullptr)
        slopeBox->removeListener (slopeListener.get ());
    if (typeListener != nullptr)
        typeBox->removeListener (typeListener.get ());
    slopeListener.reset ();
    typeListener.reset ();
    // parameterChanged writes into the boxes, so this editor leaves the parameters' listener lists
    // before the boxes are destroyed.
    for (auto* p : {typeParameter.get (), slopeParameter.get ()})
        if (p != nullptr)
            p->removeListener (this, false);
    slopeBox.reset ();
    typeBox.reset ();
}

juce::String XyModeEditorCutoffResonance::cutoffText (float frequency)
{
    // The fraction of a hertz is dropped before the unit is chosen: 1000.9 still reads "1000 Hz",
    // 1001 reads "1.00 kHz" and 2500 reads "2.50 kHz".
    const int f = (int) frequency;
    if (f >= 1001)
        return printed ("%.2f", (double) ((float) f / 1000.0f)) + " kHz";
    return juce::String (f) + " Hz";
}

juce::String XyModeEditorCutoffResonance::resonanceText (float q) { return "Q " + printed ("%.2f", (double) q); }

float XyModeEditorCutoffResonance::slopeOf (const juce::String& text)
{
    // Strips the unit's letters in either case, so "12 dB" gives 12. Text without a number gives
    // 0, which buildResponse answers with the level line.
    return text.removeCharacters ("DBdb").trim ().getFloatValue ();
}

void XyModeEditorCutoffResonance::getValueTexts (juce::String& xText, juce::String& yText, const float&, const float&)
{
    xText = cutoffText (x.value);
    yText = resonanceText (y.value);
}

void XyModeEditorCutoffResonance::createNormalizers ()
{
    x.normalizer = std::make_unique<tvnControllableLib::SqrtAutomationNormalizer> ();
    // The same rule as for the formant axis: a resonance range of 0.5 to 8 gives a base of 16.
    const double base = y.minimum > 0.0f ? (double) y.maximum / (double) y.minimum : 2.0;
    y.normalizer = std::make_unique<tvnControllableLib::LogarithmicAutomationNormalizer> (0.0f, base);
}

void XyModeEditorCutoffResonance::attachToLoop (tvnControllableToolbox::ControllableComponentConnector& connector,
                                                SonivoPlayerInstance& instance)
{
    if (x.parameter != nullptr)
        return;
    XyModeEditor::attachToLoop (connector, instance);
    typeParameter = findLoopParameter (instance, "editLoop.filterType");
    slopeParameter = findLoopParameter (instance, "editLoop.filterSlope");
    // Serves both boxes; the listener comes by reference so that the member itself is replaced.
    // The connector is captured by reference too, so the lambda must not outlive this call.
    const auto bindBox = [this, &connector] (Parameter* p, juce::ComboBox& box,
                                             std::unique_ptr<MultiSelectionComboBoxListener>& listener)
    {
        if (p == nullptr)
            return;
        // Bound here rather than by the connector, so that the editor's destruction leaves
        // no listener behind that still points at its boxes.
        p->addListener (this, false);
        connector.addBinding (this, nullptr, p, this, false, nullptr);
        showChoices (box, *p, ChoiceMatch::byText);
        if (listener != nullptr)
            box.removeListener (listener.get ());
        listener = std::make_unique<MultiSelectionComboBoxListener> (owner, p, false);
        box.addListener (listener.get ());
    };
    bindBox (typeParameter.get (), *typeBox, typeListener);
    bindBox (slopeParameter.get (), *slopeBox, slopeListener);
}

void XyModeEditorCutoffResonance::parameterChanged (const Parameter::Ptr& parameter)
{
    if (parameter != nullptr && (parameter == typeParameter || parameter == slopeParameter))
    {
        showChoices (parameter == typeParameter ? *typeBox : *slopeBox, *parameter, ChoiceMatch::byText);
        // The curve depends on type and slope, and the dimming on the type, so refreshing the box
        // alone is not enough.
        repaint ();
        return;
    }
    XyModeEditor::parameterChanged (parameter);
}

juce::String XyModeEditorCutoffResonance::typeText () const
{
    return typeParameter != nullptr ? typeParameter->getValue ()->toString () : juce::String ();
}

// While the type is off, the three mouse handlers below do nothing. The type box handles its own
// mouse events, so the filter can still be switched on again.
bool XyModeEditorCutoffResonance::isOff () const { return typeText ().equalsIgnoreCase ("off"); }

void XyModeEditorCutoffResonance::mouseDown (const juce::MouseEvent&)
{
    if (! isOff ())
        beginGestures ();
}

void XyModeEditorCutoffResonance::mouseDrag (const juce::MouseEvent& e)
{
    if (! isOff ())
        XyModeEditor::mouseDrag (e);
}

void XyModeEditorCutoffResonance::mouseUp (const juce::MouseEvent&)
{
    if (! isOff ())
        endGestures ();
}

bool XyModeEditorCutoffResonance::hitTest (int px, int py)
{
    // JUCE asks the parent's hitTest before it looks at the children, so the boxes can be clicked
    // only where this returns true.
    if (typeBox->getBounds ().contains (px, py) || slopeBox->getBounds ().contains (px, py))
        return true;
    return XyModeEditor::hitTest (px, py);
}

void XyModeEditorCutoffResonance::resized ()
{
    XyModeEditor::resized ();
    const int w = getWidth ();
    const int h = getHeight ();
    // The two boxes meet at the middle with a gap of 4 pixels: at a width of 600, this one spans
    // 198 to 298 and the slope box starts at 302.
    typeBox->setBounds (w / 2 - w / 6 - 2, h / 8, w / 6, h / 18);
    slopeBox->setBounds (w / 2 + 2, h / 8, w / 6, h / 18);
}

void XyModeEditorCutoffResonance::valuesChanged ()
{
    for (auto* p : {typeParameter.get (), slopeParameter.get ()})
        if (p != nullptr)
        {
            // The default is assigned first, since the copy to the other selected loops starts
            // from this parameter.
            p->getValue ()->assign (*p->getDefaultValue ());
            if (owner != nullptr)
                owner->copyToMultiSelectionParameters (p);
        }
}

// Builds both paths in a unit square: x is the normalised frequency, y 0.5 the level line and y 1
// the bottom edge. The paths are cleared first, so an unknown type leaves them empty. Here sl is
// the current slope and sm the largest one; drawPad scales the result onto the pad.
void XyModeEditorCutoffResonance::buildResponse (juce::Path& curve, juce::Path& fill, const juce::String& type,
                                                 float f, float fmin, float fmax, float q, float sl, float sm,
                                                 const std::function<float (float)>& normalise)
{
    curve.clear ();
    fill.clear ();
    const auto clampF = [fmin, fmax] (float v) { return v < fmin ? fmin : std::min (v, fmax); };
    const auto flat = [&curve, &fill]
    {
        curve.startNewSubPath (0.0f, 0.5f);
        curve.lineTo (1.0f, 0.5f);
        fill = curve;
        fill.lineTo (1.0f, 1.0f);
        fill.lineTo (0.0f, 1.0f);
    };

    const bool low = type.equalsIgnoreCase ("low");
    const bool high = type.equalsIgnoreCase ("high");
    const bool band = type.equalsIgnoreCase ("band");
    const bool notch = type.equalsIgnoreCase ("notch");
    if (type.equalsIgnoreCase ("off"))
    {
        flat ();
        return;
    }
    if (! (low || high || band || notch))
        return;
    // The curves divide by both slopes; one that reads no positive number draws the level line.
    if (! (sl > 0.0f) || ! (sm > 0.0f) || ! (q > 0.0f) || ! (f > 0.0f))
    {
        // The conditions are written as "not greater than zero", so a NaN also ends here.
        flat ();
        return;
    }

    const float nf = normalise (f);
    // Zero at a resonance of 1, which puts y1 on the level line at 0.5. With sm at 24, a resonance
    // of 2 gives e about 18.7 and y1 about 0.11, a peak near the top.
    const float e = 4.0f * (std::exp (q) - 2.718281828459045f);
    const float y1 = 1.0f - (sm + e) / (2.0f * sm);
    // On a scale where sm covers half the height, this lies 3 below the level line: 0.5625 for sm
    // at 24. Only band and notch use it.
    const float d = 0.5f + (3.0f / sm) * 0.5f;

    if (low || high)
    {
        const float nA = normalise (clampF (low ? f / 2.0f : 2.0f * f));
        // The number of octaves needed to fall by sm at sl per octave, as a frequency factor: 24
        // and 12 give 2 octaves, so the curve meets the bottom at four times the cutoff, or at a
        // quarter of it for high.
        const float far = std::pow (2.0f, sm / sl);
        const float near = std::pow (2.0f, (sl - 3.0f) / sl);
        const float nB = normalise (clampF (low ? f * far : f / far));
        const float nC = normalise (clampF (low ? f * near : f / near));
        // Shrinks as the peak grows, from 1 at a resonance of 1 to about 0.61 at 2 with sm at 24,
        // and draws p1 and p3 in towards the cutoff, so a higher peak is also narrower.
        const float m = y1 + 0.5f;
        const juce::Point<float> p1 (nf - (nf - nA) * m, 0.5f);
        const juce::Point<float> p2 (nf, y1);
        const juce::Point<float> p3 (nf + (nC - nf) * m, 0.5f + ((12.0f - std::max (0.0f, e + 3.0f)) / sm) * 0.5f);
        const juce::Point<float> p4 (nB, 1.0f);
        juce::Path sharp;
        sharp.startNewSubPath (low ? 0.0f : 1.0f, 0.5f);
        for (auto p : {p1, p2, p3, p4})
            sharp.lineTo (p);
        // JUCE rounds a corner no further than the middle of its segments, so a radius of at least
        // 2 in a square of side 1 gives the softest bend.
        curve = sharp.createPathWithRoundedCorners (std::max (2.0f, nf - p1.x));
        fill = curve;
        // Leads from the curve's foot along the bottom to the passing side; closedOutlines later
        // adds the edge back up to the start.
        fill.lineTo (low ? 0.0f : 1.0f, 1.0f);
        return;
    }

    const float ratio = f / q;
    // Chosen so that f * k and f / k lie f / q apart with f as their geometric mean: for 1000 and
    // a resonance of 1, k is about 1.618 and the edges are 1618 and 618.
    const float k = std::sqrt (ratio * ratio / (4.0f * f * f) + 1.0f) + ratio / (2.0f * f);
    const float nU = normalise (clampF (f * k));
    const float nL = normalise (clampF (f / k));
    if (band)
    {
        const float spread = std::pow (2.0f, sm / sl);
        const float nUU = normalise (clampF (clampF (f * k) * spread));
        const float nLL = normalise (clampF (clampF (f / k) / spread));
        curve.startNewSubPath (nf, 0.5f);
        curve.cubicTo (nU, d, nU, 0.5f, nUU, 1.0f);
        curve.startNewSubPath (nf, 0.5f);
        curve.cubicTo (nL, d, nL, 0.5f, nLL, 1.0f);
        fill = curve;
        // Extends the left half only. When closed, it fills down to a straight line from the peak
        // to the right foot, and the right half, closed by itself, fills between that line and its
        // curve.
        fill.lineTo (nUU, 1.0f);
        return;
    }

    juce::Path right;
    right.startNewSubPath (1.0f, 0.5f);
    right.cubicTo (nU, 0.5f, nU, d, nf, 1.0f);
    curve = right;
    curve.startNewSubPath (0.0f, 0.5f);
    curve.cubicTo (nL, 0.5f, nL, d, nf, 1.0f);
    fill = right;
    fill.lineTo (1.0f, 1.0f);
    // The left half comes last in curve, so the line that follows closes the left area through the
    // bottom left corner; the right area has already been led through its own corner.
    fill.addPath (curve);
    fill.lineTo (0.0f, 1.0f);
}

void XyModeEditorCutoffResonance::drawPad (juce::Graphics& g, float s, float o)
{
    const juce::String type = typeText ();
    const bool off = type.equalsIgnoreCase ("off");
    const float sl = slopeParameter != nullptr ? slopeOf (slopeParameter->getValue ()->toString ()) : 0.0f;
    // The largest slope is read from the text of the parameter's maximum and sets the vertical
    // scale of the curve.
    const float sm = slopeParameter != nullptr ? slopeOf (slopeParameter->getMaximum ()->toString ()) : 0.0f;
    juce::Path curve, fill;
    buildResponse (curve, fill, type, x.value, x.minimum, x.maximum, y.value, sl, sm,
                   [this] (float v)
                   {
                       return x.normalizer != nullptr
                                  ? x.normalizer->normalise ((double) v, (double) x.minimum, (double) x.maximum)
                                  : 0.0f;
                   });
    // Applied before stroking, so the line stays 3 pixels wide at every pad size. With s at 200
    // and o at 40, the point (0.5, 0.5) lands at (140, 140).
    const auto onPad = juce::AffineTransform::scale (s).translated (o, o);
    curve.applyTransform (onPad);
    fill.applyTransform (onPad);
    g.setColour (soundCurveFillColour);
    g.fillPath (closedOutlines (fill));
    g.setColour (soundCurveColour);
    g.strokePath (curve, juce::PathStrokeType (3.0f));

    const auto r = drawMarker (g, s, o);
    // The dimming is painted over curve and marker, and the return leaves out the value texts.
    if (off)
    {
        g.setColour (soundDimColour);
        g.fillRect (juce::Rectangle<float> (o, o, s, s));
        return;
    }
    juce::String xText, yText;
    getValueTexts (xText, yText, normalisedX (), normalisedY ());
    g.setColour (soundTextColour);
    g.setFont (valueFont);
    g.drawText (yText, juce::Rectangle<float> (r.getRight () + 10.0f, r.getY (), 100.0f, r.getHeight ()).toNearestInt (),
                juce::Justification::centredLeft, false);
    // Reaches 50 pixels past the marker on both sides, which keeps the text centred under it.
    g.drawText (xText,
                juce::Rectangle<float> (r.getX () - 50.0f, r.getBottom (), std::max (0.0f, r.getWidth () + 100.0f),
                                        std::max (0.0f, r.getHeight ()))
                    .toNearestInt (),
                juce::Justification::centredTop, false);
}

// ------------------------------------------------------------------------------------------
// Reverse

XyModeEditorReverse::XyModeEditorReverse () : XyModeEditor ("editLoop.globalReverse", "", "Reverse", "")
{
    drawPadFrame = false;
    repaint ();
}

void XyModeEditorReverse::createNormalizers ()
{
    x.normalizer = std::make_unique<tvnControllableLib::BoolAutomationNormalizer> ();
    // The switch works on the x axis alone, so no y normalizer is kept.
    y.normalizer.reset ();
}

void XyModeEditorReverse::mouseDown (const juce::MouseEvent&)
{
    if (x.parameter == nullptr)
        return;
    auto* handle = x.parameter->getAutomationHandle ();
    // A press flips the current value wherever it lands; the position does not choose between the
    // two buttons.
    const bool reversed = ! x.parameter->getValue ()->getAsBool ();
    if (handle != nullptr)
        handle->beginChangeGesture ();
    if (owner != nullptr)
        owner->setLoopParameterValue (x.parameter.get (), reversed);
    else
        LoopParameterWriter::write (nullptr, x.parameter.get (), reversed ? 1.0 : 0.0);
    repaint ();
}

// Left empty on purpose, so that the base class's drag cannot change the value after the press.
void XyModeEditorReverse::mouseDrag (const juce::MouseEvent&) {}

void XyModeEditorReverse::mouseUp (const juce::MouseEvent&)
{
    if (x.parameter != nullptr)
        if (auto* handle = x.parameter->getAutomationHandle ())
            handle->endChangeGesture ();
}

juce::Rectangle<float> XyModeEditorReverse::lowerButton (float s, float o)
{
    const float ww = 0.45f * s, hh = 0.112f * s;
    // Both buttons are shifted by 0.6 of their height from the pad's middle, which leaves a gap of
    // 0.2: with s at 200 and o at 40, the upper one spans y 115.4 to 137.8 and this one starts at
    // 142.2.
    return {o + (s - ww) / 2.0f, o + (s - hh) / 2.0f + 0.6f * hh, ww, hh};
}

juce::Rectangle<float> XyModeEditorReverse::upperButton (float s, float o)
{
    const float ww = 0.45f * s, hh = 0.112f * s;
    return {o + (s - ww) / 2.0f, o + (s - hh) / 2.0f - 0.6f * hh, ww, hh};
}

void XyModeEditorReverse::drawPad (juce::Graphics& g, float s, float o)
{
    const bool reversed = x.parameter != nullptr && x.parameter->getValue ()->getAsBool ();
    const auto lowerFace = reversed ? reverseActiveFace : reverseIdleFace;
    const auto lowerInk = reversed ? reverseActiveInk : reverseIdleInk;
    const auto upperFace = reversed ? reverseIdleFace : reverseActiveFace;
    const auto upperInk = reversed ? reverseIdleInk : reverseActiveInk;

    const float ww = 0.45f * s, hh = 0.112f * s;
    const float x0 = o + (s - ww) / 2.0f;
    const float y0 = o + (s - hh) / 2.0f;

    g.setColour (lowerFace);
    g.fillRect (lowerButton (s, o));

    g.setColour (lowerInk);
    auto font = valueFont;
    // Read before setHeight changes the font, because the arrows' scale further down needs the
    // original height too.
    const float fontHeight = font.getHeight ();
    const float alpha = font.getAscent () / (font.getAscent () + font.getDescent ());
    const juce::Rectangle<float> lowerText (x0 + 0.08f * ww, y0 + 0.78f * hh, 0.84f * ww, 0.64f * hh);
    const float th = 0.64f * hh;
    // Dividing by alpha, the ascent's share, sizes the capitals rather than the full line to the
    // text box. For a height of 20 and alpha 0.8, th is multiplied by 1.125.
    font.setHeight (th * (fontHeight - 2.0f) / (alpha * fontHeight));
    g.setFont (font);
    drawFittedLabelText (g, "REVERSE", lowerText, juce::Justification::centred, 1, 0.7f);

    const float tx = lowerText.getX (), ty = lowerText.getY ();
    const float my = ty + th / 2.0f;
    juce::Path arrow;
    // Two strokes from a tip at the text box's left edge make an arrowhead pointing left.
    arrow.addLineSegment ({tx, my, tx + 0.4f * th, ty}, 1.0f);
    arrow.addLineSegment ({tx, my, tx + 0.4f * th, ty + th}, 1.0f);
    const juce::PathStrokeType stroke (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    // Stretches the stroked arrow vertically about its own middle, so its horizontal position
    // stays put.
    const float u = alpha * fontHeight / hh;
    g.strokePath (arrow, stroke, juce::AffineTransform::scale (1.0f, u, 0.0f, my));

    g.setColour (upperFace);
    g.fillRect (upperButton (s, o));
    g.setColour (upperInk);
    drawFittedLabelText (g, "FORWARD", {x0 + 0.16f * ww, y0 - 0.6f * hh + 0.36f * hh, 0.68f * ww, 0.28f * hh},
                         juce::Justification::centred, 1, 0.7f);
    const float upperMiddle = (y0 - 0.6f * hh + 0.18f * hh) + th / 2.0f;
    // Half a turn about the middle between the buttons moves the arrow to the right end of the
    // upper button, pointing right. With y0 at 128.8 and hh at 22.4, its middle goes from 153.4 to
    // 126.6, which equals upperMiddle, so the scaling does not shift it.
    g.strokePath (arrow, stroke,
                  juce::AffineTransform::rotation (juce::MathConstants<float>::pi, x0 + ww / 2.0f, y0 + hh / 2.0f)
                      .followedBy (juce::AffineTransform::scale (1.0f, u, 0.0f, upperMiddle)));
}
