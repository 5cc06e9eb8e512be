#pragma once

#include "audiokit/intonix/IntonixAudioChain.h"
#include "dsp/resample/tvnfRingBuffer.h"

namespace tvnControllableAudio
{
/** An Intonix chain that remembers the last frames it rendered (channels 0 and 1) in a ring
    memory, so that its owner can make it serve a stretch of them again instead of rendering
    anew: rewindMemory (n) makes the next n frames come from memory, after which rendering
    resumes where it stopped; discardMemory forgets what was recorded and tells
    memoryDiscarded how much it dropped. The engine uses this around its master cross-fade
    pre-render.

    Lifecycle: reference counted; setMemorySize sizes the rings once (a power of two, 0 for
    none); prepareToPlay writes to every page of them, keeping what they hold, so that the
    audio thread never meets a page the system has not yet backed; rendering only copies.
    Threads: blocks, rewindMemory and discardMemory on the audio thread, between blocks;
    setMemorySize while the chain is not rendered.
*/
class MemorizingAudioChain : public IntonixAudioChain
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MemorizingAudioChain>;

    explicit MemorizingAudioChain (tvnControllableLib::ForwardingStrategy* strategy,
                                   int memoryFrames = 0);
    ~MemorizingAudioChain () override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** The smallest power of two not below frames (0 below 1); keeps memorizedFrames. */
    void setMemorySize (int frames);

    /** Serves the last frames again; nothing unless that many are memorized. A ring holds at
        most memorySize - 1 frames apart, so a full-size rewind is refused too. */
    void rewindMemory (int frames);

    /** Forgets the memory and tells memoryDiscarded how many memorized frames it dropped. */
    void discardMemory (int frames);

    /** Asks the cache for the memory the next frames will be recorded into, so that a caller
        rendering many chains one after another can have it fetched while it renders another.
        Only a hint: changes nothing. Audio thread. */
    void prefetchMemory (int frames) const noexcept;

    int getMemorySize () const noexcept { return memorySize; }
    int getMemorizedFrames () const noexcept { return memorizedFrames; }
    int getPendingFrames () const noexcept;

protected:
    virtual void memoryDiscarded (int /*frames*/) {}

private:
    void destroyRings ();
    void touchRings () noexcept;
    void record (const juce::AudioBuffer<float>& source, int start, int frames);

    int memorySize = 0;
    int memorizedFrames = 0;
    tvnfRingBuffer* memory[2] = {nullptr, nullptr};

    JUCE_DECLARE_NON_COPYABLE (MemorizingAudioChain)
};
} // namespace tvnControllableAudio
