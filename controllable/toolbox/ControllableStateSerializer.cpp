#include "controllable/toolbox/ControllableStateSerializer.h"

#include "controllable/lib/IntConversion.h"

#include <cmath>
#include <cstdio>

namespace tvnControllableToolbox
{
using namespace tvnControllableAPI;

namespace
{
    /** Whether the text starts, after blanks and a sign, with what the framework reads as a
        number: a digit, a point and a digit, or the words for an infinity or NaN (which the
        value then refuses as not finite). An empty or other text reads as 0 there. */
    bool startsWithNumber (const juce::String& text)
    {
        auto p = text.getCharPointer();
        p.incrementToEndOfWhitespace();
        if (*p == '-' || *p == '+')
            ++p;
        if (p.isDigit() || (*p == '.' && juce::CharacterFunctions::isDigit (p[1])))
            return true;
        const juce::String rest (p);
        return rest.startsWithIgnoreCase ("inf") || rest.startsWithIgnoreCase ("nan");
    }
} // namespace

ControllableStateSerializer::ControllableStateSerializer (const juce::String& logCategory)
    : logger (logCategory)
{
}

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

int ControllableStateSerializer::textToValue (ParameterValue& value, const juce::String& text)
{
    auto* type = value.getParameter()->getType();
    if (type->isBool())
        return value.setAsBool (text == "true");
    if (type->isInt())
        return value.setAsInt (tvnControllableLib::IntConversion::readLeading (text));
    if (type->isFloat())
    {
        // An empty or non-numeric text would read as 0 and land on the minimum (a gain of
        // 0.0001 instead of 1): it is refused like a text no converter can read.
        if (! startsWithNumber (text))
            return 1;
        return value.setAsDouble (text.getDoubleValue());
    }
    return value.setFromString (text);
}

void ControllableStateSerializer::restoreValueText (Parameter& parameter, const juce::String& path,
                                                    const juce::String& text)
{
    auto* value = parameter.getValue();
    if (textToValue (*value, text) != 0)
        logRefusal (path, text, valueToText (*value));
}

void ControllableStateSerializer::restoreListTexts (Parameter& parameter, const juce::String& path,
                                                    const juce::StringArray& texts)
{
    // The new items go after the old ones, which are removed only once every new one took
    // its text: a refused text leaves the old items exactly as they were.
    auto* list = parameter.getValueList();
    const int oldSize = list->size();
    for (const auto& text : texts)
    {
        if (list->addString (text) == 0)
            continue;
        while (list->size() > oldSize)
            list->remove (list->size() - 1);
        juce::StringArray kept;
        for (auto* item : list->getItems())
            kept.add (valueToText (*item));
        logRefusal (path, text, kept.joinIntoString (" "));
        return;
    }
    for (int i = 0; i < oldSize; ++i)
        list->remove (0);
}

void ControllableStateSerializer::logRefusal (const juce::String& path, const juce::String& text,
                                              const juce::String& kept) const
{
    logger.log (CategoryLogger::warn,
                path + ": refused the value \"" + text + "\", kept \"" + kept + "\"");
}

void ControllableStateSerializer::logWarning (const juce::String& text) const
{
    logger.log (CategoryLogger::warn, text);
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
