/*
 * Guards a parameter's value list with a lock supplied from outside. install swaps such a list in
 * for the parameter's present one; from then on the changing methods below take a Hold before
 * passing the call to the base class, so code reading under the same lock sees the list before or
 * after a change. Only the lock's address is kept, so the lock must outlive the list.
 */
#include "engine/looptime/LockedValueList.h"

#include "controllable/api/ValueRole.h"

LockedValueList::LockedValueList (Parameter* owner, int role, const juce::CriticalSection& l)
    : ParameterValueListImpl (owner, role), lock (&l)
{
}

LockedValueList* LockedValueList::install (Parameter& parameter, const juce::CriticalSection& l)
{
    auto* old = parameter.getValueList ();
    juce::ReferenceCountedObjectPtr<LockedValueList> locked (
        new LockedValueList (&parameter, tvnControllableAPI::ValueRole::valueList, l));
    // Calls the base add directly, without a Hold, since no other code can reach the new list yet.
    // A parameter without a list gets an empty one.
    if (old != nullptr)
        for (auto* item : old->getItems ())
            locked->ParameterValueListImpl::add (*item);
    // The switch comes after the copying, so whoever asks the parameter for its list never finds a
    // partly filled one.
    parameter.setValueList (old, locked.get ());
    return locked.get ();
}

int LockedValueList::setItem (int index, ParameterValue& value)
{
    const Hold hold (*this);
    return ParameterValueListImpl::setItem (index, value);
}

tvnControllableAPI::ParameterValue* LockedValueList::addNew ()
{
    const Hold hold (*this);
    return ParameterValueListImpl::addNew ();
}

tvnControllableAPI::ParameterValue* LockedValueList::add (ParameterValue& value)
{
    const Hold hold (*this);
    return ParameterValueListImpl::add (value);
}

// The item takes its value before the lock is let go: a reader never meets it holding the
// default instead.
int LockedValueList::addDouble (double value)
{
    const Hold hold (*this);
    return ParameterValueListImpl::addDouble (value);
}

int LockedValueList::addString (const juce::String& value)
{
    const Hold hold (*this);
    return ParameterValueListImpl::addString (value);
}

int LockedValueList::addInt (int value)
{
    const Hold hold (*this);
    return ParameterValueListImpl::addInt (value);
}

int LockedValueList::addBool (bool value)
{
    const Hold hold (*this);
    return ParameterValueListImpl::addBool (value);
}

int LockedValueList::remove (int index)
{
    const Hold hold (*this);
    return ParameterValueListImpl::remove (index);
}

int LockedValueList::removeValue (ParameterValue* value)
{
    const Hold hold (*this);
    return ParameterValueListImpl::removeValue (value);
}

void LockedValueList::clear ()
{
    const Hold hold (*this);
    ParameterValueListImpl::clear ();
}

int LockedValueList::assignFrom (tvnControllableAPI::ParameterValueList& other)
{
    const Hold hold (*this);
    // One Hold spans the whole replacement, so the list is not seen between its old and new
    // contents by a reader using the lock.
    return ParameterValueListImpl::assignFrom (other);
}
