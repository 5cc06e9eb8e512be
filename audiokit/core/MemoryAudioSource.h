#pragma once

#include "audiokit/core/CrossfadeableSource.h"
#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/BasicControllable.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace tvnControllableAudio
{
/** Plays a juce::AudioBuffer<float> from memory, looped or once, with its read position,
    length and looping exposed as the parameters "nextReadPosition", "totalLength" and
    "sourceLooping". A mono buffer feeds every output channel. Without looping the read
    position runs on past the end while silence is output; a position below 0 plays silence
    until it reaches 0 (or, looping, wraps by a true modulo), so nothing is read outside the
    buffer.

    Lifecycle: reference counted (a controllable). The buffer is not owned: setBuffer can
    delete the previous one on request, the destructor leaves the current one to its owner.
    Threads: getNextAudioBlock (audio thread) runs under the source's lock, and setBuffer (any
    thread) swaps the buffer and writes the two values' storage under it; setBuffer frees the
    old buffer and announces the values after the lock. "nextReadPosition" is written to its
    storage directly and announced once per block.
*/
class MemoryAudioSource : public juce::PositionableAudioSource,
                          public tvnControllableLib::BasicControllable,
                          public CrossfadeableSource
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MemoryAudioSource>;

    MemoryAudioSource();
    ~MemoryAudioSource() override;

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** Writes the position storage directly (no clamping, no notification). */
    void setNextReadPosition (juce::int64 position) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;
    bool isLooping() const override;

    void saveState() override;
    void restoreState() override;

    /** Asks the cache for the frames the next block will read from where the last block
        stopped, so that a caller rendering many sources one after another can fetch the next
        source's frames while it renders the current one. Only a hint: reads nothing, changes
        nothing, and does nothing before the first block. Audio thread. */
    void prefetchNextFrames (int frames) const noexcept;

    /** Plays buffer from position 0; deletes the previous buffer when asked. */
    void setBuffer (juce::AudioBuffer<float>* buffer, bool deletePrevious);

    /** A new buffer holding every channel of buffer in reverse order; the caller owns it. */
    static juce::AudioBuffer<float>* createReversedBuffer (const juce::AudioBuffer<float>& buffer);

    /** Writes every channel of source in reverse order into destination, which has the same
        channel count and length. */
    static void reverseInto (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination);

protected:
    juce::CriticalSection lock;
    juce::AudioBuffer<float>* buffer = nullptr;
    tvnControllableHandle::IntParamDefHandle nextReadPosition;
    tvnControllableHandle::IntParamDefHandle totalLength;
    tvnControllableHandle::BoolParamDefHandle sourceLooping;
    int savedPosition = 0;
    // Where the last block stopped reading, per channel (audio thread only; a hint, never
    // read through, so a buffer swapped since leaves it harmless).
    const float* nextFrames[2] = {nullptr, nullptr};
    int nextFramesAvailable = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (MemoryAudioSource)
};
} // namespace tvnControllableAudio
