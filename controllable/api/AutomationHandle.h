#pragma once

#include <juce_core/juce_core.h>

namespace tvnControllableAPI
{
/** The host-automation side of a parameter: the link between a framework parameter and the
    host parameter that automates it.

    A parameter holds at most one handle; the operations that drive the host are declared by
    the host-parameter bridge.

    Lifecycle: reference counted, shared by the parameter and the host parameter.
*/
class AutomationHandle : public virtual juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AutomationHandle>;

    ~AutomationHandle() override;
};
} // namespace tvnControllableAPI
