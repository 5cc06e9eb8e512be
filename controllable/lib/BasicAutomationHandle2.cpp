#include "controllable/lib/BasicAutomationHandle2.h"

#include "controllable/lib/HostCallScope.h"
#include "controllable/lib/IntConversion.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

BasicAutomationHandle2::BasicAutomationHandle2 (Parameter* parameterToUse, AutomationNormalizer* normaliserToOwn,
                                                const juce::String& id, juce::AudioProcessor* processorToUse)
    : parameter (parameterToUse),
      normaliser (normaliserToOwn),
      hostId (id),
      hostName (id.isEmpty() ? parameterToUse->getName() : id),
      processor (processorToUse)
{
}

BasicAutomationHandle2::~BasicAutomationHandle2()
{
    processor = nullptr;
}

void BasicAutomationHandle2::attachToCurrentValue()
{
    auto* type = parameter->getType();
    if (type->isFloat())
        floatShortcut.detach (parameter->getValue());
    else if (type->isInt())
        intShortcut.detach (parameter->getValue());
    else if (type->isBool())
        boolShortcut.detach (parameter->getValue());
}

juce::AudioProcessorParameter* BasicAutomationHandle2::findHostParameter() const
{
    if (processor == nullptr)
        return nullptr;
    for (auto* candidate : processor->getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (candidate))
            if (withId->getParameterID() == hostId)
                return withId;
    return nullptr;
}

void BasicAutomationHandle2::beginChangeGesture()
{
    if (auto* host = findHostParameter())
        host->beginChangeGesture();
}

void BasicAutomationHandle2::endChangeGesture()
{
    if (auto* host = findHostParameter())
        host->endChangeGesture();
}

void BasicAutomationHandle2::sendToHost (float normalised)
{
    if (auto* host = findHostParameter())
        host->setValueNotifyingHost (normalised);
}

void BasicAutomationHandle2::setValueNotifyingHost (const double& value)
{
    if (parameter->getType()->isInt())
    {
        setIntValueNotifyingHost ((int) value);
        return;
    }
    sendToHost (normaliser->normalise (value, parameter->getMinimum()->getAsDouble(),
                                       parameter->getMaximum()->getAsDouble()));
}

void BasicAutomationHandle2::setIntValueNotifyingHost (const int& value)
{
    const double lo = parameter->getMinimum()->getAsInt();
    const double hi = parameter->getMaximum()->getAsInt();
    sendToHost (normaliser->normalise ((double) value, lo, hi));
}

void BasicAutomationHandle2::setBoolValueNotifyingHost (bool value)
{
    sendToHost (value ? 1.0f : 0.0f);
}

float BasicAutomationHandle2::getNormalisedValue()
{
    return normalise (*parameter->getValue());
}

float BasicAutomationHandle2::getNormalisedDefault()
{
    return normalise (*parameter->getDefaultValue());
}

float BasicAutomationHandle2::normalise (const ParameterValue& value)
{
    auto* type = parameter->getType();
    if (type->isFloat() || type->isInt())
        return normaliser->normalise (value.getAsDouble(), parameter->getMinimum()->getAsDouble(),
                                      parameter->getMaximum()->getAsDouble());
    if (type->isBool())
        return value.getAsBool() ? 1.0f : 0.0f;
    return 0.0f;
}

void BasicAutomationHandle2::setFromHost (const float& hostValue)
{
    applyHostValue (hostValue);
}

bool BasicAutomationHandle2::applyHostValue (float hostValue)
{
    // The host's audio thread comes here before it asks for the block, outside the block's
    // scope: the listeners of the change must not ask JUCE which thread this is.
    const HostCallScope hostCall;
    // A NaN would otherwise land on the centre of the range (the normalisers snap it there)
    // and an infinity past its end; the parameter keeps its value instead.
    if (! std::isfinite (hostValue))
    {
        refusedHostValues.fetch_add (1, std::memory_order_relaxed);
        return false;
    }
    auto* type = parameter->getType();
    if (type->isBool())
    {
        boolShortcut.set (hostValue > 0.5f);
        return true;
    }
    if (! type->isFloat() && ! type->isInt())
        return true; // text parameters ignore host values

    // The host's value for the default (a reset, an automation lane back at rest) is the
    // default's normalised value rounded to a float, which denormalises to a neighbour of
    // the default: a resampling ratio of 1.0000000065 sets a resampler to work where 1
    // passes the audio through. It stands for the default itself.
    const double x = type->isFloat() && hostValue == getNormalisedDefault()
                         ? parameter->getDefaultValue()->getAsDouble()
                         : normaliser->denormalise (hostValue, parameter->getMinimum()->getAsDouble(),
                                                    parameter->getMaximum()->getAsDouble());
    bool stored = true;
    if (type->isFloat())
    {
        stored = ! floatShortcut.isAttached() || floatShortcut.set (x);
    }
    else
    {
        int rounded = 0;
        stored = IntConversion::roundSaturated (x, rounded);
        if (stored)
            intShortcut.set (rounded);
    }
    if (! stored)
        refusedHostValues.fetch_add (1, std::memory_order_relaxed);
    return stored;
}

float BasicAutomationHandle2::getNormalisedKeptValue()
{
    // Through the shortcut value where there is one: this runs on the host's thread, often
    // the audio thread, right after a refusal.
    auto* type = parameter->getType();
    const auto lo = parameter->getMinimum()->getAsDouble();
    const auto hi = parameter->getMaximum()->getAsDouble();
    if (type->isFloat() && floatShortcut.isAttached())
        return normaliser->normalise (floatShortcut.get(), lo, hi);
    if (type->isInt() && intShortcut.isAttached())
        return normaliser->normalise ((double) intShortcut.get(), lo, hi);
    if (type->isBool() && boolShortcut.isAttached())
        return boolShortcut.get() ? 1.0f : 0.0f;
    return getNormalisedValue();
}

int BasicAutomationHandle2::takeRefusedHostValues()
{
    return refusedHostValues.exchange (0, std::memory_order_relaxed);
}

Parameter* BasicAutomationHandle2::getParameter()
{
    return parameter.get();
}

juce::String BasicAutomationHandle2::getHostName()
{
    return hostName;
}
} // namespace tvnControllableLib
