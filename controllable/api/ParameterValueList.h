#pragma once

#include "controllable/api/ParameterValue.h"

namespace tvnControllableAPI
{
/** An ordered list of values of one parameter: its value list (role 2) or its choices
    (role 6). Items are created by the parameter's type with the list's role.

    The list operations themselves report nothing; changes are reported by the items when
    their data change and by the parameter when a whole list is replaced.

    Lifecycle: reference counted, owned by its parameter (raw back pointer).
    Threads: no lock; lists are edited on the thread that defines or edits the parameter.
*/
class ParameterValueList : public virtual juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterValueList>;

    ~ParameterValueList() override;

    virtual Parameter* getParameter() const = 0;
    virtual int getRole() const = 0;
    virtual int size() const = 0;

    /** Item i, or none when i is outside the list. */
    virtual ParameterValue::Ptr getItem (int index) const = 0;

    /** Assigns value to item i; 1 when i is not less than the size. */
    virtual int setItem (int index, ParameterValue& value) = 0;

    /** Appends a new item holding the parameter's default value and returns it. */
    virtual ParameterValue* addNew() = 0;
    virtual ParameterValue* add (ParameterValue& value) = 0;
    virtual int addDouble (double value) = 0;
    virtual int addString (const juce::String& value) = 0;
    virtual int addInt (int value) = 0;
    virtual int addBool (bool value) = 0;

    /** Removes item i; 1 when i is not less than the size. */
    virtual int remove (int index) = 0;

    /** Removes the very object given; 1 when the list does not hold it. */
    virtual int removeValue (ParameterValue* value) = 0;
    virtual void clear() = 0;
    virtual const juce::ReferenceCountedArray<ParameterValue>& getItems() const = 0;

    /** Asks the owning parameter to put newList in this list's place. */
    virtual int replaceWith (ParameterValueList* newList) = 0;

    /** Makes this list a copy of other, reporting at most one change of the parameter. */
    virtual int assignFrom (ParameterValueList& other) = 0;
    virtual ValueConverter* getConverter() const = 0;
};
} // namespace tvnControllableAPI
