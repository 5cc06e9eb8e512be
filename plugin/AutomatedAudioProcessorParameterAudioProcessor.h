#pragma once

#include "controllable/api/AutomationHandle.h"
#include "controllable/api/AutomationNormalizer.h"
#include "controllable/api/Parameter.h"
#include "controllable/toolbox/XmlStateSerializer.h"
#include "plugin/CommandLineStateSerializer.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tvnControllableToolbox
{
/** A framework audio processor whose host-automatable parameters are parameters of the
    parameter framework, with a default state (the XML of the controllables registered on its
    XML serializer) and programs whose states are command-line texts.

    Host parameters are registered in order through addHostParameter; the index in that order
    is the host parameter's index. The processor keeps each one's automation handle and lets
    the parameter release it when the processor goes away (the framework deletes the host-side
    parameter objects after that).

    Lifecycle: every constructed processor starts, and every destroyed one stops, the parameter
    types' change delivery to the message thread (the types count the requests).
    Threads: construction and destruction on any thread (off the message thread they hold it
    while they start or stop the delivery); host-parameter registration, programs and state on
    the message thread (the wrapper's); setCurrentProgram suspends the audio callback while it
    applies a program's text.
*/
class AutomatedAudioProcessorParameterAudioProcessor : public juce::AudioProcessor
{
public:
    using Parameter = tvnControllableAPI::Parameter;
    using AutomationHandle = tvnControllableAPI::AutomationHandle;

    explicit AutomatedAudioProcessorParameterAudioProcessor (const BusesProperties& buses);
    ~AutomatedAudioProcessorParameterAudioProcessor () override;

    bool acceptsMidi () const override { return false; }
    bool producesMidi () const override { return false; }

    int getNumPrograms () override;
    int getCurrentProgram () override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Makes the parameter host-automatable under the next host index. An empty host name
        takes the parameter's name and is written back into hostName. Returns the handle. */
    virtual AutomationHandle*
    addHostParameter (Parameter* parameter, juce::String& hostName,
                      tvnControllableAPI::AutomationNormalizer* normaliser);

    int getNumHostParameters () const noexcept { return hostParameters.size (); }
    AutomationHandle* getHostParameterHandle (int index) const noexcept
    {
        return hostParameters[index].get ();
    }

    /** The default state's serializer: register controllables here for getStateInformation. */
    XmlStateSerializer& getXmlStateSerializer () noexcept { return *xmlSerializer; }

    /** The serializer that reads program texts: register controllables here for programs. */
    CommandLineStateSerializer& getCommandLineStateSerializer () noexcept
    {
        return *commandLineSerializer;
    }

    /** Program name to state text; keys compared ignoring case. */
    juce::StringPairArray& getProgramTable () noexcept { return programs; }

    /** Makes every host parameter read its framework parameter's current value (after values
        were set directly, as by a state restore), without writing anything back. */
    void syncHostParameters ();

    /** Logs a warning for every host parameter whose handle refused host values (NaN or
        infinite) since the last call, with their number. The handles only count them, on
        whatever thread the host automates from; a timer calls this once a second on the
        message thread. */
    void logRefusedHostValues ();

protected:
    /** Lets every registered parameter release its handle and empties the list. */
    void releaseHostParameters ();

private:
    /** The XML serializer with a count of its registrations. */
    class DefaultStateSerializer : public XmlStateSerializer
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<DefaultStateSerializer>;
        int getNumControllables () const noexcept { return controllables.size (); }
    };

    class RefusalLogTimer;

    juce::ReferenceCountedArray<AutomationHandle> hostParameters;
    std::unique_ptr<juce::Timer> refusalLogTimer;
    DefaultStateSerializer::Ptr xmlSerializer;
    CommandLineStateSerializer::Ptr commandLineSerializer;
    juce::StringPairArray programs{true};
    int currentProgram = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomatedAudioProcessorParameterAudioProcessor)
};
} // namespace tvnControllableToolbox
