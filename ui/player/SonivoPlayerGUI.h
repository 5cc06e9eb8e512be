#pragma once

#include "ui/player/SonivoMainComponent.h"

#include <juce_core/juce_core.h>

/** The counted handle through which the player instance and its editors reach the one main
    component of the instance. It never deletes the main component: the processor's
    destructor does, through this handle.
    Threads: message thread only. */
class SonivoPlayerGUI : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SonivoPlayerGUI>;

    explicit SonivoPlayerGUI (SonivoMainComponent* main) : mainComponent (main) {}

    SonivoMainComponent* mainComponent;
};
