#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class BaseLoopComponent;
class SonivoEngine;
class SonivoMainComponent;

/** What a drop of library samples, a userbank, userbank samples or a loop onto a loop
    component does. A drop is first planned (planDrop: a pure function of the drop's inputs,
    giving the undo transaction's name and the loop actions in the order they are performed),
    then carried out on the player instance (dropOnLoop). Threads: message thread only. */
namespace LoopDrops
{
/** One loop action of a plan. */
struct PlannedAction
{
    enum Kind
    {
        none,
        loadSample,  // url into target; followUp adjusts it
        chromaticMap,
        sliceMap,
        samplerMap,
        loadUserbank, // url
        loadUsersample, // state into target
        copyLoop,     // source into target
        moveLoop      // source into target, source emptied
    };

    Kind kind = none;
    int target = -1;
    /** Reference loop of a map, source of a copy or move. */
    int source = -1;
    /** Semitones of a chromatic or sampler map, slice of a slice map. */
    int amount = 0;
    juce::String url;
    Kind followUp = none;
    int followUpAmount = 0;
    /** The "state" element of a userbank-sample load. */
    std::shared_ptr<juce::XmlElement> state;
};

/** Everything a drop needs to know, read from the view and the engine at the drop. */
struct DropInput
{
    juce::String description;
    /** The dragged loop when the drag came from a loop component, else -1. */
    int sourceLoop = -1;
    int targetLoop = 0;
    int numLoops = 72;
    int mappingMode = 0;
    /** Slices of the edited loop (0 without one). */
    int editedLoopSlices = 0;
    /** "loopSnapTimes" entries of the dragged loop. */
    int sourceSnapEntries = 0;
    juce::Array<int> selection;
    bool altDown = false;
    bool shiftDown = false;
    /** For userbank-sample drops: the userbank's stored state and the loop indices the
        samples have in it. */
    juce::String userbankState;
    juce::Array<int> userbankLoops;
};

struct DropPlan
{
    /** Empty: the drop changes nothing and no transaction is begun. */
    juce::String transactionName;
    std::vector<PlannedAction> actions;
    /** Browser drops clear the selection; copies and moves select the targets. */
    bool clearSelection = false;
    juce::Array<int> selectAfter;
    /** Mapping modes 1-3: before the loads, the loop editor's parameters of the edited loop
        and of resetEditorLoops (the mapped targets) go back to their defaults. */
    bool resetEditor = false;
    juce::Array<int> resetEditorLoops;
    bool resetMappingMode = false;
    /** A browser drop reports when a load hit the pitch-correction instance limit. */
    bool watchInstanceLimit = false;
};

/** The slice count of a loop: its "loopSnapTimes" entries minus one; 0 for an index outside
    the engine's loops. */
int getSliceCount (SonivoEngine& engine, int loopIndex);

/** "C1" .. "B6" for 0 .. 71; empty outside. */
juce::String getLoopName (int loopIndex);

/** The state to apply to target for the userbank loop source: the "engine" sections of the
    userbank's state with only that loop's parameters, renamed to the target. A missing or
    malformed state gives an empty "state". */
std::unique_ptr<juce::XmlElement> buildUsersampleState (const juce::XmlElement* userbankState,
                                                        int source, int target);

DropPlan planDrop (const DropInput& input);

/** Carries out a drop on the target component and clears the drop highlights. */
void dropOnLoop (BaseLoopComponent& target, const juce::DragAndDropTarget::SourceDetails& details);

/** Shows the warning that the pitch-correction instance limit was reached over the main
    view, closed by its "OK" button. */
void showInstanceLimitOverlay (SonivoMainComponent& main);
} // namespace LoopDrops
