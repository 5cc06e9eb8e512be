#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

namespace tvnControllableAudio
{
/** Turns audio rendered at the engine's internal rate of 44100 Hz into audio at the host's
    rate through a juce::ResamplingAudioSource; at 44100 Hz the input renders straight into
    the host buffer.

    prepareToPlay hands the host's block size to the resampler, which prepares the input for
    the block size times the rate ratio and sizes its own buffer for it, so that rendering
    host blocks of the prepared size does not allocate.

    Lifecycle: owns the resampler, not the input.
    Threads: prepare and release on the host's prepare thread, blocks on the audio thread.
    The resampler guards its ratio with its own spin lock, taken once per block.
*/
class SampleRateConverter : public juce::AudioSource
{
public:
    SampleRateConverter (juce::AudioSource* input, int numChannels);
    ~SampleRateConverter() override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    bool isBypassed() const noexcept { return bypass; }
    double getResamplingRatio() const { return resampler->getResamplingRatio(); }
    /** The rate of the last prepareToPlay (the host's), 0 before the first. */
    double getOutputRate() const noexcept { return outputRate.load(); }

private:
    juce::AudioSource* input;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    bool bypass = false;
    double inputRate = 44100.0;
    // Read by the engine's single-loop rendering on another thread.
    std::atomic<double> outputRate{0.0};

    JUCE_DECLARE_NON_COPYABLE (SampleRateConverter)
};
} // namespace tvnControllableAudio
