/*
 * Prepares an audio source and pulls blocks from it on a separate thread until stop() sets a flag
 * and joins that thread.
 */
#include "tests/support/AudioCallbackThread.h"

#include "tests/support/MessagePump.h"

#include <chrono>

namespace sonivo::test
{
AudioCallbackThread::AudioCallbackThread (juce::AudioSource& s, int channels, int size, int pauseMs)
    : source (s), blockSize (size)
{
    source.prepareToPlay (blockSize, 44100.0);
    thread = std::thread (
        [this, channels, pauseMs]
        {
            juce::AudioBuffer<float> block (channels, blockSize);
            while (! stopping.load ())
            {
                source.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, blockSize));
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (pauseMs));
            }
        });
}

AudioCallbackThread::~AudioCallbackThread ()
{
    // The thread is joined first, so that no callback can run during or after the release.
    stop ();
    source.releaseResources ();
}

void AudioCallbackThread::stop ()
{
    stopping = true;
    if (thread.joinable ())
        thread.join ();
}

void AudioCallbackThread::waitForBlocks (int n)
{
    // Counts from now: with 7 blocks played and n = 3 it waits for the tenth.
    const int target = blocks.load () + n;
    pumpMessagesUntil ([&] { return blocks.load () >= target; }, 5000);
}
} // namespace sonivo::test
