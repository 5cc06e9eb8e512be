#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <thread>

namespace sonivo::test
{
/** Plays an audio source on a thread of its own while it lives, as an audio device would:
    blocks of blockSize frames at 44.1 kHz into a buffer of the given channel count, each
    followed by a pause of pauseMs, counted in blocks.

    Lifecycle: the source is prepared on construction and released on destruction; stop() ends
    the playing earlier and leaves the source prepared (so that what it published last stays).
    Threads: construct, stop, wait and destroy on the message thread; the source's callback
    runs on the object's own thread. */
class AudioCallbackThread
{
public:
    AudioCallbackThread (juce::AudioSource& source, int channels, int blockSize = 128, int pauseMs = 1);
    ~AudioCallbackThread ();

    /** Ends the playing thread; later calls do nothing. */
    void stop ();

    /** Pumps messages until at least n more blocks were played (or 5 s passed). */
    void waitForBlocks (int n);

    std::atomic<int> blocks{0};

private:
    juce::AudioSource& source;
    const int blockSize;
    std::atomic<bool> stopping{false};
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (AudioCallbackThread)
};
} // namespace sonivo::test
