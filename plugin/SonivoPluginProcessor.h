#pragma once

#include "controllable/lib/ShortcutValues.h"
#include "controllable/toolbox/XmlStateSerializer.h"
#include "plugin/AutomatedAudioProcessorParameterAudioProcessor.h"
#include "plugin/SonivoPlayerInstance.h"
#include "ui/player/SonivoComponentConnector.h"

#include <atomic>
#include <memory>

/** The player's audio processor, as the host's plug-in wrapper drives it: 16 stereo output
    buses ("1-2" ... "31-32", only the first enabled by default), MIDI notes 36 to 107 as loop
    triggers, the host's transport and tempo followed (with real-time master stretching also
    its beat position, where the host tells it: from the wrapper's position, or as the format's
    entry read it, FormatBeatPosition), nine host parameters per loop and the engine's saved
    parameters as its state ("state" XML with the engine under "engine", stored in the
    framework's binary XML form).

    The processor itself is thin: the engine of its player instance renders, the instance
    owns the rest. The process-wide settings object lives from the first processor's
    construction to the last processor's destruction.

    Lifecycle: created by the plug-in factory and destroyed by the wrapper, on the message
    thread.
    A note takes effect at its own frame: processBlock renders the part of the block before
    each note, applies the note and goes on from there; a block without notes is one piece.

    Threads: processBlock on the audio thread, where it reads and writes the master
    parameters only through shortcut values resolved at construction and allocates nothing;
    the host's new values of its parameters come on its audio thread too, just before the
    block and outside it, and are handled as part of the audio thread (the automation handles
    open a HostCallScope); prepareToPlay, releaseResources, reset and the state calls from the
    wrapper outside the audio callback (reset may come while audio runs: it only leaves trigger
    requests; getStateInformation may come during playback from any thread, and off the
    message thread the reports and jobs it causes go the ways without locks). A state restore
    does not stop the audio: restored values reach it through the value storage.
*/
class SonivoPluginProcessor
    : public tvnControllableToolbox::AutomatedAudioProcessorParameterAudioProcessor
{
public:
    /** Builds the processor over the given library (null: a new library database). */
    explicit SonivoPluginProcessor (std::unique_ptr<SonivoSampleLibrary> library = {});
    ~SonivoPluginProcessor () override;

    static constexpr int numOutputBuses = 16;
    static constexpr int firstNote = 36;

    const juce::String getName () const override { return "Sonivo"; }
    double getTailLengthSeconds () const override { return 0.0; }
    bool acceptsMidi () const override { return true; }
    bool producesMidi () const override { return false; }
    /** Builds the editor for a processor. The editor lives in a library above this one, so
        the plug-in's creation function (and a test) installs it. */
    using EditorFactory = juce::AudioProcessorEditor* (*) (SonivoPluginProcessor&);
    static void setEditorFactory (EditorFactory factory) noexcept { editorFactory.store (factory); }

    bool hasEditor () const override { return editorFactory.load () != nullptr; }
    juce::AudioProcessorEditor* createEditor () override;

    int getNumPrograms () override { return 0; }
    int getCurrentProgram () override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources () override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlock;
    void reset () override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    /** Tells the loop mixer where the enabled buses' pairs lie in the blocks to come. */
    void processorLayoutsChanged () override;

    /** A new serializer over the engine's controllable, registered under "engine". */
    tvnControllableToolbox::XmlStateSerializer::Ptr createStateSerializer ();

    SonivoPlayerInstance& getPlayerInstance () const noexcept { return *playerInstance; }
    SonivoEngine& getEngine () const noexcept { return *playerInstance->engine; }
    /** The connector that bound the main view; null when there is no main view. */
    SonivoComponentConnector* getComponentConnector () const noexcept { return connector.get (); }

    /** The number of live processors in the process. */
    static int getLiveProcessorCount () noexcept { return liveProcessorCount.load (); }

protected:
    bool canApplyBusCountChange (bool isInput, bool isAddingBuses,
                                 BusProperties& outProperties) override;

private:
    /** Builds the connector and walks the main view and its Wavelens screen. */
    void connectViews ();

    static BusesProperties makeBuses ();
    void followTransport (bool hostIsPlaying);
    /** Routes each bus to its pair in the host's block (packed: only enabled buses have
        channels there), or to the first pair when the host has it switched off. */
    void routeBusesToHostChannels ();
    /** Follows the host's tempo and, with real-time master stretching, its beat position. */
    void followTempo (const juce::AudioPlayHead::PositionInfo& position);

    SonivoPlayerInstance::Ptr playerInstance;
    /** Binds the instance's views to its engine; released before the main view is deleted. */
    SonivoComponentConnector::Ptr connector;
    bool hostWasPlaying = false;

    tvnControllableLib::FloatShortcutValue outputBpmValue;
    tvnControllableLib::FloatShortcutValue masterBpmValue;
    tvnControllableLib::BoolShortcutValue triggerPlayModeValue;
    tvnControllableLib::BoolShortcutValue triggerPlayModeAvailableValue;
    // Resolved here rather than looked up by name in a block with note-ons.
    tvnControllableLib::BoolShortcutValue triggerSwitchValue;
    tvnControllableLib::IntShortcutValue editLoopIndexValue;

    inline static std::atomic<int> liveProcessorCount{0};
    inline static std::atomic<EditorFactory> editorFactory{nullptr};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SonivoPluginProcessor)
};
