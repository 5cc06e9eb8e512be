#pragma once

#include "audiokit/core/AudioSourceProvider.h"
#include "audiokit/core/CrossfadeableSource.h"
#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/BasicControllable.h"

namespace tvnControllableAudio
{
/** A chain member that pulls its input in contiguous pieces of at most "maxBlockSize"
    samples, so that nothing upstream ever sees a longer request. A limit of 0 (or below)
    switches the limit off.

    Its parameter is not dispatched by the chain (hasControllable is false): the owner sets it
    through the object.

    Lifecycle: reference counted; appended to a chain like any member.
    Threads: the audio thread renders; the limit is read once per block from its storage.
*/
class BlockSizeLimitingSource : public tvnControllableLib::BasicControllable,
                                public ChainableAudioSourceProvider,
                                public juce::AudioSource,
                                public CrossfadeableSource
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<BlockSizeLimitingSource>;

    BlockSizeLimitingSource();
    ~BlockSizeLimitingSource() override;

    juce::AudioSource* getAudioSource() override { return this; }
    bool hasControllable() override { return false; }
    tvnControllableAPI::Controllable* getControllable() override { return nullptr; }
    void inputChanged (AudioSourceChain*, AudioSourceProvider*, AudioSourceProvider*) override {}

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** Writes the limit's storage directly, so that 0 (no limit) is possible below the
        parameter's minimum of 1. */
    void setMaxBlockSize (int samples);

private:
    tvnControllableHandle::IntParamDefHandle maxBlockSize;

    JUCE_DECLARE_NON_COPYABLE (BlockSizeLimitingSource)
};
} // namespace tvnControllableAudio
