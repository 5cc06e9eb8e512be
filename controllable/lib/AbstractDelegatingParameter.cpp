/*
 * Answers getters by asking whichever parameter getReadTarget() returns at that moment, so nothing
 * is cached and a changed target shows on the next call. The setters are empty because that state
 * belongs to the target. Choices are the exception: a list kept here can take the place of the
 * target's.
 */
#include "controllable/lib/AbstractDelegatingParameter.h"

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

AbstractDelegatingParameter::AbstractDelegatingParameter (const juce::String& name) : AbstractParameter (name)
{
}

AbstractDelegatingParameter::~AbstractDelegatingParameter() = default;

Parameter* AbstractDelegatingParameter::getReadTarget() const
{
    // getTarget() is not const, hence the cast. Callers dereference the result unchecked, so a
    // subclass whose target can be null must override this method.
    return const_cast<AbstractDelegatingParameter*> (this)->getTarget();
}

ParameterType* AbstractDelegatingParameter::getType() const { return getReadTarget()->getType(); }
bool AbstractDelegatingParameter::isTransient() const { return getReadTarget()->isTransient(); }
ValueConverter* AbstractDelegatingParameter::getConverter() const { return getReadTarget()->getConverter(); }
ValueModifier* AbstractDelegatingParameter::getModifier() const { return getReadTarget()->getModifier(); }
ParameterValue* AbstractDelegatingParameter::getValue() const { return getReadTarget()->getValue(); }
ParameterValueList* AbstractDelegatingParameter::getValueList() const { return getReadTarget()->getValueList(); }
ParameterValue* AbstractDelegatingParameter::getDefaultValue() const { return getReadTarget()->getDefaultValue(); }
ParameterValue* AbstractDelegatingParameter::getMinimum() const { return getReadTarget()->getMinimum(); }
ParameterValue* AbstractDelegatingParameter::getMaximum() const { return getReadTarget()->getMaximum(); }

ParameterValueList* AbstractDelegatingParameter::getChoices() const
{
    // Own choices hide the target's list completely; the two are never merged. Passing null to
    // setOwnChoices brings the target's back.
    if (ownChoices != nullptr)
        return ownChoices.get();
    return getReadTarget()->getChoices();
}

void AbstractDelegatingParameter::setOwnChoices (ParameterValueList* choices)
{
    ownChoices = choices;
}

void AbstractDelegatingParameter::replaceValue (ParameterValue*, ParameterValue*) {}
void AbstractDelegatingParameter::setValueList (ParameterValueList*, ParameterValueList*) {}
void AbstractDelegatingParameter::setConverter (ValueConverter*) {}
void AbstractDelegatingParameter::setModifier (ValueModifier*) {}

Parameter* AbstractDelegatingParameter::createCopy (const juce::String& name, ParameterType* type)
{
    // The target makes the copy, so choices set through setOwnChoices do not reach it.
    return getReadTarget()->createCopy (name, type);
}
} // namespace tvnControllableLib
