#pragma once

#include <juce_core/juce_core.h>

namespace tarvon
{
/** What a processing unit creates its engine for: sample rate, largest block and one slot
    per channel (the number of slots is the channel count; a setup is stereo unless told
    otherwise). A plain value. */
struct ProcessingSetup
{
    ProcessingSetup () = default;
    ProcessingSetup (float rate, int block) : sampleRate (rate), blockSize (block) {}

    int getNumChannels () const noexcept { return channelSlots.size (); }

    float sampleRate = -1.0f;
    int blockSize = 0;
    juce::Array<int> channelSlots{0, 0};
};
} // namespace tarvon
