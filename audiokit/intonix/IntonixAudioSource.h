#pragma once

#include "audiokit/core/AudioSourceProvider.h"
#include "audiokit/core/CrossfadeableSource.h"
#include "audiokit/intonix/IntonixParameterSet.h"
#include "audiokit/intonix/IntonixUnit.h"
#include "controllable/api/ParameterChangeListener.h"
#include "controllable/lib/BasicControllable.h"
#include "dsp/resample/CBuffSrc.h"

#include <atomic>

namespace tvnControllableAudio
{
/** The pitch correction as one chain member (the prelisten chain's last): corrects its
    input's output with one processing unit, with the Intonix chain's parameters, latency
    compensation and dry/wet mix, but without meter, instance limit or restarts. Fed what the
    engine asks, its output keeps step with its input; the chain's root runs ahead by the
    latency, which the dry ring holds.

    "intonix.isEnabled" (starts true) switches it; off, the input passes through unchanged.
    Switching off moves the chain's root back by the frames in the dry ring, so the plain
    playback continues where the corrected one was heard (wrapping in a looping source); that
    move, the ring's reset and the unit's reset happen on the audio thread at the next block.

    A cross-fade pre-render advances the engine for good, so while crossfadeRendering is set
    the source records what it produces (at most the buffer's length) together with the
    root's position; the next ordinary block replays the recording first, with the root put
    back there, so the engine's input and output stay continuous.

    Lifecycle: reference counted; prepareToPlay sizes the buffers for blocks of up to
    maxPieceFrames (larger blocks run in pieces) and creates the engine when on; without an
    engine or before prepare the corrected path is silent.
    Threads: blocks on the audio thread; parameterChanged and setIntonixEnabled on the
    message or preparing thread. Switching on waits until the audio thread has left the
    corrected path before it replaces the engine instance.
*/
class IntonixAudioSource : public ChainableAudioSourceProvider,
                           public juce::AudioSource,
                           public tvnControllableLib::BasicControllable,
                           public CrossfadeableSource,
                           public tvnControllableAPI::ParameterChangeListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<IntonixAudioSource>;

    /** recordWhilePreRendering: keep and replay what a cross-fade pre-render produced. */
    explicit IntonixAudioSource (bool recordWhilePreRendering = true);
    ~IntonixAudioSource () override;

    juce::AudioSource* getAudioSource () override { return this; }
    bool hasControllable () override { return true; }
    tvnControllableAPI::Controllable* getControllable () override { return this; }
    void inputChanged (AudioSourceChain*, AudioSourceProvider*, AudioSourceProvider*) override {}

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources () override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;
    void parameterChanged (
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter) override;

    void setIntonixEnabled (bool on);

    bool isProcessingEnabled () const noexcept { return processingEnabled.load (); }
    IntonixUnit& getUnit () noexcept { return unit; }
    int getDryFramesHeld () const noexcept { return dryDelay.getNumFramesAvailable (); }
    int getFramesToReplay () const noexcept { return recordInfo.numSamples; }
    int getBufferFrames () const noexcept { return inputBuffer.getNumSamples (); }

    static constexpr int maxPieceFrames = 128;

private:
    juce::PositionableAudioSource* getRootSource () const;
    void switchAtBlockStart ();
    void correct (juce::AudioSource& input, juce::AudioSourceChannelInfo& piece);

    IntonixParameterSet params;
    IntonixUnit unit;
    int replayReadPosition = 0;
    int blockSize = 0;
    double sampleRate = 44100.0;
    juce::AudioBuffer<float> inputBuffer, recordBuffer;
    juce::AudioSourceChannelInfo inputInfo, recordInfo;
    CBuffSrc dryDelay;
    const bool recordWhilePreRendering;

    std::atomic<bool> processingEnabled{false};
    std::atomic<bool> audioThreadInside{false};
    enum
    {
        rewindPending = 1,
        emptyPending = 2
    };
    std::atomic<int> pendingAtBlockStart{0};

    JUCE_DECLARE_NON_COPYABLE (IntonixAudioSource)
};
} // namespace tvnControllableAudio
