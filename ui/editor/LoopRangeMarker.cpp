/*
 * Draws one handle of the loop range and hands its mouse events on to the parent component.
 * attachToLoop finds the parameter and registers for its changes; a change only asks for a
 * repaint. The real work happens in paint, which turns the value into an angle, builds the
 * triangle and stores both it and its centre. hitTest and getHandleCentre therefore answer from
 * the latest paint, not from the current value.
 */
#include "ui/editor/LoopRangeMarker.h"

#include "controllable/toolbox/ControllableComponentConnector.h"
#include "engine/core/SonivoEngine.h"
#include "plugin/SonivoPlayerInstance.h"
#include "ui/editor/RingAngles.h"
#include "ui/editor/WavelensComponent.h"
#include "ui/player/SonivoPalette.h"

namespace
{
/** The angular span of a handle: its tip lies this far along the rim from its straight side. */
constexpr float handleSpan = 0.095f;
} // namespace

LoopRangeMarker::LoopRangeMarker (bool begin, WavelensComponent* ownerToUse)
    : owner (ownerToUse), isBegin (begin)
{
    // Only the triangle is painted, so the component must not claim to cover its whole rectangle.
    setOpaque (false);
    setTooltip (isBegin ? SonivoTooltips::tooltipLoopStart : SonivoTooltips::tooltipLoopEnd);
}

LoopRangeMarker::~LoopRangeMarker ()
{
    if (parameter != nullptr)
        parameter->removeListener (this, false);
}

void LoopRangeMarker::attachToLoop (tvnControllableToolbox::ControllableComponentConnector* connector,
                                    SonivoPlayerInstance* instance)
{
    // Leaving the old parameter first lets this be called again without the handle staying
    // registered on a parameter it has dropped.
    if (parameter != nullptr)
        parameter->removeListener (this, false);
    parameter = instance->engine->getControllable ()->findParameter (
        isBegin ? "editLoop.nextBeginLoop" : "editLoop.nextEndLoop");
    // With no such parameter the handle stays unbound, and paint draws nothing.
    if (parameter == nullptr)
        return;
    parameter->addListener (this, false);
    if (connector != nullptr)
        connector->addBinding (this, nullptr, parameter.get (), this, false, nullptr);
}

void LoopRangeMarker::parameterChanged (const ParameterPtr&)
{
    repaint ();
}

void LoopRangeMarker::paint (juce::Graphics& g)
{
    if (parameter == nullptr)
        return;
    const float w = (float)getWidth (), h = (float)getHeight ();
    // The triangle's depth is a tenth of the radius: at a height of 400, d is 20.
    const float d = 0.10000002f * h / 2.0f, t = w / 2.0f;
    const juce::Point<float> c (w / 2.0f, h / 2.0f);
    const double value = parameter->getValue ()->getAsDouble ();
    // The end handle starts one span early, because the tilt below turns it forward by the same
    // span and so brings its straight side back to the position.
    const float a0 = RingAngles::fromFraction (value) - (isBegin ? 0.0f : handleSpan);

    // Built at twelve o'clock: A and B on the radius, the tip P a little clockwise of it.
    // The end handle is the mirror image about the radius, turned so that its straight side
    // lies at the position and its tip points counter-clockwise into the range.
    const auto tilt = juce::AffineTransform::rotation (handleSpan, c.x, c.y);
    // With w and h at 400, this tip lands about 16 pixels right of the radius.
    auto p = juce::Point<float> (t - 0.1f * d, d / 2.0f).transformedBy (tilt);
    const juce::Point<float> a (t, 2.0f), b (t, d - 2.0f);
    shape.clear ();
    shape.startNewSubPath (a);
    shape.lineTo (isBegin ? p : juce::Point<float> (w - p.x, p.y));
    shape.lineTo (b);
    shape.closeSubPath ();
    if (!isBegin)
        shape.applyTransform (tilt);
    shape.applyTransform (juce::AffineTransform::rotation (a0, c.x, c.y));

    // The shape is already stored at this point, so even an empty clip leaves it current for
    // hitTest.
    if (!g.getClipBounds ().isEmpty ())
    {
        g.setColour (SonivoPalette::accentColour);
        g.fillPath (shape);
    }
    handleCentre = juce::Point<float> (t, d / 2.0f)
                       .transformedBy (juce::AffineTransform::rotation (a0 + handleSpan / 2.0f, c.x, c.y));

    if (isBegin && owner != nullptr && owner->nextBeginLoop != nullptr && owner->nextEndLoop != nullptr)
    {
        const double span = owner->nextBeginLoop->getValue ()->getAsDouble ()
                            - owner->nextEndLoop->getValue ()->getAsDouble ();
        // Equal ends give 0 and a range from 0 to 1 gives -1; both mean the full ring. Only the
        // begin handle gets here, so the tick is drawn once.
        if (span == 0.0 || std::abs (span) == 1.0)
        {
            const auto turn = juce::AffineTransform::rotation (a0, c.x, c.y);
            g.setColour (juce::Colours::black);
            g.drawLine (juce::Line<float> (juce::Point<float> (t, 0.0f).transformedBy (turn),
                                           juce::Point<float> (t, d).transformedBy (turn)),
                        2.0f);
        }
    }
}

bool LoopRangeMarker::hitTest (int x, int y)
{
    // The hit area is the triangle's bounding box, not its outline; an empty shape has a box of no
    // size, which no point can meet.
    const auto box = shape.getBounds ();
    return (float)x >= box.getX () && (float)x < box.getRight () && (float)y >= box.getY ()
           && (float)y < box.getBottom ();
}

juce::MouseEvent LoopRangeMarker::forwarded (const juce::MouseEvent& e, juce::Component& parent) const
{
    // The press position is converted as well, so drag distances measured by the parent stay in
    // one coordinate system.
    return juce::MouseEvent (e.source, parent.getLocalPoint (this, e.position), e.mods, e.pressure,
                             e.orientation, e.rotation, e.tiltX, e.tiltY, &parent, &parent,
                             e.eventTime, parent.getLocalPoint (this, e.mouseDownPosition),
                             e.mouseDownTime, 0, false);
}

// Each handler passes the event to the parent's handler of the same kind.
#define SONIVO_FORWARD_MOUSE(handler)                                  \
    void LoopRangeMarker::handler (const juce::MouseEvent& e)          \
    {                                                                  \
        if (auto* parent = getParentComponent ())                      \
            parent->handler (forwarded (e, *parent));                  \
    }
// Without a parent the event is dropped.
SONIVO_FORWARD_MOUSE (mouseMove)
SONIVO_FORWARD_MOUSE (mouseEnter)
SONIVO_FORWARD_MOUSE (mouseExit)
SONIVO_FORWARD_MOUSE (mouseDown)
SONIVO_FORWARD_MOUSE (mouseDrag)
SONIVO_FORWARD_MOUSE (mouseUp)
#undef SONIVO_FORWARD_MOUSE
