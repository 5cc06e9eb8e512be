#pragma once

#include "audiokit/core/AudioSourceProvider.h"
#include "audiokit/sources/InterpolatingResampler.h"
#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/BasicControllable.h"

#include <memory>

namespace tvnControllableAudio
{
/** A chain member that plays its input faster or slower by plain resampling (the pitch
    follows): "resamplingRatio" input samples per output sample (0.03125..32), also shown as
    "resamplingLinear", its logarithm to base 32 (-1..+1).

    The InterpolatingResampler over the input (the framework's resampling, with its state
    open to its owner) is built when the input source changes and only then; its held input
    is sized at prepare for the largest ratio, so that no block grows it.

    Lifecycle: reference counted; appended to a chain, which connects the input. Only built
    as the base of SliceAwareResampler.
    At a ratio of exactly 1 the input passes straight through, so that a jump of the input's
    read position is heard at the next frame.

    Threads: getNextAudioBlock on the rendering thread and inputChanged (any thread) swap and
    use the resampling source under one lock; the ratio is read from its storage every block.
*/
class Resampler : public ChainableAudioSourceProvider,
                  public tvnControllableLib::BasicControllable,
                  public juce::AudioSource
{
public:
    static constexpr double minimumRatio = 0.03125;
    static constexpr double maximumRatio = 32.0;

    Resampler();
    ~Resampler() override;

    juce::AudioSource* getAudioSource() override { return this; }
    bool hasControllable() override { return true; }
    tvnControllableAPI::Controllable* getControllable() override { return this; }
    void inputChanged (AudioSourceChain* chain, AudioSourceProvider* previousInput,
                       AudioSourceProvider* newInput) override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** The resampling source now in use (null without input). */
    InterpolatingResampler* getResamplingSource() const noexcept
    {
        return resamplingSource.get();
    }

    /** "resamplingRatio" through its storage (any thread). */
    double getRatio() const noexcept { return ratio.direct->load (std::memory_order_relaxed); }

    /** Forgets the input read ahead, the position between two input frames and the filter
        history, so that the next block starts as the first after prepare: for a sound that
        starts afresh, which must not begin with what the input played before. Rendering
        thread, between blocks. */
    virtual void forgetHistory();

protected:
    /** What getNextAudioBlock does, with lock held by the caller. */
    void renderBlock (const juce::AudioSourceChannelInfo& info);

    std::unique_ptr<InterpolatingResampler> resamplingSource;
    tvnControllableHandle::FloatParamDefHandle ratio;
    tvnControllableHandle::FloatParamDefHandle linear;
    juce::AudioSource* lastInputSource = nullptr;
    juce::CriticalSection lock;
    bool bypassing = false; // the last block passed the input through (ratio 1)

private:
    static void prepareForAnyRatio (InterpolatingResampler& source, int samplesPerBlock,
                                    double sampleRate);

    JUCE_DECLARE_NON_COPYABLE (Resampler)
};
} // namespace tvnControllableAudio
