#include "plugin/SonivoPluginProcessor.h"

#include "controllable/lib/AudioThreadScope.h"
#include "controllable/lib/HostCallScope.h"
#include "engine/samples/SonivoSampleManager.h"
#include "engine/settings/SonivoSettings.h"
#include "library/database/SonivoSampleLibrary.h"
#include "plugin/FormatBeatPosition.h"
#include "plugin/HostParameterTable.h"
#include "plugin/PluginMessageThreadLock.h"
#include "plugin/ResidentCode.h"
#include "plugin/XmlStateBlob.h"
#include "plugin/actions/LoadUserbankAction.h"
#include "plugin/actions/SaveUserbankAction.h"
#include "ui/browser/BrowserScreen.h"

#include <array>
#include <cmath>
#include <utility>

juce::AudioProcessor::BusesProperties SonivoPluginProcessor::makeBuses ()
{
    BusesProperties buses;
    for (int bus = 0; bus < numOutputBuses; ++bus)
        buses.addBus (false, juce::String (2 * bus + 1) + "-" + juce::String (2 * bus + 2),
                      juce::AudioChannelSet::stereo (), bus == 0);
    return buses;
}

SonivoPluginProcessor::SonivoPluginProcessor (std::unique_ptr<SonivoSampleLibrary> library)
    : AutomatedAudioProcessorParameterAudioProcessor (makeBuses ())
{
    // The player's views are made and deleted with the message thread held (see the lock).
    const auto messageThreadLock = lockPluginMessageThreadUnlessOnIt ();
    SonivoSettings::getInstance ();
    // The player starts with its first processor: userbank saves killed in an earlier run
    // left their work files in the userbank folder.
    if (liveProcessorCount == 0)
        SaveUserbankAction::removeLeftoversIn (SonivoSettings::getUserbankFolder ());
    ++liveProcessorCount;

    playerInstance = new SonivoPlayerInstance (std::move (library));

    connectViews ();

    auto& engine = getEngine ();
    auto* controllable = engine.getControllable ();
    HostParameterTable::registerHostParameters (*this, *controllable, engine.getLoops ().size (),
                                                SonivoEngine::keyNames);

    outputBpmValue.attach (controllable->findParameter ("master.outputBpm")->getValue ());
    masterBpmValue.attach (controllable->findParameter ("master.masterBpm")->getValue ());
    triggerPlayModeValue.attach (
        controllable->findParameter ("master.triggerPlayMode")->getValue ());
    triggerPlayModeAvailableValue.attach (
        controllable->findParameter ("master.triggerPlayModeAvailable")->getValue ());
    triggerSwitchValue.attach (controllable->findParameter ("triggerSwitch")->getValue ());
    editLoopIndexValue.attach (controllable->findParameter ("editLoopIndex")->getValue ());

    if (auto* sampleLibrary = playerInstance->sampleLibrary.get ())
        sampleLibrary->reloadSoundbankList ();
}

void SonivoPluginProcessor::connectViews ()
{
    auto* main = playerInstance->gui != nullptr ? playerInstance->gui->mainComponent : nullptr;
    if (main == nullptr)
        return;
    auto* root = getEngine ().getControllable ();
    connector = new SonivoComponentConnector (playerInstance.get ());
    connector->connectTree (root, main, {});
    if (main->wavelensScreen != nullptr)
        connector->connectTree (root, main->wavelensScreen.get (), {});
    // The filter bar's widgets named after filter options, seen from the library's options.
    auto* screen = dynamic_cast<BrowserScreen*> (main->browserScreen.get ());
    auto* library = playerInstance->sampleLibrary.get ();
    if (screen != nullptr && library != nullptr && library->getFilterOptions () != nullptr)
        connector->connectTree (library->getFilterOptions (), &screen->getFilterArea (), {});
}

SonivoPluginProcessor::~SonivoPluginProcessor ()
{
    const auto messageThreadLock = lockPluginMessageThreadUnlessOnIt ();
    // Teardown order: the connector's bindings, then the main view, then the instance.
    connector = nullptr;
    if (auto* gui = playerInstance->gui.get ())
    {
        delete gui->mainComponent;
        gui->mainComponent = nullptr;
    }
    playerInstance = nullptr;

    if (--liveProcessorCount == 0)
        SonivoSettings::deleteInstance ();

    triggerPlayModeAvailableValue.detach (nullptr);
    triggerPlayModeValue.detach (nullptr);
    masterBpmValue.detach (nullptr);
    outputBpmValue.detach (nullptr);
    triggerSwitchValue.detach (nullptr);
    editLoopIndexValue.detach (nullptr);
}

void SonivoPluginProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The audio thread would otherwise read each code path's pages from disk the first time
    // it takes it, minutes into playing.
    makeOwnCodeResident ();
    routeBusesToHostChannels ();
    getEngine ().getMasterChain ()->forgetHostBeat ();
    getEngine ().getAudioSource ()->prepareToPlay (maximumExpectedSamplesPerBlock, sampleRate);
}

void SonivoPluginProcessor::processorLayoutsChanged ()
{
    routeBusesToHostChannels ();
}

void SonivoPluginProcessor::routeBusesToHostChannels ()
{
    auto* mixer = getEngine ().getLoopMixer ();
    if (mixer == nullptr)
        return;
    std::array<int, SonivoLoopMixer::numBuses> firstChannels;
    for (int bus = 0; bus < SonivoLoopMixer::numBuses; ++bus)
    {
        const auto* b = getBus (false, bus);
        firstChannels[(size_t)bus] = b != nullptr && b->isEnabled () && b->getNumberOfChannels () >= 2
                                         ? getChannelIndexInProcessBlockBuffer (false, bus, 0)
                                         : -1;
    }
    mixer->setBusChannels (firstChannels);
}

void SonivoPluginProcessor::releaseResources ()
{
    getEngine ().getAudioSource ()->releaseResources ();
}

void SonivoPluginProcessor::reset ()
{
    // Hosts call this also from outside the audio callback (a VST3 host when processing
    // stops), where only the audio thread may switch a loop: leave requests for its next block.
    getEngine ().requestAllLoopsOff ();
}

void SonivoPluginProcessor::followTransport (bool hostIsPlaying)
{
    if (hostIsPlaying)
    {
        if (triggerPlayModeValue.get ())
            triggerPlayModeValue.set (false);
        if (triggerPlayModeAvailableValue.get ())
            triggerPlayModeAvailableValue.set (false);
        hostWasPlaying = true;
    }
    else if (!triggerPlayModeValue.get () && hostWasPlaying)
    {
        auto& engine = getEngine ();
        for (int i = 0; i < engine.getLoops ().size (); ++i)
            engine.setLoopTriggered (i, false, 1.0f);
        hostWasPlaying = false;
        triggerPlayModeAvailableValue.set (true);
    }
}

void SonivoPluginProcessor::followTempo (const juce::AudioPlayHead::PositionInfo& position)
{
    auto& engine = getEngine ();
    auto& master = *engine.getMasterChain ();
    // A host may report no tempo as 0 or garbage, which is ignored; any real tempo is stored
    // as the host gives it, also outside the range the user may set the master tempo to.
    const auto bpm = position.getBpm ();
    const double hostTempo = bpm.hasValue () ? *bpm : 0.0;
    const double output = outputBpmValue.get ();
    const bool changes = std::isfinite (hostTempo) && hostTempo > 0.0 &&
                         (std::isnan (output) || output != hostTempo);

    // Where the host tells its beat position the stretched mix stays on it, also through a
    // tempo change inside a host block, which only the next block's position tells.
    auto beat = FormatBeatPosition::current ();
    if (const auto ppq = position.getPpqPosition ())
        beat = *ppq;
    const bool hasBeat = position.getIsPlaying () && beat.has_value () && std::isfinite (*beat);
    if (!position.getIsPlaying ())
        master.forgetHostBeat ();
    engine.followHostBeat (hasBeat ? &*beat : nullptr, changes);
    if (!changes)
        return;

    outputBpmValue.set (hostTempo);
}

void SonivoPluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    // The notes below change parameters before the engine renders: their reports, too, must
    // not write to a stream on the host's audio thread.
    const tvnControllableLib::AudioThreadScope audioThread;

    if (auto* playHead = getPlayHead ())
    {
        if (const auto position = playHead->getPosition ())
        {
            followTransport (position->getIsPlaying ());
            followTempo (*position);
        }
    }

    auto& engine = getEngine ();
    auto* output = engine.getAudioSource ();
    const int frames = buffer.getNumSamples ();
    // The render cursor: frames before it are rendered. The part of the block before a note
    // is rendered before the note is applied, so that each note takes effect at its own frame.
    int rendered = 0;
    int highestSelected = -1;
    for (const auto event : midi)
    {
        if (event.numBytes < 3 || (event.data[0] & 0xE0) != 0x80)
            continue;
        const int at = juce::jlimit (rendered, frames, event.samplePosition);
        if (at > rendered)
        {
            output->getNextAudioBlock (
                juce::AudioSourceChannelInfo (&buffer, rendered, at - rendered));
            rendered = at;
        }
        const int loop = event.data[1] - firstNote;
        const int velocityByte = event.data[2];
        const bool on = (event.data[0] & 0xF0) == 0x90 && velocityByte > 0;
        engine.setLoopTriggered (loop, on, (float)velocityByte / 127.0f);
        if (on && loop > highestSelected)
            highestSelected = loop;
    }

    if (highestSelected >= 0 && triggerSwitchValue.get ())
        editLoopIndexValue.set (juce::jmin (highestSelected, engine.getLoops ().size () - 1));

    // A block without notes is rendered in one piece, as it always was.
    if (rendered < frames || rendered == 0)
        output->getNextAudioBlock (
            juce::AudioSourceChannelInfo (&buffer, rendered, frames - rendered));
}

tvnControllableToolbox::XmlStateSerializer::Ptr SonivoPluginProcessor::createStateSerializer ()
{
    tvnControllableToolbox::XmlStateSerializer::Ptr serializer (
        new tvnControllableToolbox::XmlStateSerializer ());
    serializer->addControllable (getEngine ().getControllable (), "engine");
    return serializer;
}

void SonivoPluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Hosts ask for the state during playback, some from their audio thread or a worker: off
    // the message thread, what the save reaches (the reports of forwarded values it reads, the
    // disk-cache jobs) takes the ways without locks.
    const tvnControllableLib::HostCallScope hostCall;
    if (auto* samples = getEngine ().getSampleManager ())
        samples->saveAllToDiskCache ();
    auto serializer = createStateSerializer ();
    copyXmlToBinary (serializer->getXml (), destData);
}

void SonivoPluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Only a player state is taken: anything else (another plug-in's blob, a cut or empty one)
    // leaves every parameter as it is.
    const auto xml = tvnControllableToolbox::readXmlStateBlob (data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName ("state"))
        return;
    leaveOutUnrestoredEntries (*xml);
    loadSavedEngineState (getEngine (), *xml);

    // The mixer keeps its own solo and mute bits; bring them in line with the restored loops.
    if (auto* mixer = getEngine ().getLoopMixer ())
        mixer->adoptAllLoopFlags ();
    syncHostParameters ();
}

juce::AudioProcessorEditor* SonivoPluginProcessor::createEditor ()
{
    const auto factory = editorFactory.load ();
    return factory != nullptr ? factory (*this) : nullptr;
}

bool SonivoPluginProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // Disabled buses are part of the default layout (fifteen of them) and of every layout a
    // host restores, so they are accepted; an enabled bus must be stereo.
    for (const auto& set : layout.outputBuses)
        if (!set.isDisabled () && set != juce::AudioChannelSet::stereo ())
            return false;
    return true;
}

bool SonivoPluginProcessor::canApplyBusCountChange (bool isInput, bool isAddingBuses,
                                                    BusProperties& outProperties)
{
    if (isAddingBuses && !isInput)
    {
        const int bus = getBusCount (false);
        outProperties.busName = juce::String (2 * bus + 1) + "-" + juce::String (2 * bus + 2);
        outProperties.defaultLayout = juce::AudioChannelSet::stereo ();
        outProperties.isActivatedByDefault = false;
    }
    return true;
}
