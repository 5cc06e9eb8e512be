/*
 * Turns mouse positions into parameter values, and parameter values into a knob position. Mouse
 * input goes from pixels to a fraction of the track; setPosition stores it, converts it through
 * the linear or the raster modifier and writes the parameter. Changes reported by the parameter
 * run the opposite way and move the knob without a write. setParameter loads the range and the
 * choices that both mappings rely on, and setRastered picks the mapping in use.
 */
#include "ui/editor/ContinuousIncrementalSlider.h"

#include "ui/foundation/drawing/DrawingFunctions.h"
#include "ui/player/SonivoPalette.h"

#include <cmath>

using tvnControllableAPI::Parameter;

// With minimum 0, centre 2 and maximum 10, the value 1 maps to 0.25 and the value 6 to 0.5 + 4 / 8
// * 0.5 = 0.75. positionToValue inverts this and must change with it.
float ContinuousIncrementalSlider::LinearModifier::valueToPosition (float v)
{
    if (centred)
    {
        if (v < centreValue)
            return (v - minimum) / std::abs (centreValue - minimum) * centrePosition;
        // Scaling by centrePosition ends the upper half at 1 only because centrePosition is 0.5.
        return centrePosition + (v - centreValue) / (maximum - centreValue) * centrePosition;
    }
    // Over the whole range, so that a minimum other than 0 maps to the track's start too.
    return startPosition + (endPosition - startPosition) * ((v - minimum) / (maximum - minimum));
}

float ContinuousIncrementalSlider::LinearModifier::positionToValue (float p)
{
    if (centred)
    {
        if (p < centrePosition)
            return minimum + std::abs (centreValue - minimum) * (p / centrePosition);
        return centreValue + (maximum - centreValue) * ((p - centrePosition) / centrePosition);
    }
    return minimum + (maximum - minimum) * ((p - startPosition) / (endPosition - startPosition));
}

int ContinuousIncrementalSlider::RasteredModifier::evenCount () const
{
    // Clearing the lowest bit turns 5 choices into 4 steps, which puts the middle choice at 0.5
    // and the last at 1.
    return choices != nullptr ? (choices->size () & ~1) : 0;
}

float ContinuousIncrementalSlider::RasteredModifier::valueToPosition (float v)
{
    const int count = choices != nullptr ? choices->size () : 0;
    int nearest = -1;
    double nearestDistance = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const double distance = std::abs (choices->getItem (i)->getAsDouble () - (double) v);
        // The strict comparison keeps the earlier choice when two are equally near.
        if (nearest < 0 || distance < nearestDistance)
        {
            nearest = i;
            nearestDistance = distance;
        }
    }
    const int n = evenCount ();
    if (n == 0) // a single choice (or none) has nowhere else to go
        return nearest < 0 ? -1.0f : 0.0f;
    return (float) nearest / (float) n;
}

float ContinuousIncrementalSlider::RasteredModifier::positionToValue (float p)
{
    // Rounds to the nearest step: with 5 choices, 0.7 gives 2.8 and so index 3. In the default
    // rounding mode a half goes to the even index, so 0.125 gives 0.
    const int index = (int) std::nearbyint ((float) evenCount () * p);
    if (choices == nullptr)
        return -1.0f;
    const auto choice = choices->getItem (index);
    return choice != nullptr ? (float) choice->getAsDouble () : -1.0f;
}

ContinuousIncrementalSlider::ContinuousIncrementalSlider () = default;

ContinuousIncrementalSlider::~ContinuousIncrementalSlider ()
{
    // The parameter can outlive the slider: leave its listener list.
    if (parameter != nullptr)
        parameter->removeListener (this, false);
}

void ContinuousIncrementalSlider::setParameter (Parameter* newParameter)
{
    // Leave the old parameter's list before the pointer is replaced; afterwards it could no longer
    // be reached.
    if (parameter != nullptr)
        parameter->removeListener (this, false);
    parameter = newParameter;
    if (parameter == nullptr)
        return;

    // Loading the mappings does not move the knob; it keeps its position until the next
    // setPosition.
    linearModifier.minimum = (float) parameter->getMinimum ()->getAsDouble ();
    linearModifier.maximum = (float) parameter->getMaximum ()->getAsDouble ();
    linearModifier.centreValue = (float) parameter->getDefaultValue ()->getAsDouble ();
    linearModifier.startPosition = 0.0f;
    linearModifier.endPosition = 1.0f;
    linearModifier.centrePosition = 0.5f;
    linearModifier.centred = centred;

    rasteredModifier.choices = parameter->getChoices ();
    rasteredModifier.defaultIndex = parameter->getDefaultValue ()->getChoiceIndex ();

    parameter->addListener (this, false);
}

void ContinuousIncrementalSlider::setRastered (bool shouldBeRastered)
{
    rastered = shouldBeRastered;
    // The same value can sit elsewhere on the track in the other mode, so the position is worked
    // out again; if it moves, the value is written back as the new mapping gives it.
    if (parameter != nullptr)
        setPosition (true, valueToPosition ((float) parameter->getValue ()->getAsDouble ()));
    repaint ();
}

float ContinuousIncrementalSlider::valueToPosition (float value)
{
    return rastered ? rasteredModifier.valueToPosition (value) : linearModifier.valueToPosition (value);
}

float ContinuousIncrementalSlider::positionToValue (float p)
{
    return rastered ? rasteredModifier.positionToValue (p) : linearModifier.positionToValue (p);
}

void ContinuousIncrementalSlider::setPosition (bool writeParameter, float newPosition)
{
    if (std::abs (position - newPosition) < 0.00001f)
        return;
    // Stored before the write, so that a notification arriving during it is compared with the new
    // position. In raster mode this is the unsnapped position, and such a notification moves the
    // knob on to its choice.
    position = newPosition;
    if (parameter != nullptr)
    {
        const float value = positionToValue (position);
        if (writeParameter)
        {
            parameter->getValue ()->setAsDouble ((double) value);
            sendChangeMessage ();
        }
    }
    else if (writeParameter)
    {
        sendChangeMessage ();
    }
    repaint ();
}

void ContinuousIncrementalSlider::addListener (SliderListener* listener)
{
    for (auto& known : listeners)
        if (known.get () == listener)
            return;
    listeners.add (listener);
}

// The track is inset by the knob's radius at both ends. With width 200 and radius 10, x = 55 gives
// 45 / 180 = 0.25, and x = 5 is clamped to 10 and gives 0.
float ContinuousIncrementalSlider::positionForX (int x) const
{
    const float r = knobRadius ();
    const float clamped = juce::jlimit (r, (float) getWidth () - r, (float) x);
    return (clamped - r) / ((float) getWidth () - 2.0f * r);
}

void ContinuousIncrementalSlider::mouseDown (const juce::MouseEvent& e)
{
    setPosition (true, positionForX (e.x));
    if (parameter != nullptr)
        if (auto* handle = parameter->getAutomationHandle ())
            handle->beginChangeGesture ();
}

void ContinuousIncrementalSlider::mouseDrag (const juce::MouseEvent& e)
{
    setPosition (true, positionForX (e.x));
}

void ContinuousIncrementalSlider::mouseUp (const juce::MouseEvent&)
{
    if (parameter != nullptr)
        if (auto* handle = parameter->getAutomationHandle ())
            handle->endChangeGesture ();

    // A listener may go away while another one runs: copy the list first.
    const auto toTell = listeners;
    // Runs after a plain click too, and without a parameter; a deleted listener reads as null.
    for (auto& listener : toTell)
        if (auto* alive = listener.get ())
            alive->sliderDragEnded (this);
}

// JUCE calls this after the second click's mouseUp, so the default replaces the positions those
// clicks set.
void ContinuousIncrementalSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (parameter != nullptr)
        setPosition (true, valueToPosition ((float) parameter->getDefaultValue ()->getAsDouble ()));
}

void ContinuousIncrementalSlider::parameterChanged (const Parameter::Ptr& changed)
{
    if (changed != nullptr)
        setPosition (false, valueToPosition ((float) changed->getValue ()->getAsDouble ()));
}

void ContinuousIncrementalSlider::paint (juce::Graphics& g)
{
    const float w = (float) getWidth ();
    const float h = (float) getHeight ();
    const float r = knobRadius ();
    const float cy = 0.5f * h;
    const float lineThickness = 0.05f * h;

    g.setColour (SonivoPalette::iconColour);
    if (centred)
        g.drawLine (0.5f * w, cy - 0.68f * r, 0.5f * w, cy + 0.68f * r, lineThickness);
    g.drawLine (r, cy, w - r, cy, lineThickness);
    // Uses the same inset as positionForX, which keeps the knob under the mouse.
    fillRingMarker (g, SonivoPalette::accentColour, false, true, {r + position * (w - 2.0f * r), cy}, r);
}
