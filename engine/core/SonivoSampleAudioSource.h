#pragma once

#include "audiokit/core/MemoryAudioSource.h"
#include "controllable/handle/ParamDefHandles.h"

#include "engine/core/SonivoLoopPreRenderChain.h"

class SonivoEngine;
class SonivoLoop;

/** The root of every loop's chain: plays the loop's sample from memory and publishes the
    sample's settings under the loop's path.

    Own parameters: "reverse" and "loading" (not saved), "globalReverse", "sourceBpm",
    "relativeBpm" (0.25..4, default 1, nine choices, shown in beats per minute at the output
    tempo by RelativeBpmConverter) and "fileName" (saved). It also presents the pre-render
    chain's "pitchFactor", "stretchFactor", "adjusting", "rendering" (not saved) and
    "pitchSemitones.xyMode" (the whole semitones -12..12 as choices), "pitchSemitones.fine",
    "formantFactor.xyMode" (saved) through forwarding parameters: writing them here writes
    the pre-render chain.

    This holds the source's construction and its parameter set; loading a sample and handing
    a prepared sample over to the audio thread are added on top of it.

    Lifecycle: reference counted; built by its loop's constructor, after the engine's master
    chain, and owns the loop's pre-render chain. Threads: built on the message thread;
    rendered on the audio thread under the memory source's lock.
*/
class SonivoSampleAudioSource : public tvnControllableAudio::MemoryAudioSource
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SonivoSampleAudioSource>;

    SonivoSampleAudioSource (SonivoLoop* loop, SonivoEngine* engine,
                             SonivoLoopPreRenderChain* preRenderChain);
    ~SonivoSampleAudioSource () override;

    SonivoLoopPreRenderChain& getPreRenderChain () const noexcept { return *preRenderChain; }
    tvnControllableAPI::Parameter* getReadPositionParameter () const noexcept
    {
        return nextReadPosition.def;
    }
    tvnControllableAPI::Parameter* getTotalLengthParameter () const noexcept
    {
        return totalLength.def;
    }

    tvnControllableHandle::BoolParamDefHandle reverse{"reverse"};
    tvnControllableHandle::BoolParamDefHandle globalReverse{"globalReverse"};
    tvnControllableHandle::FloatParamDefHandle sourceBpm{"sourceBpm"};
    tvnControllableHandle::FloatParamDefHandle relativeBpm{"relativeBpm"};
    tvnControllableHandle::BoolParamDefHandle loading{"loading"};
    tvnControllableHandle::StringParamDefHandle fileName{"fileName"};

private:
    SonivoLoop* const loop;
    tvnControllableAPI::Parameter::Ptr masterBpm, outputBpm;
    SonivoLoopPreRenderChain::Ptr preRenderChain;
    juce::ReferenceCountedArray<tvnControllableAPI::Parameter> forwarded;

    JUCE_DECLARE_NON_COPYABLE (SonivoSampleAudioSource)
};
