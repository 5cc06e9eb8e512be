/*
 * Shows attack and release as a trapezoid and edits both through the horizontal mouse position
 * alone. The base class keeps the axis values and their listeners; added here are the split of the
 * pad into two halves, the drawing and a third parameter for looping. A drag computes a candidate
 * for each time and hands both to the inherited drag handling. The buttons' lit states are set
 * from the looping parameter, which a click on either of them inverts.
 */
#include "ui/editor/XyModeEditorEnvelope.h"

#include "controllable/lib/AutomationNormalizers.h"
#include "engine/core/SonivoEngine.h"
#include "plugin/SonivoPlayerInstance.h"
#include "ui/foundation/drawing/DrawingFunctions.h"
#include "ui/player/SonivoPalette.h"

#include <cmath>

using tvnControllableAPI::Parameter;

XyModeEditorEnvelope::XyModeEditorEnvelope ()
    : SeparateXyModeEditor ("editLoop.envelopeAttack", "editLoop.envelopeRelease", "Attack", "Release")
{
    // The base would frame the whole pad; drawPad here frames only its upper 60 percent.
    drawPadFrame = false;
    for (auto* button : {&singleButton, &loopButton})
    {
        button->setLookAndFeel (&style.get ());
        addAndMakeVisible (button);
        button->addListener (this);
    }
}

// The base destructor knows only the axis and watched parameters, so the looping one is released
// here. The buttons drop the style while it still exists, as JUCE requires of a look-and-feel in
// use.
XyModeEditorEnvelope::~XyModeEditorEnvelope ()
{
    if (loopingParameter != nullptr)
        loopingParameter->removeListener (this, false);
    for (auto* button : {&singleButton, &loopButton})
        button->setLookAndFeel (nullptr);
}

// Ignores the normalised positions and converts the cached sample counts: 4410 gives "100ms", 1000
// gives 22.7 and so "23ms".
void XyModeEditorEnvelope::getValueTexts (juce::String& xText, juce::String& yText, const float&, const float&)
{
    // The values are sample counts at 44100 Hz: shown as whole milliseconds.
    xText << (int) std::lround ((double) (int) x.value / 44.1) << "ms";
    yText << (int) std::lround ((double) (int) y.value / 44.1) << "ms";
}

void XyModeEditorEnvelope::createNormalizers ()
{
    x.normalizer = std::make_unique<tvnControllableLib::SqrtAutomationNormalizer> ();
    y.normalizer = std::make_unique<tvnControllableLib::SqrtAutomationNormalizer> ();
}

// Attack moves its handle along the top of the left half, release along the base line of the right
// half. With s 200 and o 100, both at 0.5 put the attack handle at x 150 and the release handle at
// x 250, on a base line at y 220. At 0 the matching flank is vertical.
void XyModeEditorEnvelope::drawPad (juce::Graphics& g, float s, float o)
{
    const float b = o + s;
    const float mid = o + s / 2.0f;
    const float na = normalisedX ();
    const float nr = normalisedY ();
    const float ax = o + 0.5f * na * s;
    const float rx = o + s * (0.5f + 0.5f * nr);
    const float ry = o + 0.6f * s;

    g.setColour (SonivoPalette::shadeColour);
    g.drawRect (juce::Rectangle<float> (o, o, s, 0.6f * s), 1.0f);
    juce::Path envelope;
    envelope.startNewSubPath (o, ry);
    envelope.lineTo (ax, o);
    envelope.lineTo (mid, o);
    envelope.lineTo (rx, ry);
    envelope.closeSubPath ();
    g.fillPath (envelope);

    g.setColour (SonivoPalette::iconColour);
    // The two lines are the handles' tracks: the top of the left half and the base of the right
    // half.
    g.drawLine (o, o, mid, o, 0.016f * s);
    g.drawLine (mid, ry, b, ry, 0.016f * s);

    g.setColour (SonivoPalette::accentColour);
    // Both outlines are kept as members because they double as the handles' hit areas, so these
    // are only as current as the last paint.
    xControlPath = createRingMarkerPath (false, true, {ax, o}, 0.04f * s);
    g.fillPath (xControlPath);
    yControlPath = createRingMarkerPath (false, true, {rx, ry}, 0.04f * s);
    g.fillPath (yControlPath);

    juce::String attackText, releaseText;
    getValueTexts (attackText, releaseText, na, nr);
    g.setFont (valueFont);
    g.setColour (SonivoPalette::brightTextColour);
    const float fh = valueFont.getHeight ();
    const float ascent = valueFont.getAscent ();
    const float descent = fh - ascent;
    const float gap = 0.67f * 0.08f * s;
    // drawSingleLineText takes a baseline, so the descent is subtracted to keep the attack text
    // above its handle, and the ascent added to keep the release text below.
    g.drawSingleLineText (attackText, juce::roundToInt (ax - valueFont.getStringWidthFloat (attackText) / 2.0f),
                          juce::roundToInt (o - gap - descent));
    g.drawSingleLineText (releaseText, juce::roundToInt (rx - valueFont.getStringWidthFloat (releaseText) / 2.0f),
                          juce::roundToInt (ry + gap + ascent));

    g.setColour (SonivoPalette::iconColour);
    g.drawText (x.caption, juce::Rectangle<int> ((int) o, (int) (0.655f * o - 0.5f * fh), (int) s, juce::roundToInt (fh)),
                juce::Justification::centred, false);
    g.drawText (y.caption, juce::Rectangle<int> ((int) o, (int) (o + 0.765f * s), (int) s, juce::roundToInt (fh)),
                juce::Justification::centred, false);
}

void XyModeEditorEnvelope::mouseDrag (const juce::MouseEvent& e)
{
    if (mouseArea.isEmpty ()) // never painted: no pad to map against
        return;
    // The left half of the pad spans the attack range, the right half the release range.
    const float t = 2.0f * ((float) e.x - mouseArea.getX ()) / mouseArea.getWidth ();
    const float xn = juce::jlimit (0.0f, 1.0f, t);
    const float yn = juce::jlimit (0.0f, 1.0f, t - 1.0f);
    chooseDragControl (e);
    applyDrag (xn, yn);
}

// Accepts a circle round the centre instead of the pad, because the buttons lie below the drawing
// and JUCE asks a parent's hitTest before reaching its children. The distance is truncated: at
// width 400, 179.9 is inside and 180 is not.
bool XyModeEditorEnvelope::hitTest (int px, int py)
{
    const int w = getWidth ();
    const int h = getHeight ();
    return (int) std::hypot ((double) (px - w / 2), (double) (py - h / 2)) < 0.45 * w;
}

void XyModeEditorEnvelope::resized ()
{
    // Must come first, since it sets the font height from which the button size follows.
    XyModeEditor::resized ();
    const int w = getWidth ();
    const int h = getHeight ();
    // Centres each button in its own quarter of the width, in the lower half. At 520 by 520 the
    // font is 20, the buttons are 120 by 30 at y 375, and they start at x 135 and 265.
    const int bh = (int) (1.5f * valueFont.getHeight ());
    const int bw = 4 * bh;
    const int q = (int) (0.25 * w);
    const int c = (int) (0.5 * w);
    const int hh = (int) (0.5 * h);
    const int by = hh + (juce::jmax (0, h - hh) - bh) / 2;
    singleButton.setBounds (juce::jmin (c, q) + (juce::jmax (0, c - q) - bw) / 2, by, bw, bh);
    loopButton.setBounds (c + (juce::jmax (0, w - q - c) - bw) / 2, by, bw, bh);
}

void XyModeEditorEnvelope::attachToLoop (tvnControllableToolbox::ControllableComponentConnector& connector,
                                         SonivoPlayerInstance& instance)
{
    // A bound looping parameter marks the editor as attached and keeps the listener from being
    // added twice.
    if (loopingParameter != nullptr)
        return;
    engine = instance.engine.get ();
    SeparateXyModeEditor::attachToLoop (connector, instance);
    if (engine == nullptr)
        return;
    loopingParameter = engine->getControllable ()->findParameter ("editLoop.loopingEnabled");
    if (loopingParameter == nullptr)
        return;
    loopingParameter->addListener (this, false);
    connector.addBinding (this, nullptr, loopingParameter.get (), this, false, nullptr);
    showLoopingState ();
}

void XyModeEditorEnvelope::showLoopingState ()
{
    // Axis notifications also lead here and can arrive before the looping parameter is bound.
    if (loopingParameter == nullptr)
        return;
    const bool looping = loopingParameter->getValue ()->getAsBool ();
    // Sending a notification would make JUCE report a click, and buttonClicked would then toggle
    // the parameter again.
    loopButton.setToggleState (looping, juce::dontSendNotification);
    singleButton.setToggleState (! looping, juce::dontSendNotification);
}

void XyModeEditorEnvelope::parameterChanged (const Parameter::Ptr& parameter)
{
    XyModeEditor::parameterChanged (parameter);
    showLoopingState ();
}

void XyModeEditorEnvelope::buttonClicked (juce::Button* button)
{
    if ((button != &singleButton && button != &loopButton) || loopingParameter == nullptr)
        return;
    // Either button toggles: "Single" while the loop already plays once switches looping on.
    auto* handle = loopingParameter->getAutomationHandle ();
    if (handle != nullptr)
        handle->beginChangeGesture ();
    const bool looping = ! loopingParameter->getValue ()->getAsBool ();
    // The owner applies the value to the selection; without one, only the edited loop's parameter
    // changes. Either way the write lies between the gesture's begin and end.
    if (owner != nullptr)
        owner->setLoopParameterValue (loopingParameter.get (), looping);
    else
        loopingParameter->getValue ()->setAsBool (looping);
    if (handle != nullptr)
        handle->endChangeGesture ();
}
