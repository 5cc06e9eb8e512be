/*
 * Scales audio in place by one gain per side, derived from a smoothed balance. The chain is handed
 * the interpolator as its audio source; the interpolator holds the input and is given this object,
 * whose getNextAudioBlock applies the gains.
 */
#include "audiokit/sources/InterpolatedBalanceSource.h"

namespace tvnControllableAudio
{
namespace
{
tvnControllableHandle::FloatParamDefHandle&
defineBalance (tvnControllableHandle::FloatParamDefHandle& handle)
{
    handle.defaultValue.set (0.0);
    handle.minimum.set (-1.0);
    handle.maximum.set (1.0);
    return handle;
}
} // namespace

// defineBalance sets the default and range before the parameter is registered with the
// interpolator.
InterpolatedBalanceSource::InterpolatedBalanceSource()
    : interpolator (*this, 16, *this), balance ("balance"),
      smoothedBalance (interpolator.addParameter (defineBalance (balance).def, 1200))
{
    addParameter (balance.def, false);
}

InterpolatedBalanceSource::~InterpolatedBalanceSource() = default;

void InterpolatedBalanceSource::inputChanged (AudioSourceChain*, AudioSourceProvider*,
                                              AudioSourceProvider* newInput)
{
    interpolator.setInput (newInput != nullptr ? newInput->getAudioSource() : nullptr);
}

void InterpolatedBalanceSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    auto& buffer = *info.buffer;
    // Silence stays silence at any gain, and asking for a write pointer would drop the buffer's
    // cleared mark.
    if (buffer.hasBeenCleared() || info.numSamples <= 0)
        return;
    const double b = smoothedBalance.get();
    // At most one side is lowered: 0.25 gives gains 0.75 and 1, -0.5 gives 1 and 0.5.
    const float gains[2] = {b > 0.0 ? (float)(1.0 - b) : 1.0f, b < 0.0 ? (float)(1.0 + b) : 1.0f};
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        if (const float g = gains[c & 1]; g != 1.0f)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (c, info.startSample), g,
                                                   info.numSamples);
}
} // namespace tvnControllableAudio
