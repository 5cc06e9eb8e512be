#pragma once

#include "controllable/api/Controllable.h"

namespace tvnControllableLib
{
/** Base of controllables that keep their own ordered parameter array: name lookup, the text
    listing and the ordered release of the parameters.

    Lifecycle: reference counted. Destruction releases the parameters from the last added to
    the first; when any of them still has listeners it does so while holding the message
    manager lock, so that message-thread listeners cannot run meanwhile (from another thread
    this waits until the message thread yields).
    Threads: lookups are not locked.
*/
class AbstractControllable : public tvnControllableAPI::Controllable
{
public:
    using Parameter = tvnControllableAPI::Parameter;

    ~AbstractControllable() override;

    /** Linear search for the first parameter whose name equals name exactly. */
    Parameter* findParameter (const juce::String& name) override;

    /** "controllable defines N parameters:" then one "name=value" line per parameter. */
    juce::String describe() override;

protected:
    juce::ReferenceCountedArray<Parameter> parameters;
};
} // namespace tvnControllableLib
