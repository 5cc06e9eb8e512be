#include "ui/player/SoloMuteComponent.h"

#include "engine/core/SonivoEngine.h"
#include "engine/core/SonivoLoop.h"

SoloMuteComponent::SoloMuteComponent (int index, SonivoEngine& owningEngine)
    : loopIndex (index), engine (owningEngine)
{
    setOpaque (false);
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
