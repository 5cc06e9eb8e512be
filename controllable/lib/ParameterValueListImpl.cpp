/*
 * Keeps an ordered array of values for one parameter and edits it in place. Each value that enters
 * is a new object made by the owner's type, so adding copies the content and never shares the
 * caller's object. The typed add calls go through addNew first and then through the new item's own
 * setter, whose status they return.
 */
#include "controllable/lib/ParameterValueListImpl.h"

#include "controllable/api/Parameter.h"
#include "controllable/lib/ScopedChangePostponer.h"

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

ParameterValueListImpl::ParameterValueListImpl (Parameter* ownerToUse, int roleToUse)
    : role (roleToUse), owner (ownerToUse)
{
}

Parameter* ParameterValueListImpl::getParameter() const
{
    return owner;
}

int ParameterValueListImpl::getRole() const
{
    return role;
}

int ParameterValueListImpl::size() const
{
    return items.size();
}

ParameterValue::Ptr ParameterValueListImpl::getItem (int index) const
{
    // An index outside the array gives a null pointer, so callers must test the result.
    return items[index];
}

int ParameterValueListImpl::setItem (int index, ParameterValue& value)
{
    jassert (index >= 0);
    if (index >= items.size())
        return 1;
    // The item object stays in its place and only takes over the content, so pointers to it remain
    // valid.
    return items.getObjectPointerUnchecked (index)->assign (value);
}

ParameterValue* ParameterValueListImpl::createItem()
{
    return owner->getType()->createValue (owner, role);
}

ParameterValue* ParameterValueListImpl::addNew()
{
    ParameterValue::Ptr item (createItem());
    // The item starts as a copy of the default and is in the list before a typed add calls its
    // setter, so a failing status does not take it out again.
    item->assign (*owner->getDefaultValue());
    items.add (item);
    return item.get();
}

ParameterValue* ParameterValueListImpl::add (ParameterValue& value)
{
    ParameterValue::Ptr item (createItem());
    item->assign (value);
    items.add (item);
    return item.get();
}

int ParameterValueListImpl::addDouble (double value)
{
    return addNew()->setAsDouble (value);
}

int ParameterValueListImpl::addString (const juce::String& value)
{
    return addNew()->setFromString (value);
}

int ParameterValueListImpl::addInt (int value)
{
    return addNew()->setAsInt (value);
}

int ParameterValueListImpl::addBool (bool value)
{
    return addNew()->setAsBool (value);
}

int ParameterValueListImpl::remove (int index)
{
    // With three items, remove (3) returns 1, while remove (-1) changes nothing and returns 0.
    if (index >= items.size())
        return 1;
    if (index >= 0)
        items.remove (index);
    return 0;
}

int ParameterValueListImpl::removeValue (ParameterValue* value)
{
    // The search compares object identity: another object with equal content is not found.
    const int index = items.indexOf (value);
    if (index < 0)
        return 1;
    items.remove (index);
    return 0;
}

void ParameterValueListImpl::clear()
{
    items.clear();
}

const juce::ReferenceCountedArray<ParameterValue>& ParameterValueListImpl::getItems() const
{
    return items;
}

int ParameterValueListImpl::replaceWith (ParameterValueList* newList)
{
    // The owner may drop its reference to this list during the call, so no member may be used
    // after it.
    owner->setValueList (this, newList);
    return 0;
}

int ParameterValueListImpl::assignFrom (ParameterValueList& other)
{
    if (&other == this)
        return 0; // clearing first would lose every item

    ScopedChangePostponer postponer;
    postponer.add (owner);
    items.clear();
    for (auto* item : other.getItems())
        add (*item);
    return 0;
}

ValueConverter* ParameterValueListImpl::getConverter() const
{
    return owner->getConverter();
}
} // namespace tvnControllableLib
