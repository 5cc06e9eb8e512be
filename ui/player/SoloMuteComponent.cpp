/*
 * Paints a loop's S and M letters while solo and mute are on, and flips them on a click. A click
 * goes to the engine's mixer and repaints nothing itself; the display follows when the loop's
 * parameters change and parameterChanged is called.
 */
#include "ui/player/SoloMuteComponent.h"

#include "engine/core/SonivoEngine.h"
#include "engine/core/SonivoLoop.h"
#include "ui/player/BaseLoopComponent.h"
#include "ui/player/PadComponent.h"
#include "ui/player/SonivoPalette.h"

SoloMuteComponent::SoloMuteComponent (int index, SonivoEngine& owningEngine)
    : loopIndex (index), engine (owningEngine)
{
    setOpaque (false);
    // Without a loop nothing is followed, and the destructor has no list to leave.
    if (auto* loop = engine.getLoop (loopIndex))
    {
        follow (loop->getControllable ()->findParameter ("soloed"), soloed);
        follow (loop->getControllable ()->findParameter ("muted"), muted);
    }
}

SoloMuteComponent::~SoloMuteComponent ()
{
    for (auto* p : listened)
        p->removeListener (this, false);
}

void SoloMuteComponent::follow (Parameter* parameter, tvnControllableLib::BoolShortcutValue& value)
{
    // Refusing duplicates keeps one removeListener for each addListener. The list holds plain
    // pointers, so the parameters must still exist when the destructor runs.
    if (parameter == nullptr || listened.contains (parameter))
        return;
    parameter->addListener (this, false);
    listened.add (parameter);
    value.attach (parameter->getValue ());
}

void SoloMuteComponent::parameterChanged (const juce::ReferenceCountedObjectPtr<Parameter>&)
{
    repaint ();
}

void SoloMuteComponent::resized ()
{
    // The halving is done in integers: at height 41, S gets rows 0 to 20 and M 20 to 40.
    const float w = (float)getWidth (), half = (float)(getHeight () / 2);
    createTextOutlinePath (soloPath, "S", juce::Justification::centred, {0.0f, 0.0f, w, half}, 0.0f, 0.5f);
    createTextOutlinePath (mutePath, "M", juce::Justification::centred, {0.0f, half, w, half}, 0.0f, 0.5f);
}

void SoloMuteComponent::paint (juce::Graphics& g)
{
    if (soloed.get ())
    {
        g.setColour (SonivoPalette::soloColour);
        g.fillPath (soloPath);
    }
    if (muted.get ())
    {
        g.setColour (SonivoPalette::muteColour);
        g.fillPath (mutePath);
    }
}

void SoloMuteComponent::mouseUp (const juce::MouseEvent& event)
{
    const auto at = event.getPosition ();
    // The outlines exist whatever the state, so a letter that is not drawn can still be clicked to
    // switch it on.
    if (isInsidePathHotArea (mutePath, at, 5.0f))
        toggleLoopMuted (engine, loopIndex);
    if (isInsidePathHotArea (soloPath, at, 5.0f))
        toggleLoopSoloed (engine, loopIndex);
}
