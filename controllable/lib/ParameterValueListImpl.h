#pragma once

#include "controllable/api/ParameterValueList.h"

namespace tvnControllableLib
{
/** The value list and the choices of a ValueHoldingParameter: values of the parameter's type,
    created with the list's role, in insertion order.

    Lifecycle: reference counted, owned by its parameter (raw back pointer).
    Threads: no lock; edited on the thread that defines or edits the parameter.
*/
class ParameterValueListImpl : public tvnControllableAPI::ParameterValueList
{
public:
    using Parameter = tvnControllableAPI::Parameter;
    using ParameterValue = tvnControllableAPI::ParameterValue;

    ParameterValueListImpl (Parameter* owner, int role);

    Parameter* getParameter() const override;
    int getRole() const override;
    int size() const override;
    ParameterValue::Ptr getItem (int index) const override;
    int setItem (int index, ParameterValue& value) override;
    ParameterValue* addNew() override;
    ParameterValue* add (ParameterValue& value) override;
    int addDouble (double value) override;
    int addString (const juce::String& value) override;
    int addInt (int value) override;
    int addBool (bool value) override;
    int remove (int index) override;
    int removeValue (ParameterValue* value) override;
    void clear() override;
    const juce::ReferenceCountedArray<ParameterValue>& getItems() const override;
    int replaceWith (tvnControllableAPI::ParameterValueList* newList) override;

    /** Replaces the items by copies of other's under a change postponer, so that the
        parameter reports at most one change. Assigning a list to itself changes nothing. */
    int assignFrom (tvnControllableAPI::ParameterValueList& other) override;
    tvnControllableAPI::ValueConverter* getConverter() const override;

private:
    ParameterValue* createItem();

    const int role;
    Parameter* const owner;
    juce::ReferenceCountedArray<ParameterValue> items;
};
} // namespace tvnControllableLib
