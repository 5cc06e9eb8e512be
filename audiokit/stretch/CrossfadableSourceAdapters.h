#pragma once

#include "audiokit/core/AudioSourceProviderAdapter.h"
#include "audiokit/core/ChainableAudioSourceProviderAdapter.h"
#include "audiokit/core/CrossfadeableSource.h"

namespace tvnControllableAudio
{
/** Makes a plain juce::AudioSource that has the CrossfadeableSource facet the root of an
    event cross-fade chain: saveState sets the source's crossfadeRendering flag and calls its
    saveState; restoreState clears the flag and calls its restoreState.

    Lifecycle and ownership as AudioSourceProviderAdapter. Threads: as the chain.
*/
class CrossfadableRootSourceAdapter : public AudioSourceProviderAdapter, public CrossfadeableSource
{
public:
    CrossfadableRootSourceAdapter (juce::AudioSource* source, bool deleteWhenRemoved);

    void setInput (AudioSourceChain*, AudioSourceProvider*) override {}
    void saveState() override;
    void restoreState() override;

private:
    CrossfadeableSource* wrappedCrossfadeable;
};

/** Makes a plain in-place juce::AudioSource with the CrossfadeableSource facet a member of an
    event cross-fade chain; forwards the cross-fade as CrossfadableRootSourceAdapter does.

    Lifecycle and ownership as ChainableAudioSourceProviderAdapter. Threads: as the chain.
*/
class CrossfadableFilterSourceAdapter : public ChainableAudioSourceProviderAdapter, public CrossfadeableSource
{
public:
    CrossfadableFilterSourceAdapter (juce::AudioSource* source, bool deleteWhenRemoved);

    void saveState() override;
    void restoreState() override;

private:
    CrossfadeableSource* wrappedCrossfadeable;
};
} // namespace tvnControllableAudio
