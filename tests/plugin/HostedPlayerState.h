#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace sonivo::test
{
/** Edits the player's own state inside the state blob that a host gets from a hosted instance
    (juce::AudioPluginInstance::getStateInformation), and returns the blob to give back
    through setStateInformation; an empty block when the player's state is not found.

    The framework's hosts wrap the plug-in's blob: VST3 as base64 text in the "IComponent"
    element of a "VST3PluginState" XML (the plug-in wrapper appends data of its own after the
    player's blob), LV2 as the base64 text of the plug-in's "StateString" property in a Turtle
    document. The player's blob is the framework's binary XML ("VC2!", length, XML); edit
    receives its "state" element. */
inline juce::MemoryBlock editHostedPlayerState (const juce::MemoryBlock& hostBlob,
                                                const std::function<void (juce::XmlElement&)>& edit)
{
    // The player's blob with whatever the wrapper put after it, edited.
    auto editPlayerBlob = [&edit] (const juce::MemoryBlock& blob) -> juce::MemoryBlock
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData (), (int)blob.getSize ());
        if (xml == nullptr || !xml->hasTagName ("state") || blob.getSize () < 8)
            return {};
        const auto length = (size_t)juce::ByteOrder::littleEndianInt (
            static_cast<const char*> (blob.getData ()) + 4);
        edit (*xml);
        juce::MemoryBlock edited;
        juce::AudioProcessor::copyXmlToBinary (*xml, edited);
        if (blob.getSize () > 8 + length)
            edited.append (static_cast<const char*> (blob.getData ()) + 8 + length,
                           blob.getSize () - 8 - length);
        return edited;
    };

    if (auto outer =
            juce::AudioProcessor::getXmlFromBinary (hostBlob.getData (), (int)hostBlob.getSize ()))
    {
        auto* component = outer->getChildByName ("IComponent");
        juce::MemoryBlock blob;
        if (!outer->hasTagName ("VST3PluginState") || component == nullptr ||
            !blob.fromBase64Encoding (component->getAllSubText ()))
            return {};
        const auto edited = editPlayerBlob (blob);
        if (edited.isEmpty ())
            return {};
        component->deleteAllTextElements ();
        component->addTextElement (edited.toBase64Encoding ());
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*outer, result);
        return result;
    }

    const auto text = hostBlob.toString ();
    const int property = text.indexOf ("StateString>");
    const int open = property < 0 ? -1 : text.indexOfChar (property, '"');
    const int close = open < 0 ? -1 : text.indexOfChar (open + 1, '"');
    if (close < 0)
        return {};
    juce::MemoryBlock blob;
    if (!blob.fromBase64Encoding (text.substring (open + 1, close)))
        return {};
    const auto edited = editPlayerBlob (blob);
    if (edited.isEmpty ())
        return {};
    const auto result =
        text.substring (0, open + 1) + edited.toBase64Encoding () + text.substring (close);
    return juce::MemoryBlock (result.toRawUTF8 (), result.getNumBytesAsUTF8 ());
}

/** Sets (or adds) the saved value of an engine parameter path in a player "state" element. */
inline void setSavedEngineValue (juce::XmlElement& state, const juce::String& path,
                                 const juce::String& value)
{
    auto* engine = state.getChildByAttribute ("prefix", "engine");
    if (engine == nullptr)
    {
        engine = state.createNewChildElement ("c");
        engine->setAttribute ("prefix", "engine");
    }
    auto* p = engine->getChildByAttribute ("name", path);
    if (p == nullptr)
    {
        p = engine->createNewChildElement ("p");
        p->setAttribute ("name", path);
    }
    p->setAttribute ("value", value);
}

/** Sets (or adds) a saved engine parameter's value list in a player "state" element. */
inline void setSavedEngineList (juce::XmlElement& state, const juce::String& path,
                                const std::vector<double>& values)
{
    setSavedEngineValue (state, path, juce::String (values.front ()));
    auto* p = state.getChildByAttribute ("prefix", "engine")->getChildByAttribute ("name", path);
    p->deleteAllChildElements ();
    for (double v : values)
        p->createNewChildElement ("v")->addTextElement (juce::String (v));
}
} // namespace sonivo::test
