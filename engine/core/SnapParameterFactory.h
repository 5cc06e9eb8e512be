#pragma once

#include "controllable/api/ParameterChangeListener.h"
#include "controllable/api/ParameterDef.h"
#include "engine/looptime/LoopTimeHost.h"

/** Makes the snap pairs of the engine, a snap-mode parameter (number of grid divisions, int)
    and a snap-times parameter (float) whose value list holds the grid {0, 1/N, ..., 1}, and
    keeps each times list in step with its mode.

    The mode offers 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48 and 64 divisions, plus 1024 ("Off")
    for the loop range's "loopSnapMode"; it starts at 16. A mode below 1 (as a restored state
    may hold) leaves the grid as it was.

    Lifecycle: one per engine, created before anything that makes snap pairs and destroyed
    after them; it holds every pair it made and is a direct listener of every mode until its
    destruction.
    Threads: createSnapParameters on the message thread; the grid follows a mode change on the
    thread that made it.
*/
class SnapParameterFactory : public SnapPairFactory, public tvnControllableAPI::ParameterChangeListener
{
public:
    using Parameter = tvnControllableAPI::Parameter;

    SnapParameterFactory () = default;
    ~SnapParameterFactory () override;

    /** Creates a pair: timesOut gets the float snap-times parameter, modeOut the int snap-mode
        parameter (value 16, grid filled). Neither is added to a controllable. */
    void createSnapParameters (
        const juce::String& timesName, const juce::String& modeName,
        juce::ReferenceCountedObjectPtr<tvnControllableAPI::ParameterDef>& timesOut,
        juce::ReferenceCountedObjectPtr<tvnControllableAPI::ParameterDef>& modeOut) override;

    void parameterChanged (const juce::ReferenceCountedObjectPtr<Parameter>& parameter) override;

    int getNumPairs () const noexcept { return modes.size (); }

private:
    void updateTimes (int pairIndex);

    juce::ReferenceCountedArray<tvnControllableAPI::ParameterDef> modes;
    juce::ReferenceCountedArray<tvnControllableAPI::ParameterDef> times;

    JUCE_DECLARE_NON_COPYABLE (SnapParameterFactory)
};
