#include "audiokit/core/SampleRateConverter.h"

namespace tvnControllableAudio
{
SampleRateConverter::SampleRateConverter (juce::AudioSource* inputToUse, int numChannels)
    : input (inputToUse), resampler (std::make_unique<juce::ResamplingAudioSource> (inputToUse, false, numChannels))
{
}

SampleRateConverter::~SampleRateConverter() = default;

void SampleRateConverter::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    outputRate = sampleRate;
    const double ratio = sampleRate > 0.0 ? inputRate / sampleRate : 0.0;
    resampler->setResamplingRatio (juce::jmax (ratio, 0.0));
    // The resampler scales the block size by the ratio itself (the input is prepared for
    // 470 frames per 512-frame host block at 48 kHz); scaling it here too would prepare the
    // input for too few frames and grow the resampler's buffer in the first block.
    resampler->prepareToPlay (samplesPerBlockExpected, sampleRate);
    bypass = ratio == 1.0;
}

void SampleRateConverter::releaseResources()
{
    resampler->releaseResources();
}

void SampleRateConverter::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (bypass)
        input->getNextAudioBlock (info);
    else
        resampler->getNextAudioBlock (info);
}
} // namespace tvnControllableAudio
