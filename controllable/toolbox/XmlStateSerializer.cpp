/*
 * Saves the values of the added controllables as an XML tree and restores them from one. Saving
 * rebuilds the tree under the root: an element "c" for a controllable, "p" for its parameters and
 * "v" for the entries of a value list. Loading first obtains a complete new tree, swaps it in as
 * the root and then walks it, finding parameters by a path made of prefix and name. Saving and
 * loading share the root, so it must never be left null. The int results are 0 for success and 1
 * for failure.
 */
#include "controllable/toolbox/XmlStateSerializer.h"

#include "controllable/lib/ScopedChangePostponer.h"
#include "controllable/toolbox/BoundedXmlReader.h"

#include <limits>
#include <unordered_set>

namespace tvnControllableToolbox
{
using namespace tvnControllableAPI;

namespace
{
    // Lets restoreParameter tell a missing attribute from one that is present but empty.
    const juce::String absentMarker ("~ATTRIBUTE_NOT_FOUND~");
}

XmlStateSerializer::XmlStateSerializer()
    : ControllableStateSerializer ("XmlStateSerializer"),
      root (std::make_unique<juce::XmlElement> (rootTag))
{
}

XmlStateSerializer::~XmlStateSerializer()
{
    // currentElement points into the tree that root owns, so it is cleared before the tree goes.
    currentElement = nullptr;
    root.reset();
}

int XmlStateSerializer::saveToFile (const juce::File& file)
{
    const juce::ScopedLock sl (lock);
    writeTree();
    return root->writeTo (file) ? 0 : 1;
}

juce::String XmlStateSerializer::saveToString()
{
    const juce::ScopedLock sl (lock);
    writeTree();
    return root->toString();
}

juce::XmlElement XmlStateSerializer::getXml()
{
    const juce::ScopedLock sl (lock);
    writeTree();
    // Hands out a deep copy, so the caller can use it after the lock is released and the next save
    // rebuilds the tree.
    return juce::XmlElement (*root);
}

int XmlStateSerializer::loadFromFile (const juce::File& file)
{
    const juce::ScopedLock sl (lock);
    return restoreFrom (BoundedXmlReader::parseFile (file));
}

int XmlStateSerializer::loadFromString (const juce::String& text)
{
    const juce::ScopedLock sl (lock);
    return restoreFrom (BoundedXmlReader::parse (text, "The state"));
}

int XmlStateSerializer::loadFromBinary (const void* data, size_t numBytes)
{
    // The size is narrowed to int for fromUTF8 below, so a count that does not fit is refused
    // first.
    if (data == nullptr || numBytes > (size_t) std::numeric_limits<int>::max())
        return 1;
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data), (int) numBytes);
    const juce::ScopedLock sl (lock);
    return restoreFrom (BoundedXmlReader::parse (text, "The host's saved state"));
}

int XmlStateSerializer::restoreFrom (BoundedXmlReader::Result read)
{
    // A text that is refused or does not parse leaves the current tree in place, so that a
    // later save still has a root to write into.
    if (! read.wasOk())
    {
        logWarning (read.error);
        return 1;
    }
    // The pointer leads into the old tree, which the next line destroys.
    currentElement = nullptr;
    root = std::move (read.element);
    return restoreValues();
}

int XmlStateSerializer::restoreFromDocument (juce::XmlDocument& document)
{
    // Parse first: a document without an element leaves the current tree in place, so that
    // a later save still has a root to write into.
    auto element = document.getDocumentElement();
    if (element == nullptr)
        return 1;
    currentElement = nullptr;
    root = std::move (element);
    return restoreValues();
}

int XmlStateSerializer::loadFromXml (const juce::XmlElement& element)
{
    currentElement = nullptr;
    // Works on a copy, so the caller keeps its element and later saves do not alter it.
    root = std::make_unique<juce::XmlElement> (element);
    return restoreValues();
}

void XmlStateSerializer::beginWrite()
{
    currentElement = nullptr;
    pendingParameters.clear();
    // Removes the children but keeps the root element itself for the new tree.
    root->deleteAllChildElements();
}

void XmlStateSerializer::writeTree()
{
    writeAll();
    // Parameters are otherwise flushed when the next controllable begins. The last controllable
    // has no successor, so its parameters would be missing without this call.
    flushParameters();
}

void XmlStateSerializer::flushParameters()
{
    if (currentElement != nullptr)
        for (auto it = pendingParameters.rbegin(); it != pendingParameters.rend(); ++it)
            currentElement->prependChildElement (it->release());
    pendingParameters.clear();
}

void XmlStateSerializer::writeControllable (Controllable*, const juce::String& prefix)
{
    // Must come before currentElement changes, or the previous controllable's parameters would
    // land in the new element.
    flushParameters();
    currentElement = root->createNewChildElement ("c");
    if (prefix.isNotEmpty())
        currentElement->setAttribute ("prefix", prefix);
}

void XmlStateSerializer::writeParameter (Parameter* parameter, const juce::String&)
{
    // The element is owned by the pending list until flushParameters moves it into the tree.
    auto* element = pendingParameters.emplace_back (std::make_unique<juce::XmlElement> ("p")).get();
    element->setAttribute ("name", parameter->getName());
    for (auto* item : parameter->getValueList()->getItems())
        writeListValue (*element, *item);
    auto* value = parameter->getValue();
    // An unset value gets no attribute, and restoring such an element leaves the parameter's
    // current value alone.
    if (! value->isUnset())
        element->setAttribute ("value", valueToText (*value));
}

void XmlStateSerializer::writeListValue (juce::XmlElement& parent, const ParameterValue& value)
{
    parent.createNewChildElement ("v")->addTextElement (valueToText (value));
}

int XmlStateSerializer::restoreValues()
{
    // Declared first and so destroyed last, after the values are restored and the name index is
    // gone.
    tvnControllableLib::ScopedChangePostponer postponer;
    std::unordered_set<Parameter*> added;
    for (auto* controllable : controllables)
        for (auto* parameter : controllable->getParameters())
            if (added.insert (parameter).second) // a parameter reachable twice is held back once
                postponer.add (parameter);

    const ScopedNameIndex index (*this);

    for (auto* controllableElement : root->getChildIterator())
    {
        // The prefix "osc" and the name "pitch" give the path "osc.pitch"; without a prefix the
        // path is just "pitch".
        auto prefix = controllableElement->getStringAttribute ("prefix");
        if (prefix.isNotEmpty())
            prefix << ".";
        for (auto* parameterElement : controllableElement->getChildIterator())
        {
            // Text between the tags is a child too, but it carries no name to look up.
            if (parameterElement->isTextElement())
                continue;
            const auto path = prefix + parameterElement->getStringAttribute ("name");
            // A saved parameter that no longer exists is passed over, and the rest is still
            // restored.
            if (auto* parameter = findParameterByPath (path))
                restoreParameter (*parameter, path, *parameterElement);
        }
    }
    return 0;
}

void XmlStateSerializer::restoreParameter (Parameter& parameter, const juce::String& path,
                                           const juce::XmlElement& element)
{
    auto* list = parameter.getValueList();
    // The parameter decides whether a list is restored: if it holds no entries now, saved ones are
    // ignored.
    if (list->size() > 0)
    {
        juce::StringArray saved;
        for (auto* child : element.getChildIterator())
            saved.add (child->getAllSubText());
        juce::StringArray current;
        for (auto* item : list->getItems())
            current.add (valueToText (*item));
        // Both sides are compared as text, in order and number, so a list that already matches is
        // not written again.
        if (saved != current)
            restoreListTexts (parameter, path, saved);
    }

    const auto text = element.getStringAttribute ("value", absentMarker);
    if (text == absentMarker)
        return;
    auto* value = parameter.getValue();
    // An unset value is restored even if its text equals the saved one, since it would otherwise
    // stay unset.
    if (! value->isUnset() && valueToText (*value) == text)
        return;
    restoreValueText (parameter, path, text);
}

juce::XmlElement saveControllableToXml (Controllable* controllable)
{
    XmlStateSerializer::Ptr serializer (new XmlStateSerializer());
    // The empty prefix must match the one used in restoreControllableFromXml, because it is part
    // of the path by which parameters are found.
    serializer->addControllable (controllable, {});
    return serializer->getXml();
}

int restoreControllableFromXml (Controllable* controllable, const juce::XmlElement& state)
{
    XmlStateSerializer::Ptr serializer (new XmlStateSerializer());
    serializer->addControllable (controllable, {});
    // The result tells that the tree was processed, not that each saved parameter found its
    // counterpart.
    return serializer->loadFromXml (state);
}
} // namespace tvnControllableToolbox
