#pragma once

#include <juce_core/juce_core.h>

namespace tvnControllableAPI
{
class Parameter;
class ParameterDef;
class ParameterValue;
class ParameterValueList;
class ValueConverter;
class ValueModifier;

/** One of the value types of parameters (float, int, bool or string).

    A type creates parameters and their value objects, supplies the default converter, and
    owns the change FIFO and update timer through which changes made off the message thread
    reach message-thread listeners.

    Lifecycle: reference counted; the process-wide types live from static initialisation to
    process exit.
    Threads: creation calls may come from any thread; pushChangedParameter from any thread;
    deliverPendingChanges, startAsyncUpdates and stopAsyncUpdates on the message thread.
*/
class ParameterType : public virtual juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterType>;

    ~ParameterType() override;

    virtual bool isString() const = 0;
    virtual bool isFloat() const = 0;
    virtual bool isInt() const = 0;
    virtual bool isBool() const = 0;

    /** True when the value objects of this type's parameters may be replaced while in use,
        so that nobody may keep a pointer into a value's storage. */
    virtual bool isVolatile() const = 0;

    /** Creation functions return new objects with no reference taken. */
    virtual ParameterDef* createParameter (const juce::String& name) = 0;
    virtual ParameterValue* createValue (Parameter* owner, int role) = 0;
    virtual ParameterValueList* createValueList (Parameter* owner, int role) = 0;
    virtual ParameterValue* createInitialisedValue (Parameter* owner, int role) = 0;

    virtual ValueConverter* getDefaultConverter() = 0;
    virtual ValueModifier* getDefaultModifier() = 0;

    /** Queues a change of the parameter for the message thread; callable from any thread. */
    virtual void pushChangedParameter (Parameter* parameter) = 0;

    /** Cancels every queued entry of a parameter that is going away. */
    virtual void forgetChangedParameter (Parameter* parameter) = 0;

    /** Cancels everything queued. */
    virtual void resetChangeFifo() = 0;

    /** Counted start and stop of the update timer that drains the FIFO. */
    virtual void startAsyncUpdates() = 0;
    virtual void stopAsyncUpdates() = 0;

    /** Drains the FIFO on the message thread (called by the update timer). */
    virtual void deliverPendingChanges() = 0;
};
} // namespace tvnControllableAPI
