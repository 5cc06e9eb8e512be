// Where a host hears each loop of the built plug-in: at 44.1, 48 and 96 kHz, with all 16
// stereo outputs on, with only the main one on, and with the main one and a fourth (the
// host packs the pairs it has switched on), every loop sounds on its own bus where the host
// has that bus, on the first pair where it has not (a bus past the last pair included), and
// nowhere else.

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/plugin/HostedPlayerState.h"
#include "tests/plugin/HostedPlugin.h"
#include "tests/support/WavFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

namespace
{
using sonivo::test::PlayingTransport;

/** The outputs a host switches on: which of the 16 buses. */
struct HostOutputs
{
    const char* name;
    std::vector<int> buses;
};

/** The first channel of a bus in the host's block (the enabled buses' pairs packed in order),
    or -1 when the host has the bus off. */
int hostChannelOf (int bus, const std::vector<int>& enabled)
{
    for (size_t i = 0; i < enabled.size (); ++i)
        if (enabled[i] == bus)
            return 2 * (int)i;
    return -1;
}

bool switchOutputs (juce::AudioPluginInstance& plugin, const std::vector<int>& enabled)
{
    juce::AudioProcessor::BusesLayout layout;
    for (int bus = 0; bus < plugin.getBusCount (false); ++bus)
    {
        const bool on = hostChannelOf (bus, enabled) >= 0;
        layout.outputBuses.add (on ? juce::AudioChannelSet::stereo () : juce::AudioChannelSet::disabled ());
    }
    return plugin.setBusesLayout (layout) &&
           plugin.getTotalNumOutputChannels () == 2 * (int)enabled.size ();
}

/** Renders frames in host blocks, the loop's note held from the start to noteOffAt. */
juce::AudioBuffer<float> playNote (juce::AudioPluginInstance& plugin, PlayingTransport& transport,
                                   int loop, int frames, int noteOffAt)
{
    return sonivo::test::renderNote (plugin, transport, 36 + loop, frames, noteOffAt);
}

/** Plays the loop's note now and then until it sounds on some channel; false after 60 s. */
bool waitUntilLoopSoundsSomewhere (juce::AudioPluginInstance& plugin, PlayingTransport& transport,
                                   int loop)
{
    const int frames = (int)(transport.rate * 0.5);
    return sonivo::test::keepTryingForAMinute (
        [&]
        {
            const auto audio = playNote (plugin, transport, loop, frames, frames / 2);
            return audio.getMagnitude (0, frames) > 0.1f;
        });
}
} // namespace

TEST (HostedOutputBuses, EveryLoopIsHeardOnItsBusWhereTheHostHasItElseOnTheFirstPair)
{
    // Loop k plays the tone on bus loopBuses[k]; 20 lies past the last pair.
    const int loopBuses[] = {0, 1, 3, 15, 20};
    const HostOutputs outputs[] = {
        {"all 16 outputs", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"the main output only", {0}},
        {"the main output and the fourth", {0, 3}},
    };
    const auto file = sonivo::test::writeToneLoop ("Tone_120_a", 441.0, 4 * 44100, 0.35f);
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (juce::String (rate) + " Hz");
        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats ();
        auto loaded = sonivo::test::loadBuiltPlugin (
            formats, "VST3", {SONIVO_TEST_VST3_BINARY_DIR, SONIVO_TEST_LV2_BUNDLE_DIR, SONIVO_TEST_LV2_URI});
        ASSERT_NE (loaded.instance, nullptr) << loaded.error;
        auto& plugin = *loaded.instance;

        juce::MemoryBlock blob;
        plugin.getStateInformation (blob);
        const auto state = sonivo::test::editHostedPlayerState (
            blob,
            [&] (juce::XmlElement& s)
            {
                using sonivo::test::setSavedEngineValue;
                for (int k = 0; k < (int)std::size (loopBuses); ++k)
                {
                    const auto loop = "loop" + juce::String (k) + ".";
                    setSavedEngineValue (s, loop + "fileName", file.getFullPathName ());
                    setSavedEngineValue (s, loop + "outputBus", juce::String (loopBuses[k]));
                    // Full level: the base and the combined gain the state also holds.
                    setSavedEngineValue (s, loop + "gain.xyMode", "1");
                    setSavedEngineValue (s, loop + "gain", "1");
                }
                setSavedEngineValue (s, "master.masterBpm", "120");
                setSavedEngineValue (s, "master.outputBpm", "120");
            });
        ASSERT_FALSE (state.isEmpty ());
        plugin.setStateInformation (state.getData (), (int)state.getSize ());
        PlayingTransport transport;
        transport.rate = rate;
        transport.bpm = 120.0;
        plugin.setPlayHead (&transport);

        const int held = (int)(0.4 * rate), frames = (int)(0.5 * rate);
        bool prepared = false;
        for (const auto& host : outputs)
        {
            SCOPED_TRACE (host.name);
            plugin.releaseResources ();
            ASSERT_TRUE (switchOutputs (plugin, host.buses));
            plugin.prepareToPlay (rate, 512);
            if (!prepared)
            {
                // The loops' sample is prepared on the player's own thread: wait until each
                // loop sounds, wherever it does.
                for (int k = 0; k < (int)std::size (loopBuses); ++k)
                    ASSERT_TRUE (waitUntilLoopSoundsSomewhere (plugin, transport, k)) << "loop " << k;
                prepared = true;
            }
            for (int k = 0; k < (int)std::size (loopBuses); ++k)
            {
                SCOPED_TRACE ("bus " + juce::String (loopBuses[k]));
                const int channel = hostChannelOf (loopBuses[k], host.buses);
                const int heard = channel >= 0 ? channel : 0;
                const auto audio = playNote (plugin, transport, k, frames, held);
                for (int c = 0; c < plugin.getTotalNumOutputChannels (); ++c)
                {
                    if (c == heard || c == heard + 1)
                    {
                        // The tone's own level, 0.35 peak, after the attack: within 1 dB.
                        const float rms = audio.getRMSLevel (c, held / 4, held / 2);
                        EXPECT_NEAR (juce::Decibels::gainToDecibels (rms),
                                     juce::Decibels::gainToDecibels (0.35f / std::sqrt (2.0f)), 1.0f)
                            << "channel " << c;
                    }
                    else
                    {
                        EXPECT_LT (sonivo::test::channelPeak (audio, c, 0, frames), 1e-4f)
                            << "channel " << c;
                    }
                }
            }
        }
        plugin.releaseResources ();
    }
}
