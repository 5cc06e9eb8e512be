#pragma once

#include "controllable/api/Controllable.h"
#include "plugin/AutomatedAudioProcessorParameterAudioProcessor.h"

#include <array>

/** The player's host-automatable parameters: nine per loop, in loop order and within a loop
    in the order of hostParameterTemplates, so that host parameter i × 9 + k is entry k of
    loop i. In a path template "$" stands for the loop index, in a name template for the
    loop's key name ("C1" for loop 0). The master section has no host parameters.

    Plain functions over the message thread's data.
*/
namespace HostParameterTable
{
struct Template
{
    const char* path;
    const char* hostName;
};

inline constexpr std::array<Template, 9> hostParameterTemplates{{
    {"loop$.nextBeginLoop", "$ Begin"},
    {"loop$.nextLoopLength", "$ Length"},
    {"loop$.gain.xyMode", "$ Volume"},
    {"loop$.balance.xyMode", "$ Pan"},
    {"loop$.filterFrequency.xyMode", "$ Cutoff"},
    {"loop$.filterQ.xyMode", "$ Resonance"},
    {"loop$.globalReverse", "$ Reverse"},
    {"loop$.resamplingRatio.xyMode", "$ Resampling"},
    {"loop$.resamplingRatio.fine", "$ Finetuning"},
}};

struct Entry
{
    juce::String path;
    juce::String hostName;
};

/** The entries for numLoops loops, host index order; a loop without a key name gets the
    empty text in place of "$" in its names. */
juce::Array<Entry> makeEntries (int numLoops, const juce::StringArray& keyNames);

/** Registers every entry whose path the controllable has, in entry order, and returns how
    many it registered. With the engine's full set of loop parameters every path exists, so
    the host index of each is its entry index. */
int registerHostParameters (
    tvnControllableToolbox::AutomatedAudioProcessorParameterAudioProcessor& processor,
    tvnControllableAPI::Controllable& controllable, int numLoops,
    const juce::StringArray& keyNames);
} // namespace HostParameterTable
