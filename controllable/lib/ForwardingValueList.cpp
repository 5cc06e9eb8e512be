/*
 * Presents another parameter's choices as the owner's own: reads go straight to the shown list,
 * while edits of single items are turned down. Replacing or assigning whole lists is passed to the
 * owner, and a listener on the shown list's parameter keeps the owner's choice indexes current.
 */
#include "controllable/lib/ForwardingValueList.h"

#include "controllable/api/ValueRole.h"

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

// The listener is created with refreshing on, because an edited choice can change which index the
// owner's value matches.
ForwardingValueList::ForwardingValueList (Parameter* ownerToUse, ParameterValueList* shownList)
    : owner (ownerToUse),
      sourceList (shownList),
      listener (std::make_unique<ForwardingChangeListener> (shownList->getParameter(), ownerToUse, true))
{
}

ForwardingValueList::~ForwardingValueList()
{
    // Must come before the member is destroyed; deleting the listener afterwards is what
    // unregisters it.
    listener->disconnect();
}

Parameter* ForwardingValueList::getParameter() const { return owner; }
int ForwardingValueList::getRole() const { return ValueRole::choices; }
int ForwardingValueList::size() const { return sourceList->size(); }
ParameterValue::Ptr ForwardingValueList::getItem (int index) const { return sourceList->getItem (index); }
int ForwardingValueList::setItem (int, ParameterValue&) { return -1; }
ParameterValue* ForwardingValueList::addNew() { return nullptr; }
ParameterValue* ForwardingValueList::add (ParameterValue&) { return nullptr; }
int ForwardingValueList::addDouble (double) { return -1; }
int ForwardingValueList::addString (const juce::String&) { return -1; }
int ForwardingValueList::addInt (int) { return -1; }
int ForwardingValueList::addBool (bool) { return -1; }
int ForwardingValueList::remove (int) { return -1; }
int ForwardingValueList::removeValue (ParameterValue*) { return -1; }
void ForwardingValueList::clear() {}

const juce::ReferenceCountedArray<ParameterValue>& ForwardingValueList::getItems() const
{
    // This is the shown list's live array, not a snapshot, so it can change while a caller keeps
    // the reference.
    return sourceList->getItems();
}

int ForwardingValueList::replaceWith (ParameterValueList* newList)
{
    // Passes this so that the owner can tell which of its lists is to be replaced.
    owner->setValueList (this, newList);
    return 0;
}

int ForwardingValueList::assignFrom (ParameterValueList& other)
{
    owner->getValueList()->assignFrom (other);
    return 0;
}

ValueConverter* ForwardingValueList::getConverter() const
{
    return owner->getConverter();
}
} // namespace tvnControllableLib
