#pragma once

#include "controllable/lib/ForwardingChangeListener.h"

#include <memory>

namespace tvnControllableLib
{
/** A choices list (role 6) that shows the items of another parameter's list without copying
    them: size and items are always those of the shown list. Every change through this list is
    refused (-1, or null for addNew and add; clear does nothing). When the shown list's
    parameter reports, the owner's choice indexes are recomputed and the owner reports.

    Lifecycle: reference counted; owns its listener; holds neither the owner nor the shown
    list alive (the shown list must outlive it).
    Threads: no lock; reports reach it on the message thread.
*/
class ForwardingValueList : public tvnControllableAPI::ParameterValueList
{
public:
    using Parameter = tvnControllableAPI::Parameter;
    using ParameterValue = tvnControllableAPI::ParameterValue;

    ForwardingValueList (Parameter* owner, tvnControllableAPI::ParameterValueList* shownList);
    ~ForwardingValueList() override;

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

    /** Asks the owner to put newList in this list's place. */
    int replaceWith (tvnControllableAPI::ParameterValueList* newList) override;

    /** Assigns to the owner's value list (role 2), not to this list. */
    int assignFrom (tvnControllableAPI::ParameterValueList& other) override;
    tvnControllableAPI::ValueConverter* getConverter() const override;

private:
    Parameter* const owner;
    tvnControllableAPI::ParameterValueList* const sourceList;
    std::unique_ptr<ForwardingChangeListener> listener;
};
} // namespace tvnControllableLib
