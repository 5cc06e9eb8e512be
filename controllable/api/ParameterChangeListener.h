#pragma once

#include <juce_core/juce_core.h>

namespace tvnControllableAPI
{
class Parameter;

/** Receives change reports of parameters.

    A listener is registered with a parameter either as a direct listener (called at once on
    the thread that made the change; must be thread-safe and quick) or as a message-thread
    listener (called only on the message thread, coalesced: it need not hear of every
    intermediate value).

    Lifecycle: parameters do not own or count their listeners; a listener must remove itself
    from every parameter before it is destroyed.
*/
class ParameterChangeListener
{
public:
    virtual ~ParameterChangeListener();

    virtual void parameterChanged (const juce::ReferenceCountedObjectPtr<Parameter>& parameter) = 0;
};
} // namespace tvnControllableAPI
