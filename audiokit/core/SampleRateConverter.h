#pragma once

#include "audiokit/core/ResamplingLowPass.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

namespace tvnControllableAudio
{
/** Turns audio rendered at the engine's internal rate of 44100 Hz into audio at the host's
    rate; at 44100 Hz the input renders straight into the host buffer.

    The conversion is the framework's resampler's (juce::ResamplingAudioSource): linear
    interpolation between two input frames, with its second-order low-pass after the
    interpolation when the rate goes up and before it when the rate goes down, so the audio is
    the same. Unlike the framework's resampler it pulls from its input only the frames the
    output it has made so far reads, never frames ahead of them: a block split in two renders
    its input split at the matching input frame, so that something the caller changes between
    the two parts (a note) takes effect in the input at the frame where the second part begins,
    within the two frames that the interpolation reads.

    The input renders with as many channels as the block to fill has (at most the channels
    given at construction), as it does when the rates are equal: a source that routes to
    channels the host does not have (the loop mixer's buses) sees the host's channels, not
    the converter's.

    prepareToPlay prepares the input for the host's block size times the rate ratio and sizes
    the held input for it, so that rendering host blocks of the prepared size does not
    allocate (a longer block grows it once).

    Lifecycle: does not own the input.
    Threads: prepare and release on the host's prepare thread, blocks on the audio thread;
    no lock.
*/
class SampleRateConverter : public juce::AudioSource
{
public:
    SampleRateConverter (juce::AudioSource* input, int numChannels);
    ~SampleRateConverter () override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources () override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    bool isBypassed () const noexcept { return bypass; }
    /** Input frames per output frame. */
    double getResamplingRatio () const noexcept { return ratio; }
    /** The rate of the last prepareToPlay (the host's), 0 before the first. */
    double getOutputRate () const noexcept { return outputRate.load (); }

private:
    using FilterState = ResamplingLowPass::State;

    /** Input frames, from the one under the read head on, that numSamples output frames read. */
    int inputFramesFor (int numSamples) const noexcept;
    /** Pulls input, rendered with the given channels, until the held input covers frames
        from the read head. */
    void pullInput (int frames, int channels);
    /** The held input seen with the block's channels; a change of the count between blocks
        starts the channels it adds from silence. */
    juce::AudioBuffer<float>& heldWithChannels (int channels) noexcept;
    void makeLowPass ();

    juce::AudioSource* input;
    const int numChannels;
    bool bypass = false;
    double inputRate = 44100.0;
    double ratio = 1.0;
    // Read by the engine's single-loop rendering on another thread.
    std::atomic<double> outputRate{0.0};

    juce::AudioBuffer<float> held; // a ring of input frames
    juce::AudioBuffer<float> heldView; // the ring's first channels, when the block has fewer
    int renderedChannels = 0;          // the channels the input renders
    int readHead = 0, heldFrames = 0;
    double fraction = 0.0; // between the frame under the read head and the next
    ResamplingLowPass lowPass;
    std::vector<FilterState> filters;

    JUCE_DECLARE_NON_COPYABLE (SampleRateConverter)
};
} // namespace tvnControllableAudio
