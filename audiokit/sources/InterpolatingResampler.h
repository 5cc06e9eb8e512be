#pragma once

#include "audiokit/core/ResamplingLowPass.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace tvnControllableAudio
{
/** Plays its input at a ratio of input frames per output frame: linear interpolation between
    two input frames, with a second-order low-pass on the input before the interpolation when
    the ratio is above 1 and on the output after it when the ratio is below 1. It is the
    framework's resampler (juce::ResamplingAudioSource) frame for frame, input read ahead
    included (a block pulls its input frames, rounded, and three more), but what it holds
    between blocks is its own, so that its owner can:
    - save it before a rendering that must leave no trace (a cross-fade's rendering of what
      the chain would play) and restore it afterwards, so that the next block continues from
      the input frames it held before, not from those the rendering read;
    - drop the input it read ahead when the input has been moved elsewhere (a jump), so that
      the next output frame plays the input's new place instead of first playing out frames
      read from past the old one.

    Lifecycle: does not own its input. prepareToPlay sizes the held input (and the room to
    save it) for the block size given, at any ratio up to the one set then; a longer block
    grows both once (allocating).
    Threads: one rendering thread at a time; the owner serialises everything else with it.
*/
class InterpolatingResampler : public juce::AudioSource
{
public:
    InterpolatingResampler (juce::AudioSource* input, int numChannels);
    ~InterpolatingResampler() override;

    /** Input frames per output frame; below 0 counts as 0. */
    void setResamplingRatio (double samplesInPerOutputSample) noexcept;
    double getResamplingRatio() const noexcept { return ratio; }

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** Starts as after prepare: no input held, the filter at rest. */
    void flushBuffers() noexcept;

    /** Input frames pulled and not yet passed by the interpolation: the frame it reads now
        and those read ahead after it. */
    int getHeldFrames() const noexcept { return heldFrames; }

    /** Forgets the input frames held (the input was moved elsewhere): the next output frame
        plays the input's next frame. The filter forgets them too (thinning, it has seen the
        frames read ahead; thickening, the audio before the jump) and starts at rest on the
        first frame of the new place, so that the new material starts as it is, without a
        glide from what played before. */
    void dropHeldInput() noexcept;

    /** Remembers everything the next blocks depend on, for restoreState. */
    void saveState() noexcept;
    /** Returns to the state saveState remembered. */
    void restoreState() noexcept;

private:
    using FilterState = ResamplingLowPass::State;

    void makeLowPass (double frequencyRatio) noexcept;
    /** Puts the filter of each channel at rest on that channel's frame. */
    void restFilterOn (const float* const* frames, int channels) noexcept;
    /** Makes room for frames of held input (allocates: outside prepare only for a block
        longer than prepared). */
    void ensureRoom (int frames);

    juce::AudioSource* input;
    const int numChannels;
    double ratio = 1.0, lastRatio = 1.0;
    ResamplingLowPass lowPass;

    // The held input: a ring of frames, heldFrames of them from readHead on.
    juce::AudioBuffer<float> held;
    int readHead = 0, heldFrames = 0;
    double fraction = 0.0; // between the frame under the read head and the next
    std::vector<FilterState> filters;
    bool restFilterOnNextFrame = false; // after a jump

    struct Saved
    {
        juce::AudioBuffer<float> frames; // the held frames, from the read head on
        int heldFrames = 0;
        double fraction = 0.0, lastRatio = 1.0;
        std::vector<FilterState> filters;
        bool restFilterOnNextFrame = false;
        ResamplingLowPass lowPass;
    } saved;

    JUCE_DECLARE_NON_COPYABLE (InterpolatingResampler)
};
} // namespace tvnControllableAudio
