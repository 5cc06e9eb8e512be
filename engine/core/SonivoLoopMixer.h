#pragma once

#include "audiokit/core/AudioSourceProvider.h"
#include "controllable/lib/ShortcutValues.h"
#include "engine/core/SonivoLoop.h"

/** Sums the engine's loops into the first stereo pair of the master chain's block. Each loop
    renders into a scratch pair sized at prepare; a request longer than that is rendered in
    pieces, so rendering never allocates. It reads the master tempo through a shortcut value.

    This is the engine's plain mixer: output-bus routing, solo and mute come with the loop
    slots.

    Lifecycle: reference counted; built by the engine before its loops, over the engine's
    loop list (which must outlive it); the master chain prepares and releases it.
    Threads: rendering on the audio thread; attachTempo on the message thread.
*/
class SonivoLoopMixer : public tvnControllableAudio::AudioSourceProvider, public juce::AudioSource
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SonivoLoopMixer>;

    explicit SonivoLoopMixer (const juce::ReferenceCountedArray<SonivoLoop>& loops);
    ~SonivoLoopMixer () override;

    juce::AudioSource* getAudioSource () override { return this; }
    bool hasControllable () override { return false; }

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources () override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    void attachTempo (tvnControllableAPI::Parameter* masterBpm);
    double getMasterTempo () const noexcept { return masterTempo.get (); }

private:
    const juce::ReferenceCountedArray<SonivoLoop>& loops;
    juce::AudioBuffer<float> scratch;
    tvnControllableLib::FloatShortcutValue masterTempo;

    JUCE_DECLARE_NON_COPYABLE (SonivoLoopMixer)
};
