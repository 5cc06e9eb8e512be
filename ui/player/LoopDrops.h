#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class BaseLoopComponent;
class SonivoEngine;

/** What a drop of library samples, userbanks, userbank samples or loops onto a loop component
    does to the loops. Threads: message thread only. */
namespace LoopDrops
{
/** The slice count of a loop: its "loopSnapTimes" entries minus one; 0 for an index outside
    the engine's loops. */
int getSliceCount (SonivoEngine& engine, int loopIndex);

/** Carries out a drop on the target component and clears the drop highlights. */
void dropOnLoop (BaseLoopComponent& target, const juce::DragAndDropTarget::SourceDetails& details);
} // namespace LoopDrops
