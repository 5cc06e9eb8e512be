// Reads and writes the player's state that the Standalone program keeps in its settings
// file: the "filterState" value, the framework's base64 form of its binary XML.
//
//   standalone_state get <settings file>             prints the state's XML on one line
//   standalone_state set <settings file> <XML file>  replaces the state with the file's XML

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

namespace
{
juce::XmlElement* findFilterState (juce::XmlElement& settings)
{
    for (auto* value : settings.getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == "filterState")
            return value;
    return nullptr;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::String command = argc > 1 ? argv[1] : "";
    if (! ((command == "get" && argc == 3) || (command == "set" && argc == 4)))
    {
        std::cerr << "usage: standalone_state get <settings> | set <settings> <xml file>\n";
        return 2;
    }
    const juce::File settingsFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    auto settings = juce::XmlDocument::parse (settingsFile);
    auto* filterState = settings != nullptr ? findFilterState (*settings) : nullptr;
    if (filterState == nullptr)
    {
        std::cerr << "no saved state in " << settingsFile.getFullPathName() << "\n";
        return 1;
    }

    if (command == "get")
    {
        juce::MemoryBlock blob;
        std::unique_ptr<juce::XmlElement> state;
        if (blob.fromBase64Encoding (filterState->getStringAttribute ("val")))
            state = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        if (state == nullptr)
        {
            std::cerr << "the saved state is not binary XML\n";
            return 1;
        }
        std::cout << state->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) << "\n";
        return 0;
    }

    auto state = juce::XmlDocument::parse (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));
    if (state == nullptr)
    {
        std::cerr << "the new state is not XML\n";
        return 1;
    }
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*state, blob);
    filterState->setAttribute ("val", blob.toBase64Encoding());
    return settings->writeTo (settingsFile) ? 0 : 1;
}
