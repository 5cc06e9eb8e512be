#include "engine/core/SonivoLoopMixer.h"

namespace
{
// The scratch pair holds at least this many frames, whatever block size is announced.
constexpr int minimumScratchFrames = 1024;
} // namespace

SonivoLoopMixer::SonivoLoopMixer (const juce::ReferenceCountedArray<SonivoLoop>& loopList)
    : loops (loopList)
{
}

SonivoLoopMixer::~SonivoLoopMixer () = default;

void SonivoLoopMixer::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    scratch.setSize (2, juce::jmax (samplesPerBlockExpected, minimumScratchFrames));
    for (auto* loop : loops)
        loop->prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void SonivoLoopMixer::releaseResources ()
{
    for (auto* loop : loops)
        loop->releaseResources ();
}

void SonivoLoopMixer::attachTempo (tvnControllableAPI::Parameter* masterBpm)
{
    masterTempo.attach (masterBpm->getValue ());
}

void SonivoLoopMixer::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    info.clearActiveBufferRegion ();
    const int outChannels = juce::jmin (2, info.buffer->getNumChannels ());
    if (outChannels < 1 || scratch.getNumSamples () == 0)
        return;

    for (int done = 0; done < info.numSamples;)
    {
        const int frames = juce::jmin (info.numSamples - done, scratch.getNumSamples ());
        for (auto* loop : loops)
        {
            const juce::AudioSourceChannelInfo piece (&scratch, 0, frames);
            piece.clearActiveBufferRegion ();
            loop->getNextAudioBlock (piece);
            for (int c = 0; c < outChannels; ++c)
                info.buffer->addFrom (c, info.startSample + done, scratch, c, 0, frames);
        }
        done += frames;
    }
}
