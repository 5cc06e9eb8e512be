#pragma once

#include "controllable/api/AutomationHandle.h"
#include "controllable/api/AutomationNormalizer.h"
#include "controllable/api/ChangeListenerStrategy.h"
#include "controllable/api/ParameterChangeListener.h"
#include "controllable/api/ParameterType.h"
#include "controllable/api/ParameterValue.h"
#include "controllable/api/ParameterValueList.h"
#include "controllable/api/ValueConverter.h"
#include "controllable/api/ValueModifier.h"

namespace juce
{
class AudioProcessor;
}

namespace tvnControllableAPI
{
/** A named, typed, listenable setting.

    A parameter owns its value objects (current, default, minimum, maximum, value list and
    choices), its converter and modifier, two listener lists (direct and message-thread) and a
    change-listener strategy, and optionally an automation handle.

    Lifecycle: reference counted; usually owned by a controllable. It must be held by a counted
    reference before listeners can be called for it (listener calls hold a temporary one).
    Threads: values may be written from any thread; listeners may be added and removed from any
    thread; names, texts, strategy, converter and modifier are set on the thread that edits.
*/
class Parameter : public virtual juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Parameter>;

    ~Parameter() override;

    virtual const juce::String& getName() const = 0;
    virtual const juce::String& getLabel() const = 0;
    virtual const juce::String& getDescription() const = 0;
    virtual ParameterType* getType() const = 0;

    /** A transient parameter is left out of saved state. */
    virtual bool isTransient() const = 0;

    virtual ValueConverter* getConverter() const = 0;
    virtual ValueModifier* getModifier() const = 0;
    virtual ParameterValue* getValue() const = 0;
    virtual ParameterValueList* getValueList() const = 0;
    virtual ParameterValue* getDefaultValue() const = 0;
    virtual ParameterValue* getMinimum() const = 0;
    virtual ParameterValue* getMaximum() const = 0;
    virtual ParameterValueList* getChoices() const = 0;

    /** Puts newValue in place of the first of current, minimum, maximum and default that is
        oldValue, then reports a change (also when nothing matched). */
    virtual void replaceValue (ParameterValue* oldValue, ParameterValue* newValue) = 0;

    /** Puts newList in place of the value list or the choices, then reports a change. */
    virtual void setValueList (ParameterValueList* oldList, ParameterValueList* newList) = 0;

    virtual void addListener (ParameterChangeListener* listener, bool direct) = 0;

    /** The flag must be the one used when adding. */
    virtual void removeListener (ParameterChangeListener* listener, bool direct) = 0;

    /** Reports a change: direct listeners at once (unless skipDirect), message-thread listeners
        later on the message thread. */
    virtual void notifyListeners (bool skipDirect) = 0;
    virtual bool hasListeners() const = 0;

    virtual ChangeListenerStrategy* getChangeListenerStrategy() const = 0;
    virtual void setChangeListenerStrategy (ChangeListenerStrategy* strategy) = 0;

    /** Makes this parameter host-automatable: creates its automation handle and a host
        parameter with id hostId (named hostId, or the parameter's name when hostId is empty),
        registers the host parameter with processor, and keeps the handle as this parameter's
        own (replacing any previous one). The normaliser is owned by the handle; when none is
        given one is chosen by type and choices. Text parameters get a handle but no host
        parameter. Returns the handle, or null where a parameter cannot have one of its own. */
    virtual AutomationHandle* createAutomationHandle (juce::AudioProcessor* processor,
                                                      const juce::String& hostId,
                                                      AutomationNormalizer* normaliser) = 0;
    virtual void releaseAutomationHandle() = 0;
    virtual AutomationHandle* getAutomationHandle() const = 0;

    /** A new parameter with this parameter's type and the given name that holds copies of its
        values, bounds, value list and choices; the type argument is not used. */
    virtual Parameter* createCopy (const juce::String& name, ParameterType* type) = 0;

    /** A new parameter of the given type (this one's when null) whose current value, minimum,
        maximum and default mirror this parameter's, converting between types. No reference
        is taken on the result. */
    virtual Parameter* createForwardingParameter (const juce::String& name, ParameterType* type) = 0;
};
} // namespace tvnControllableAPI
