#pragma once

#include "audiokit/core/AudioSourceProvider.h"
#include "audiokit/core/CrossfadeableSource.h"
#include "audiokit/sources/ParameterInterpolator.h"
#include "controllable/lib/BasicControllable.h"

namespace tvnControllableAudio
{
/** A chain member that attenuates one side of the signal by "balance" (-1..+1): a positive
    balance lowers the even (left) channels by 1 - balance, a negative one the odd (right)
    channels by 1 + balance, linearly down to silence at +-1. The balance is smoothed over
    1200 samples, updated every 16 frames.

    Lifecycle: reference counted (a controllable and a provider); appended to a chain, whose
    appendProvider sets the input. Threads: "balance" may change on any thread; rendering on
    the chain's thread (see ParameterInterpolator).
*/
class InterpolatedBalanceSource : public tvnControllableLib::BasicControllable,
                                  public ChainableAudioSourceProvider,
                                  public juce::AudioSource,
                                  public CrossfadeableSource
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<InterpolatedBalanceSource>;

    InterpolatedBalanceSource();
    ~InterpolatedBalanceSource() override;

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}

    /** Processes one sub-block in place with the current smoothed balance. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    juce::AudioSource* getAudioSource() override { return &interpolator; }
    bool hasControllable() override { return true; }
    tvnControllableAPI::Controllable* getControllable() override { return this; }
    void inputChanged (AudioSourceChain* chain, AudioSourceProvider* previousInput,
                       AudioSourceProvider* newInput) override;

    /** The next block takes "balance" at once instead of ramping there from where the last
        block left it: a sound that starts afresh has nothing to ramp from. Rendering thread,
        between blocks. */
    void jumpToTarget() noexcept { interpolator.jumpToTargets(); }

    /** The balance the audio gets now (rendering thread). */
    double getSmoothedBalance() const noexcept { return smoothedBalance.get(); }

private:
    ParameterInterpolator interpolator;
    tvnControllableHandle::FloatParamDefHandle balance;
    tvnControllableLib::FloatShortcutValue& smoothedBalance;

    JUCE_DECLARE_NON_COPYABLE (InterpolatedBalanceSource)
};
} // namespace tvnControllableAudio
