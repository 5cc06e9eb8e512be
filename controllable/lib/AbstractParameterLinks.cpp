// The operations of AbstractParameter that link a parameter to others: forwarding parameters
// that mirror it, and the automation handle with its host parameter.

#include "controllable/lib/AbstractParameter.h"

#include "controllable/lib/AudioParameter2CtrlParameterBridge.h"
#include "controllable/lib/AutomationNormalizers.h"
#include "controllable/lib/ForwardingParameterValues.h"

#include <limits>

namespace tvnControllableLib
{
using namespace tvnControllableAPI;

namespace
{
    template <class ForwardingValue>
    void forwardValues (Parameter& source, Parameter& forwarding)
    {
        using Getter = ParameterValue* (Parameter::*)() const;
        for (Getter get : { &Parameter::getValue, &Parameter::getMinimum, &Parameter::getMaximum, &Parameter::getDefaultValue })
        {
            const ParameterValue::Ptr old = (forwarding.*get)(); // kept alive while it replaces itself
            old->replaceWith (new ForwardingValue (&forwarding, (source.*get)()));
        }
    }

    /** How many integer positions an int host parameter needs: one per choice when there are
        choices, else one per integer between the bounds (at least two positions). */
    int hostIntSteps (Parameter& parameter)
    {
        const int choices = parameter.getChoices()->size();
        if (choices > 0)
            return juce::jmax (1, choices - 1);
        const auto span = (juce::int64) parameter.getMaximum()->getAsInt() - parameter.getMinimum()->getAsInt();
        return (int) juce::jlimit ((juce::int64) 1, (juce::int64) std::numeric_limits<int>::max(), span);
    }
}

Parameter* AbstractParameter::createForwardingParameter (const juce::String& name, ParameterType* type)
{
    if (type == nullptr)
        type = getType();

    // Held while the values are replaced (the replacements report), released without deleting.
    ParameterDef::Ptr forwarding (type->createParameter (name));
    if (type->isFloat())
        forwardValues<ForwardingFloatParameterValue> (*this, *forwarding);
    else if (type->isString())
        forwardValues<ForwardingStringParameterValue> (*this, *forwarding);
    else if (type->isInt())
        forwardValues<ForwardingIntParameterValue> (*this, *forwarding);
    else if (type->isBool())
        forwardValues<ForwardingBoolParameterValue> (*this, *forwarding);

    auto* result = forwarding.get();
    result->incReferenceCount();
    forwarding = nullptr;
    result->decReferenceCountWithoutDeleting();
    return result;
}

AutomationHandle* AbstractParameter::createAutomationHandle (juce::AudioProcessor* processor, const juce::String& hostId,
                                                             AutomationNormalizer* normaliser)
{
    auto* type = getType();
    if (normaliser == nullptr)
    {
        if (type->isBool())
            normaliser = new BoolAutomationNormalizer();
        else if (getChoices()->size() == 0)
            normaliser = new LinearAutomationNormalizer (0.0f);
        else
            normaliser = new ChoiceAutomationNormalizer (this);
    }

    juce::ReferenceCountedObjectPtr<BasicAutomationHandle2> handle (
        new BasicAutomationHandle2 (this, normaliser, hostId, processor));
    const juce::ParameterID id (hostId, 0);
    const auto hostName = handle->getHostName();
    std::unique_ptr<juce::AudioProcessorParameter> hostParameter;

    if (type->isFloat())
    {
        handle->attachToCurrentValue();
        const float normalisedDefault = handle->getNormalisedDefault();
        auto attributes = juce::AudioParameterFloatAttributes().withCategory (juce::AudioProcessorParameter::genericParameter);
        // Made with interval 0.01 so that its value text shows two decimals, then made continuous.
        auto bridge = std::make_unique<AudioParameter2CtrlParameterBridge<juce::AudioParameterFloat, float>> (
            handle.get(), id, hostName, juce::NormalisableRange<float> (0.0f, 1.0f, 0.01f, 1.0f), normalisedDefault, attributes);
        bridge->range = juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f);
        hostParameter = std::move (bridge);
    }
    else if (type->isInt())
    {
        handle->attachToCurrentValue();
        // The host's integer range has one position per step of the normaliser, so that its
        // normalised value is exactly the normaliser's value for every integer of the
        // parameter and comes back unchanged.
        const int steps = hostIntSteps (*this);
        const int defaultPosition = juce::jlimit (0, steps, juce::roundToInt (handle->getNormalisedDefault() * steps));
        auto attributes = juce::AudioParameterIntAttributes().withCategory (juce::AudioProcessorParameter::genericParameter);
        hostParameter = std::make_unique<AudioParameter2CtrlParameterBridge<juce::AudioParameterInt, int>> (
            handle.get(), id, hostName, 0, steps, defaultPosition, attributes);
    }
    else if (type->isBool())
    {
        handle->attachToCurrentValue();
        auto attributes = juce::AudioParameterBoolAttributes().withCategory (juce::AudioProcessorParameter::genericParameter);
        hostParameter = std::make_unique<AudioParameter2CtrlParameterBridge<juce::AudioParameterBool, bool>> (
            handle.get(), id, hostName, getDefaultValue()->getAsBool(), attributes);
    }

    if (hostParameter != nullptr && processor != nullptr)
        processor->addParameter (hostParameter.release());

    setAutomationHandle (handle.get());
    return handle.get();
}
} // namespace tvnControllableLib
