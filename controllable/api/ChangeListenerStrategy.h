#pragma once

#include <juce_core/juce_core.h>

namespace tvnControllableAPI
{
/** Decides what a change of one of a parameter's values does: report it at once, or remember
    it and report it later (for example once at the end of a batch of edits).

    Lifecycle: reference counted; installed in a parameter, which calls onChange whenever one
    of its values changes.
    Threads: onChange runs on the thread that changed the value.
*/
class ChangeListenerStrategy : public virtual juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ChangeListenerStrategy>;

    ~ChangeListenerStrategy() override;

    virtual void onChange() = 0;
};
} // namespace tvnControllableAPI
