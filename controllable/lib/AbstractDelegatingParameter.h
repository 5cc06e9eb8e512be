#pragma once

#include "controllable/lib/AbstractParameter.h"

namespace tvnControllableLib
{
/** A parameter whose value objects, type, converter and modifier are those of a target
    parameter: writing a value object got from it changes the target. Its name, texts,
    transient flag, listener lists, strategy and automation handle are its own. Setting the
    converter, modifier, values or lists does nothing.

    Lifecycle: reference counted; the subclass keeps the target.
    Threads: registers with its target as a message-thread listener; reports start on the
    message thread.
*/
class AbstractDelegatingParameter : public AbstractParameter,
                                    public tvnControllableAPI::ParameterChangeListener
{
public:
    using ParameterType = tvnControllableAPI::ParameterType;
    using ParameterValue = tvnControllableAPI::ParameterValue;
    using ParameterValueList = tvnControllableAPI::ParameterValueList;
    using ValueConverter = tvnControllableAPI::ValueConverter;
    using ValueModifier = tvnControllableAPI::ValueModifier;

    explicit AbstractDelegatingParameter (const juce::String& name);
    ~AbstractDelegatingParameter() override;

    ParameterType* getType() const override;
    bool isTransient() const override;
    ValueConverter* getConverter() const override;
    ValueModifier* getModifier() const override;
    ParameterValue* getValue() const override;
    ParameterValueList* getValueList() const override;
    ParameterValue* getDefaultValue() const override;
    ParameterValue* getMinimum() const override;
    ParameterValue* getMaximum() const override;

    /** Its own choices when set (setOwnChoices), else the target's. */
    ParameterValueList* getChoices() const override;
    void setOwnChoices (ParameterValueList* choices);

    void replaceValue (ParameterValue* oldValue, ParameterValue* newValue) override;
    void setValueList (ParameterValueList* oldList, ParameterValueList* newList) override;
    void setConverter (ValueConverter* converter) override;
    void setModifier (ValueModifier* modifier) override;

    /** A plain copy of what the target holds. */
    Parameter* createCopy (const juce::String& name, ParameterType* type) override;

    /** The parameter that the delegated operations go to, or null. */
    virtual Parameter* getTarget() = 0;

protected:
    /** The parameter that reads go to: the target, or a stand-in where a subclass can be
        without target. Never null. */
    virtual Parameter* getReadTarget() const;

    ParameterValueList::Ptr ownChoices;
};
} // namespace tvnControllableLib
