/*
 * Passes audio through from its input, splitting requests longer than "maxBlockSize" into
 * consecutive smaller ones. The limit is read once per block, so a change made meanwhile takes
 * effect with the next block.
 */
#include "audiokit/core/BlockSizeLimitingSource.h"

namespace tvnControllableAudio
{
BlockSizeLimitingSource::BlockSizeLimitingSource() : maxBlockSize ("maxBlockSize")
{
    maxBlockSize.minimum.set (1);
    maxBlockSize.maximum.set (1024);
    maxBlockSize.defaultValue.set (1024);
    addParameter (maxBlockSize.def, true);
}

BlockSizeLimitingSource::~BlockSizeLimitingSource() = default;

void BlockSizeLimitingSource::setMaxBlockSize (int samples)
{
    // The exchange stores the value and yields the old one in a single step, so setting the same
    // size again notifies nobody.
    if (maxBlockSize.direct->exchange (samples) != samples)
        maxBlockSize.def->notifyListeners (false);
}

void BlockSizeLimitingSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    auto* provider = getInput();
    auto* source = provider != nullptr ? provider->getAudioSource() : nullptr;
    if (source == nullptr)
        return;

    const int limit = maxBlockSize.direct->load (std::memory_order_relaxed);
    // A limit of 0 or less would never shorten the remainder and the loop below would not end, so
    // such a block goes through whole.
    if (limit <= 0 || info.numSamples <= limit)
    {
        source->getNextAudioBlock (info);
        return;
    }
    // With 2500 samples and a limit of 1024 the input is asked for 1024, 1024 and 452.
    juce::AudioSourceChannelInfo piece (info);
    for (int remaining = info.numSamples; remaining > 0;)
    {
        piece.numSamples = juce::jmin (remaining, limit);
        source->getNextAudioBlock (piece);
        piece.startSample += piece.numSamples;
        remaining -= piece.numSamples;
    }
}
} // namespace tvnControllableAudio
