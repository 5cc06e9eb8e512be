/*
 * Provides an audio device without hardware: SilentDeviceType offers a single card and creates a
 * SilentDevice for it, which only remembers the state it was put in. A device manager opens it
 * with the channels it wants and reads the same channels back. No audio block is ever processed,
 * because the callback given to start is ignored.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

// A device type for a real juce::AudioDeviceManager in tests and screenshots: one sound card
// of four inputs and four outputs that opens and starts without any hardware.
namespace setupTest
{
/** A sound card of four inputs and four outputs that plays nothing. */
struct SilentDevice : public juce::AudioIODevice
{
    SilentDevice () : juce::AudioIODevice ("Silent Card", "Silent") {}
    juce::StringArray getOutputChannelNames () override
    {
        return {"Out 1", "Out 2", "Out 3", "Out 4"};
    }
    juce::StringArray getInputChannelNames () override { return {"In 1", "In 2", "In 3", "In 4"}; }
    juce::Array<double> getAvailableSampleRates () override { return {44100.0}; }
    juce::Array<int> getAvailableBufferSizes () override { return {512}; }
    int getDefaultBufferSize () override { return 512; }
    // Stores the channel sets as given: opening with two output bits set makes
    // getActiveOutputChannels report two. Rate and buffer size are ignored because the card offers
    // just one of each. The empty result means success.
    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double,
                       int) override
    {
        activeInputs = inputs;
        activeOutputs = outputs;
        opened = true;
        return {};
    }
    // Only the flag changes; the channel sets stay until the next open.
    void close () override { opened = false; }
    bool isOpen () override { return opened; }
    void start (juce::AudioIODeviceCallback*) override { playing = true; }
    void stop () override { playing = false; }
    bool isPlaying () override { return playing; }
    juce::String getLastError () override { return {}; }
    // The current size and rate have to match the single entries in the lists of available ones
    // above.
    int getCurrentBufferSizeSamples () override { return 512; }
    double getCurrentSampleRate () override { return 44100.0; }
    int getCurrentBitDepth () override { return 16; }
    juce::BigInteger getActiveOutputChannels () const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels () const override { return activeInputs; }
    int getOutputLatencyInSamples () override { return 0; }
    int getInputLatencyInSamples () override { return 0; }

    juce::BigInteger activeInputs, activeOutputs;
    bool opened = false, playing = false;
};

struct SilentDeviceType : public juce::AudioIODeviceType
{
    SilentDeviceType () : juce::AudioIODeviceType ("Silent") {}
    void scanForDevices () override {}
    juce::StringArray getDeviceNames (bool) const override { return {"Silent Card"}; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    // With one card, every device that is not null has index 0; -1 stands for no device.
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override
    {
        return device != nullptr ? 0 : -1;
    }
    // Makes JUCE's selector treat output and input as separate choices, which gives the "Output:"
    // label that the audio page test looks for.
    bool hasSeparateInputsAndOutputs () const override { return true; }
    // The caller owns the new device. Both names are ignored, since there is only one card to
    // create.
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        return new SilentDevice ();
    }
};
} // namespace setupTest
