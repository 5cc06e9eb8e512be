#pragma once

// The built plug-in in a host, as the hosted tests play it: one instance with the state they
// give it, its first output pair only, on a playing transport at the host's tempo, prepared
// for the host's rate and block size.

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/plugin/HostedPlayerState.h"
#include "tests/plugin/HostedPlugin.h"

#include <functional>
#include <memory>

namespace sonivo::test
{
/** One instance of the built plug-in ("VST3" or "LV2"), created with real-time master
    stretching on or off, its saved state changed by editState before it is played. When it
    cannot be made, plugin is null and error says why. */
class HostedPlayer
{
public:
    HostedPlayer (const char* format, bool realtimeStretching, double hostRate, int block,
                  double hostTempo, const std::function<void (juce::XmlElement&)>& editState)
        : rate (hostRate), blockSize (block)
    {
        writeRealtimeStretchingSetting (realtimeStretching);
        formats.addDefaultFormats ();
        auto loaded = loadBuiltPlugin (
            formats, format,
            {SONIVO_TEST_VST3_BINARY_DIR, SONIVO_TEST_LV2_BUNDLE_DIR, SONIVO_TEST_LV2_URI});
        error = loaded.error;
        plugin = std::move (loaded.instance);
        if (plugin == nullptr)
            return;

        juce::MemoryBlock blob;
        plugin->getStateInformation (blob);
        const auto state = editHostedPlayerState (blob, editState);
        if (state.isEmpty ())
        {
            error = "no player state in the host's blob";
            plugin = nullptr;
            return;
        }
        plugin->setStateInformation (state.getData (), (int)state.getSize ());

        transport.rate = rate;
        transport.bpm = hostTempo;
        plugin->setPlayHead (&transport);
        plugin->prepareToPlay (rate, blockSize);
    }

    ~HostedPlayer ()
    {
        if (plugin != nullptr)
            plugin->releaseResources ();
    }

    HostedPlayer (const HostedPlayer&) = delete;
    HostedPlayer& operator= (const HostedPlayer&) = delete;

    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::String error;
    PlayingTransport transport;
    const double rate;
    int blockSize;
};
} // namespace sonivo::test
