/*
 * Expands the nine templates into concrete paths and host names for each loop, then registers with
 * the processor those whose path resolves to a parameter.
 */
#include "plugin/HostParameterTable.h"

#include "controllable/lib/ParameterNameIndex.h"

namespace HostParameterTable
{
juce::Array<Entry> makeEntries (int numLoops, const juce::StringArray& keyNames)
{
    juce::Array<Entry> entries;
    entries.ensureStorageAllocated (numLoops * (int)hostParameterTemplates.size ());
    // The loop runs outside and the templates inside, which gives the i × 9 + k order: loop 1 with
    // template 2 yields entry 11, "loop1.gain.xyMode".
    for (int loop = 0; loop < numLoops; ++loop)
        for (const auto& t : hostParameterTemplates)
            entries.add ({juce::String (t.path).replace ("$", juce::String (loop)),
                          juce::String (t.hostName).replace ("$", keyNames[loop])});
    return entries;
}

int registerHostParameters (
    tvnControllableToolbox::AutomatedAudioProcessorParameterAudioProcessor& processor,
    tvnControllableAPI::Controllable& controllable, int numLoops, const juce::StringArray& keyNames)
{
    // Hundreds of paths among thousands of parameters: look them up in one index.
    const tvnControllableLib::ParameterNameIndex index (controllable);
    // A skipped entry leaves no gap, so the entries registered after it come one place earlier.
    int registered = 0;
    for (auto entry : makeEntries (numLoops, keyNames))
        if (auto* parameter = index.find (entry.path))
            if (processor.addHostParameter (parameter, entry.hostName, nullptr) != nullptr)
                ++registered;
    return registered;
}
} // namespace HostParameterTable
