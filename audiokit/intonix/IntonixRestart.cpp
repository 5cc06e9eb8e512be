// The restart hand-over of IntonixAudioChain: switching units at a restart, the worker that
// prepares the unit left behind, and the in-block restart that fades the new start in.
#include "audiokit/intonix/IntonixAudioChain.h"

#include <cstring>
#include <thread>

namespace tvnControllableAudio
{
namespace
{
/** Copies frames of every shared channel into dest from destStart. */
void copyFrames (juce::AudioBuffer<float>& dest, int destStart,
                 const juce::AudioBuffer<float>& source, int frames)
{
    const int channels = juce::jmin (dest.getNumChannels (), source.getNumChannels ());
    for (int c = 0; c < channels; ++c)
        dest.copyFrom (c, destStart, source, c, 0, frames);
}

/** Whether the first frames of both buffers hold the same samples, bit for bit, in every
    channel. A buffer marked clear holds zeros. */
bool sameFrames (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int frames)
{
    if (a.getNumChannels () != b.getNumChannels () || frames > a.getNumSamples () ||
        frames > b.getNumSamples ())
        return false;
    for (int c = 0; c < a.getNumChannels (); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c),
                         sizeof (float) * (size_t)frames) != 0)
            return false;
    return true;
}
} // namespace

void IntonixAudioChain::armRestart ()
{
    // Guarded like a block: a switch on the message thread rewrites these members.
    audioThreadInside.store (true);
    if (processingEnabled.load ())
    {
        armedBlockGate = 1.0;
        restartArmed = true;
    }
    audioThreadInside.store (false);
}

void IntonixAudioChain::requestRestart ()
{
    audioThreadInside.store (true);
    // With the correction off there is nothing to hand over: switching on starts afresh.
    if (processingEnabled.load ())
    {
        if (restartArmed && armedBlockGate > 0.0)
        {
            restartInBlock = true;
        }
        else
        {
            dryDelay.reset (false);
            units[(size_t)currentUnit].requestReset ();
            switchPending = true;
            restartArmed = false;
            restartInBlock = false;
        }
    }
    audioThreadInside.store (false);
}

void IntonixAudioChain::stopWorker ()
{
    worker.reset (); // a posted job runs to its end first
    workerResultPending = false;
    workerUnit.store (-1);
    workerDone.store (true);
}

void IntonixAudioChain::waitForWorker () const
{
    // Only at a restart that comes before the worker has finished: the worker holds the unit
    // the audio thread is about to use.
    while (!workerDone.load ())
        std::this_thread::yield ();
}

void IntonixAudioChain::runWorker (int unitIndex)
{
    auto& unit = units[(size_t)unitIndex];
    auto* engine = unit.getActiveInstance ();
    // A reset the audio thread left pending is carried out here, before the first block.
    if (engine != nullptr && unit.resetRequested.exchange (false))
    {
        engine->reset ();
        engine->setBlockSize (workerBlockFrames);
    }
    const int produced =
        engine != nullptr ? unit.processBlock (workerInputInfo, alternateOutputInfo) : 0;
    alternateOutputInfo.numSamples = produced;
    workerDone.store (true);
}

std::unique_ptr<IntonixWorker>
IntonixAudioChain::startRealtimeWorker (IntonixAudioChain& chain) noexcept
{
    try
    {
        return IntonixWorker::start ([&chain] (int unitIndex) { chain.runWorker (unitIndex); });
    }
    catch (...)
    {
        return nullptr; // the job could not be made: no worker
    }
}

void IntonixAudioChain::switchUnits (juce::AudioSourceChannelInfo& out)
{
    switchPending = false;
    const int frames = out.numSamples;
    const int left = currentUnit;
    const int next = (left + 1) % 2;

    bool useWorkerResult = workerResultPending;
    workerResultPending = false;
    if (!workerDone.load () || inputParametersChanged.load ())
    {
        inputParametersChanged.store (false);
        waitForWorker ();
        useWorkerResult = false;
    }
    // The worker's block is this restart's output only when this restart starts exactly as
    // the last one did: the same piece length and the same input, frame for frame. A note
    // after one that found other audio (its sample not there yet or since replaced, a note
    // before it still sounding) or that starts in a piece of another length gets a block of
    // its own: with the worker's it would play the other audio's first frames (silence, for
    // a note after one that found the loop silent) and go on from a unit fed with them.
    if (useWorkerResult)
        useWorkerResult = workerBlockFrames == frames &&
                          workerInputInfo.numSamples == inputInfo.numSamples &&
                          sameFrames (workerInputBuffer, inputBuffer, inputInfo.numSamples);

    // No job runs now: there was none, or it has finished.
    workerInputInfo.startSample = inputInfo.startSample;
    workerInputInfo.numSamples = inputInfo.numSamples;
    if (inputInfo.numSamples > 0)
        copyFrames (workerInputBuffer, 0, inputBuffer, inputInfo.numSamples);

    if (!useWorkerResult)
    {
        auto& other = units[(size_t)next];
        other.requestReset ();
        if (auto* engine = other.takePendingReset ())
        {
            engine->setBlockSize (frames);
            alternateOutputInfo.startSample = 0;
            other.processBlock (inputInfo, alternateOutputInfo);
        }
        else
        {
            alternateOutputInfo.numSamples = 0;
        }
    }

    // Into the caller's range: the caller's buffer keeps its size and its start.
    const int produced = juce::jmin (alternateOutputInfo.numSamples, frames);
    if (produced > 0)
        copyFrames (*out.buffer, out.startSample, alternateOutputBuffer, produced);
    out.numSamples = produced;

    if (worker != nullptr)
    {
        workerBlockFrames = frames;
        workerUnit.store (left);
        workerDone.store (false);
        workerResultPending = true;
        worker->post (left);
    }
    currentUnit = next;
}

void IntonixAudioChain::finishInBlockRestart (const juce::AudioSourceChannelInfo& piece, int frames)
{
    const int m = juce::jmin (frames, restartBuffer.getNumSamples ());
    dryDelay.reset (false);
    units[(size_t)currentUnit].requestReset ();
    switchPending = true;

    restartInfo = juce::AudioSourceChannelInfo (&restartBuffer, 0, m);
    if (m > 0)
        restartBuffer.clear (0, m);
    updateEngine (restartInfo);

    const int faded = juce::jmin (m, restartInfo.numSamples);
    if (faded > 0 && !restartBuffer.hasBeenCleared ())
    {
        for (int c = 0; c < restartBuffer.getNumChannels (); ++c)
        {
            float* x = restartBuffer.getWritePointer (c);
            for (int i = 0; i < faded; ++i)
                x[i] *= (float)i / (float)m;
        }
        const int channels =
            juce::jmin (piece.buffer->getNumChannels (), restartBuffer.getNumChannels ());
        for (int c = 0; c < channels; ++c)
            piece.buffer->addFrom (c, piece.startSample, restartBuffer, c, 0, faded);
    }
    restartArmed = false;
    restartInBlock = false;
}
} // namespace tvnControllableAudio
