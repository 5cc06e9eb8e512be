/*
 * Shows and flips one boolean of the edited loop. A press only writes the negated value; the new
 * colour appears once the parameter notifies this listener, which repaints. Without a parameter a
 * press does nothing and the inner disc is black.
 */
#include "ui/editor/TriggerSwitchButton.h"

#include "engine/core/SonivoEngine.h"
#include "plugin/SonivoPlayerInstance.h"
#include "ui/player/SonivoPalette.h"

TriggerSwitchButton::TriggerSwitchButton () = default;

TriggerSwitchButton::~TriggerSwitchButton ()
{
    if (loopingEnabled != nullptr)
        loopingEnabled->removeListener (this, false);
}

void TriggerSwitchButton::attachToLoop (tvnControllableToolbox::ControllableComponentConnector*,
                                        SonivoPlayerInstance* instance)
{
    // Leaving the old parameter first allows a second attachment without staying listed at a
    // parameter that is no longer held.
    if (loopingEnabled != nullptr)
        loopingEnabled->removeListener (this, false);
    // The instance and its engine must exist here; only the parameter itself may be missing.
    loopingEnabled = instance->engine->getControllable ()->findParameter ("editLoop.loopingEnabled");
    if (loopingEnabled != nullptr)
        loopingEnabled->addListener (this, false);
}

void TriggerSwitchButton::parameterChanged (const ParameterPtr&)
{
    repaint ();
}

void TriggerSwitchButton::mouseDown (const juce::MouseEvent&)
{
    // The edited loop only: the switch is not a multi-selection edit.
    if (loopingEnabled != nullptr)
        loopingEnabled->getValue ()->setAsBool (!loopingEnabled->getValue ()->getAsBool ());
}

bool TriggerSwitchButton::hitTest (int x, int y)
{
    juce::Path circle;
    circle.addEllipse (0.0f, 0.0f, (float)getWidth (), (float)getHeight ());
    return circle.contains ((float)x, (float)y);
}

void TriggerSwitchButton::paint (juce::Graphics& g)
{
    const float w = (float)getWidth (), h = (float)getHeight ();
    g.setColour (juce::Colours::white);
    g.fillEllipse (0.0f, 0.0f, w, h);
    const bool looping = loopingEnabled != nullptr && loopingEnabled->getValue ()->getAsBool ();
    g.setColour (looping ? SonivoPalette::accentColour : juce::Colours::black);
    // With a proportion of 0.15 and a width of 20, the inner disc starts at 3 and is 14 across.
    const float p = innerProportion;
    // Both sides from the width: the editor gives the button a square.
    g.fillEllipse (p * w, p * h, (1.0f - 2.0f * p) * w, (1.0f - 2.0f * p) * w);
}
