// Loads the built plug-in as a host does, through the framework's plug-in format manager, and
// checks what a host sees of it. The plug-in is a separate binary with its own copy of
// everything; nothing of it is linked here.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
struct LoadedPlugin
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;
};

/** Finds the built plug-in in the format's own way and creates an instance at 48 kHz. */
LoadedPlugin loadBuiltPlugin (juce::AudioPluginFormatManager& formats,
                              const juce::String& formatName)
{
    LoadedPlugin loaded;
    juce::AudioPluginFormat* format = nullptr;
    for (auto* f : formats.getFormats ())
        if (f->getName () == formatName)
            format = f;
    if (format == nullptr)
    {
        loaded.error = "no " + formatName + " hosting";
        return loaded;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    if (formatName == "VST3")
    {
        // The binary sits in Sonivo.vst3/Contents/<architecture>; hosts are given the bundle.
        const auto bundle =
            juce::File (SONIVO_TEST_VST3_BINARY_DIR).getParentDirectory ().getParentDirectory ();
        format->findAllTypesForFile (found, bundle.getFullPathName ());
    }
    else
    {
        format->searchPathsForPlugins (
            juce::FileSearchPath (
                juce::File (SONIVO_TEST_LV2_BUNDLE_DIR).getParentDirectory ().getFullPathName ()),
            false, false);
        format->findAllTypesForFile (found, SONIVO_TEST_LV2_URI);
    }
    if (found.size () != 1)
    {
        loaded.error = "found " + juce::String (found.size ()) + " plug-ins";
        return loaded;
    }
    loaded.instance = formats.createPluginInstance (*found.getFirst (), 48000.0, 512, loaded.error);
    return loaded;
}

/** A host transport standing at 97 bpm. */
class HostTransport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition () const override
    {
        PositionInfo info;
        info.setBpm (97.0);
        info.setIsPlaying (false);
        info.setTimeInSamples (0);
        info.setTimeSignature (TimeSignature{4, 4});
        return info;
    }
};

float peak (const juce::AudioBuffer<float>& buffer)
{
    float p = 0.0f;
    for (int c = 0; c < buffer.getNumChannels (); ++c)
        for (int i = 0; i < buffer.getNumSamples (); ++i)
        {
            const float s = buffer.getSample (c, i);
            if (!std::isfinite (s))
                return INFINITY;
            p = std::max (p, std::abs (s));
        }
    return p;
}
} // namespace

class PluginHost : public ::testing::TestWithParam<const char*>
{
};

TEST_P (PluginHost, LoadsTheBuiltInstrumentAndPlaysBlocks)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats ();
    auto loaded = loadBuiltPlugin (formats, GetParam ());
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    auto& plugin = *loaded.instance;

    const auto description = plugin.getPluginDescription ();
    EXPECT_EQ (description.name, "Sonivo");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_TRUE (plugin.acceptsMidi ());
    EXPECT_FALSE (plugin.producesMidi ());
    EXPECT_EQ (plugin.getTotalNumInputChannels (), 0);
    EXPECT_GE (plugin.getTotalNumOutputChannels (), 2);

    juce::MemoryBlock freshState;
    plugin.getStateInformation (freshState);

    HostTransport transport;
    plugin.setPlayHead (&transport);
    plugin.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels (), 512);
    for (int block = 0; block < 20; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 2)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8)100), 10);
        if (block == 10)
            midi.addEvent (juce::MidiMessage::noteOff (1, 36), 0);
        buffer.clear ();
        plugin.processBlock (buffer, midi);
        // No loop has a sample yet: a note plays silence, and nothing else comes out.
        ASSERT_EQ (peak (buffer), 0.0f) << "block " << block;
    }
    plugin.releaseResources ();

    // The host's tempo became the player's (a saved value), and a second instance takes the
    // first one's state and gives back the same.
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    ASSERT_GT (state.getSize (), 0u);
    EXPECT_NE (state, freshState);
    auto second = loadBuiltPlugin (formats, GetParam ());
    ASSERT_NE (second.instance, nullptr) << second.error;
    second.instance->setStateInformation (state.getData (), (int)state.getSize ());
    juce::MemoryBlock secondState;
    second.instance->getStateInformation (secondState);
    EXPECT_EQ (secondState, state);
}

TEST (PluginHostVst3, ShowsSixteenStereoOutputsAndTakesThemAllOn)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats ();
    auto loaded = loadBuiltPlugin (formats, "VST3");
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    auto& plugin = *loaded.instance;

    ASSERT_EQ (plugin.getBusCount (false), 16);
    for (int bus = 0; bus < 16; ++bus)
    {
        SCOPED_TRACE (bus);
        EXPECT_EQ (plugin.getBus (false, bus)->getName (),
                   juce::String (2 * bus + 1) + "-" + juce::String (2 * bus + 2));
        EXPECT_EQ (plugin.getBus (false, bus)->isEnabled (), bus == 0);
    }

    juce::AudioProcessor::BusesLayout all;
    for (int bus = 0; bus < 16; ++bus)
        all.outputBuses.add (juce::AudioChannelSet::stereo ());
    EXPECT_TRUE (plugin.setBusesLayout (all));
    EXPECT_EQ (plugin.getTotalNumOutputChannels (), 32);

    plugin.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (32, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8)127), 0);
    plugin.processBlock (buffer, midi);
    EXPECT_EQ (peak (buffer), 0.0f);
    plugin.releaseResources ();
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginHost, ::testing::Values ("VST3", "LV2"));
