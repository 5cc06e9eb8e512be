#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The GUI object of a player instance: the slot for the instance's main component, which
    lives with the instance rather than with an editor window. The slot stays empty until the
    player's views are built over the engine; the object never deletes what the slot holds
    (the processor does, before it releases the instance).

    Lifecycle: reference counted, held by the player instance.
    Threads: message thread only.
*/
class SonivoPlayerGUI : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SonivoPlayerGUI>;

    juce::Component* mainComponent = nullptr;
};
