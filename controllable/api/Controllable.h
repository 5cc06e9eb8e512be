#pragma once

#include "controllable/api/Parameter.h"

namespace tvnControllableAPI
{
/** An owner (or lister) of an ordered set of parameters that can be found by name.

    Lifecycle: reference counted.
    Threads: lookups are not locked; the parameter set is built before the controllable is
    shared with other threads.
*/
class Controllable : public virtual juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Controllable>;

    ~Controllable() override;

    virtual juce::ReferenceCountedArray<Parameter>& getParameters() = 0;

    /** The first parameter whose name equals name exactly (case-sensitive), or null. */
    virtual Parameter* findParameter (const juce::String& name) = 0;

    /** A text listing the parameters with their current values, one per line. */
    virtual juce::String describe() = 0;
};
} // namespace tvnControllableAPI
