/*
 * Implements the type-independent half of a value object: the unset flag, copying from another
 * value, and a choice index cached in one atomic 64-bit word. Writers store an index or mark it
 * for a search, and the next getChoiceIndex does the search. Changes are reported through the
 * owner's strategy.
 */
#include "controllable/lib/AbstractParameterValue.h"

#include "controllable/api/Parameter.h"
#include "controllable/api/ValueRole.h"

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

AbstractParameterValue::AbstractParameterValue (Parameter* ownerToUse, int roleToUse)
    : owner (ownerToUse), role (roleToUse)
{
}

bool AbstractParameterValue::isUnset() const
{
    return unset.load (std::memory_order_relaxed);
}

int AbstractParameterValue::getChoiceIndex() const
{
    // Acquire pairs with the release in replaceChoiceState, so a reader that sees the mark also
    // sees a value written before it. Writers must therefore store the value first and mark
    // afterwards.
    auto state = choiceState.load (std::memory_order_acquire);
    const auto bits = (std::uint32_t) state;
    if (bits != searchMark)
        return (int) bits;
    const int found = findChoiceIndex();
    // Kept only if nothing was stored meanwhile; otherwise this read still answers with what
    // it found, as a read made just before the newer store would have.
    choiceState.compare_exchange_strong (state, withIndex (state, found),
                                         std::memory_order_acq_rel, std::memory_order_relaxed);
    return found;
}

std::uint64_t AbstractParameterValue::withIndex (std::uint64_t state, int index) noexcept
{
    // The cast to 32 bits matters for -1: it becomes 0xffffffff in the low half, where a direct
    // widening would also overwrite the count.
    return (state & 0xffffffff00000000ull) | (std::uint32_t) index;
}

void AbstractParameterValue::replaceChoiceState (std::uint32_t indexBits) noexcept
{
    auto state = choiceState.load (std::memory_order_relaxed);
    std::uint64_t next;
    do
    {
        // The count rises even when the index stays the same: count 5 with index 2 becomes count 6
        // with index 3 when 3 is stored. A search begun at count 5 then fails its exchange.
        next = ((state & 0xffffffff00000000ull) + 0x100000000ull) | indexBits;
    } while (! choiceState.compare_exchange_weak (state, next, std::memory_order_release,
                                                  std::memory_order_relaxed));
}

void AbstractParameterValue::invalidateChoiceIndex() noexcept
{
    replaceChoiceState (searchMark);
}

void AbstractParameterValue::storeChoiceIndex (int index) noexcept
{
    replaceChoiceState ((std::uint32_t) index);
}

int AbstractParameterValue::clear()
{
    unset.store (true, std::memory_order_relaxed);
    reportChange();
    return 0;
}

int AbstractParameterValue::assign (ParameterValue& other)
{
    if (ownerHasChoices())
        storeChoiceIndex (other.getChoiceIndex());

    // An unset source leaves only the flag and the index copied; its typed value is not read.
    if (other.isUnset())
        return clear();

    // The owner's type picks the setter, so a text source assigned to a float parameter is read
    // with getAsDouble.
    auto* type = owner->getType();
    if (type->isFloat())
        return setAsDouble (other.getAsDouble());
    if (type->isString())
        return setFromString (other.toString());
    if (type->isInt())
        return setAsInt (other.getAsInt());
    if (type->isBool())
        return setAsBool (other.getAsBool());
    return 1;
}

int AbstractParameterValue::replaceWith (ParameterValue* newValue)
{
    // The owner may drop its reference to this object during the call, so the caller should hold
    // one.
    owner->replaceValue (this, newValue);
    return 0;
}

Parameter* AbstractParameterValue::getParameter() const
{
    return owner;
}

int AbstractParameterValue::getRole() const
{
    return role;
}

ValueConverter* AbstractParameterValue::getConverter() const
{
    return owner->getConverter();
}

ValueModifier* AbstractParameterValue::getModifier() const
{
    return owner->getModifier();
}

void AbstractParameterValue::reportChange()
{
    if (auto* strategy = owner->getChangeListenerStrategy())
        strategy->onChange();
}

bool AbstractParameterValue::isBound() const noexcept
{
    return role == ValueRole::minimum || role == ValueRole::maximum;
}

bool AbstractParameterValue::ownerHasChoices() const
{
    auto* choices = owner->getChoices();
    return choices != nullptr && choices->size() > 0;
}
} // namespace tvnControllableLib
