#include "controllable/toolbox/ControllableStateSerializer.h"

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace tvnControllableToolbox
{
using namespace tvnControllableAPI;

ControllableStateSerializer::~ControllableStateSerializer() = default;

juce::String ControllableStateSerializer::valueToText (const ParameterValue& value)
{
    if (value.isUnset())
        return {};
    auto* type = value.getParameter()->getType();
    if (type->isBool())
        return value.getAsBool() ? "true" : "false";
    if (type->isInt())
        return juce::String (value.getAsInt());
    if (type->isFloat())
    {
        // Built by hand so that the decimal point is "." whatever the C locale says.
        const double number = value.getAsDouble();
        if (! std::isfinite (number))
            return juce::String (number);
        char buffer[400];
        std::snprintf (buffer, sizeof (buffer), "%.10f", number);
        juce::String text (buffer);
        return text.replaceCharacter (',', '.');
    }
    return value.toString();
}

void ControllableStateSerializer::textToValue (ParameterValue& value, const juce::String& text)
{
    auto* type = value.getParameter()->getType();
    if (type->isBool())
        value.setAsBool (text == "true");
    else if (type->isInt())
    {
        // The leading decimal integer as atoi reads it, but saturated: atoi wraps (or is
        // undefined for) numbers outside the int range.
        const long long parsed = std::strtoll (text.toRawUTF8(), nullptr, 10);
        value.setAsInt ((int) juce::jlimit ((long long) INT_MIN, (long long) INT_MAX, parsed));
    }
    else if (type->isFloat())
        value.setAsDouble (text.getDoubleValue());
    else
        value.setFromString (text);
}

void ControllableStateSerializer::addControllable (Controllable* controllable, const juce::String& prefix)
{
    controllables.add (controllable);
    prefixes.add (prefix);
}

void ControllableStateSerializer::writeAll()
{
    beginWrite();
    for (int i = 0; i < controllables.size(); ++i)
    {
        auto* controllable = controllables.getObjectPointerUnchecked (i);
        const auto prefix = prefixes[i];
        writeControllable (controllable, prefix);
        for (auto* parameter : controllable->getParameters())
            if (! parameter->isTransient())
                writeParameter (parameter, prefix.isEmpty() ? parameter->getName()
                                                            : prefix + "." + parameter->getName());
    }
}

Parameter* ControllableStateSerializer::findParameterByPath (const juce::String& path)
{
    for (int i = 0; i < controllables.size(); ++i)
    {
        const auto& prefix = prefixes[i];
        Parameter* found = nullptr;
        if (prefix.isEmpty())
            found = findInRegistration (i, path);
        else if (path.startsWith (prefix))
            found = findInRegistration (i, path.substring (prefix.length() + 1));
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

Parameter* ControllableStateSerializer::findInRegistration (int index, const juce::String& name)
{
    if ((size_t) index < nameIndex.size() && nameIndex[(size_t) index] != nullptr)
        return (*nameIndex[(size_t) index])[name];
    return controllables.getObjectPointerUnchecked (index)->findParameter (name);
}

ControllableStateSerializer::ScopedNameIndex::ScopedNameIndex (ControllableStateSerializer& o)
    : owner (o)
{
    owner.nameIndex.clear();
    for (auto* controllable : owner.controllables)
    {
        const auto& parameters = controllable->getParameters();
        auto names = std::make_unique<juce::HashMap<juce::String, Parameter*>> (
            juce::jmax (101, parameters.size() * 2));
        for (auto* parameter : parameters)
            if (! names->contains (parameter->getName()))
                names->set (parameter->getName(), parameter);
        owner.nameIndex.push_back (std::move (names));
    }
}

ControllableStateSerializer::ScopedNameIndex::~ScopedNameIndex()
{
    owner.nameIndex.clear();
}
} // namespace tvnControllableToolbox
