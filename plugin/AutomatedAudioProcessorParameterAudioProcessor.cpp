/*
 * Connects a host's automation, program and state calls to the parameter framework. Handles made
 * by addHostParameter are collected in one list, which the refusal log and the release at
 * destruction walk. Programs and saved state are loaded through two separate serializers; after
 * either load the host parameters are synced, because the serializers set the framework's values
 * directly. The constructor and destructor hold the message thread while they start and stop
 * timers and update delivery.
 */
#include "plugin/AutomatedAudioProcessorParameterAudioProcessor.h"

#include "controllable/lib/AudioParameter2CtrlParameterBridge.h"
#include "controllable/lib/HostCallScope.h"
#include "controllable/lib/ParameterTypeInstances.h"
#include "controllable/toolbox/CategoryLogger.h"
#include "plugin/PluginMessageThreadLock.h"
#include "plugin/XmlStateBlob.h"

namespace tvnControllableToolbox
{
namespace
{
constexpr int refusalLogPeriodMs = 1000;
} // namespace

// Calls logRefusedHostValues periodically on the message thread. It holds a plain reference to the
// processor, so it must be destroyed before the processor's members; the destructor resets it
// first.
class AutomatedAudioProcessorParameterAudioProcessor::RefusalLogTimer : public juce::Timer
{
public:
    explicit RefusalLogTimer (AutomatedAudioProcessorParameterAudioProcessor& p) : processor (p) {}
    ~RefusalLogTimer () override { stopTimer (); }
    void timerCallback () override { processor.logRefusedHostValues (); }

private:
    AutomatedAudioProcessorParameterAudioProcessor& processor;
};

AutomatedAudioProcessorParameterAudioProcessor::AutomatedAudioProcessorParameterAudioProcessor (
    const BusesProperties& buses)
    : juce::AudioProcessor (buses)
{
    // Assigned here rather than in the initialiser list: inlined there, GCC's bounds check
    // mixed the two serializers' reference counts up and warned about an access that is not
    // there.
    xmlSerializer = new DefaultStateSerializer ();
    commandLineSerializer = new CommandLineStateSerializer ();
    // The types' update timers run on the message thread; they start and stop only while it
    // is held, as a host may create and free the processor on a thread of its own.
    const auto messageThreadLock = lockPluginMessageThreadUnlessOnIt ();
    // The types are shared by the whole process, so each start here needs exactly one matching
    // stop in the destructor.
    for (auto* type : tvnControllableLib::processWideParameterTypes ())
        type->startAsyncUpdates ();
    refusalLogTimer = std::make_unique<RefusalLogTimer> (*this);
    refusalLogTimer->startTimer (refusalLogPeriodMs);
}

AutomatedAudioProcessorParameterAudioProcessor::~AutomatedAudioProcessorParameterAudioProcessor ()
{
    const auto messageThreadLock = lockPluginMessageThreadUnlessOnIt ();
    // The timer goes first because its callback walks hostParameters, which the next call empties.
    refusalLogTimer.reset ();
    // Must happen in this destructor's body: the juce::AudioProcessor base deletes the host-side
    // parameter objects afterwards, and by then no framework parameter may still use its handle.
    releaseHostParameters ();
    for (auto* type : tvnControllableLib::processWideParameterTypes ())
        type->stopAsyncUpdates ();
}

void AutomatedAudioProcessorParameterAudioProcessor::releaseHostParameters ()
{
    // The list's own reference keeps a handle alive while its parameter lets go of it; clear()
    // then drops that reference. A handle without a parameter has nothing to release.
    for (auto* handle : hostParameters)
        if (auto* parameter = handle->getParameter ())
            parameter->releaseAutomationHandle ();
    hostParameters.clear ();
}

int AutomatedAudioProcessorParameterAudioProcessor::getNumPrograms ()
{
    return programs.size ();
}

int AutomatedAudioProcessorParameterAudioProcessor::getCurrentProgram ()
{
    return currentProgram;
}

void AutomatedAudioProcessorParameterAudioProcessor::setCurrentProgram (int index)
{
    // Stored before any check, so a program without state text still becomes the current one and
    // getCurrentProgram reports it.
    currentProgram = index;
    // With three programs, indexes 0 to 2 pick a text, while -1 or 3 gives an empty one and
    // changes no parameter.
    const auto stateText = juce::isPositiveAndBelow (index, programs.size ())
                               ? programs.getAllValues ()[index]
                               : juce::String ();
    if (stateText.isEmpty () || commandLineSerializer->getNumControllables () == 0)
        return;
    // Loading can change several values one after another; the suspension keeps the audio callback
    // from processing a block with only some of them applied.
    suspendProcessing (true);
    commandLineSerializer->loadFromString (stateText);
    suspendProcessing (false);
    syncHostParameters ();
}

const juce::String AutomatedAudioProcessorParameterAudioProcessor::getProgramName (int index)
{
    return juce::isPositiveAndBelow (index, programs.size ()) ? programs.getAllKeys ()[index]
                                                              : juce::String ();
}

void AutomatedAudioProcessorParameterAudioProcessor::getStateInformation (
    juce::MemoryBlock& destData)
{
    // With nothing registered on the serializer, destData is left as the host passed it.
    if (xmlSerializer->getNumControllables () == 0)
        return;
    // Hosts may ask during playback from a thread of their own (see HostCallScope).
    const tvnControllableLib::HostCallScope hostCall;
    copyXmlToBinary (xmlSerializer->getXml (), destData);
}

void AutomatedAudioProcessorParameterAudioProcessor::setStateInformation (const void* data,
                                                                          int sizeInBytes)
{
    if (xmlSerializer->getNumControllables () == 0)
        return;
    // Data that yields no XML is ignored, and the current values stay.
    if (auto xml = readXmlStateBlob (data, sizeInBytes))
    {
        xmlSerializer->loadFromXml (*xml);
        syncHostParameters ();
    }
}

void AutomatedAudioProcessorParameterAudioProcessor::syncHostParameters ()
{
    // Only parameters that implement HostParameterSync are refreshed; others in the processor's
    // list are skipped.
    for (auto* parameter : getParameters ())
        if (auto* sync = dynamic_cast<HostParameterSync*> (parameter))
            sync->syncFromParameter ();
}

void AutomatedAudioProcessorParameterAudioProcessor::logRefusedHostValues ()
{
    static const CategoryLogger logger ("HostParameters");
    for (auto* handle : hostParameters)
    {
        // Taking the count also starts it anew, so one refusal is reported in one log line only.
        const int refused = handle->takeRefusedHostValues ();
        if (refused == 0)
            continue;
        auto* parameter = handle->getParameter ();
        const auto kept =
            parameter != nullptr ? parameter->getValue ()->toString () : juce::String ();
        // Three refusals on "Gain" with the value 0.5 log: Gain: refused 3 host values that were
        // not finite numbers, kept "0.5".
        const auto what =
            refused == 1 ? juce::String ("a host value that was not a finite number")
                         : juce::String (refused) + " host values that were not finite numbers";
        logger.log (CategoryLogger::warn,
                    handle->getHostName () + ": refused " + what + ", kept \"" + kept + "\"");
    }
}

tvnControllableAPI::AutomationHandle*
AutomatedAudioProcessorParameterAudioProcessor::addHostParameter (
    Parameter* parameter, juce::String& hostName,
    tvnControllableAPI::AutomationNormalizer* normaliser)
{
    // Filled in before the handle is created, so the handle and the caller both get the final
    // name.
    if (hostName.isEmpty ())
        hostName = parameter->getName ();
    auto* handle = parameter->createAutomationHandle (this, hostName, normaliser);
    // A null handle is not added, so it takes up no index and the loops over hostParameters need
    // no null check.
    if (handle != nullptr)
        hostParameters.add (handle);
    return handle;
}
} // namespace tvnControllableToolbox
