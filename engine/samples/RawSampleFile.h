#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

class SampleBufferRecycler;

/** The ".rawsample" layout of a disk-cache file: two audio blocks (forward, then reversed),
    each a little-endian 32-bit channel count, a 32-bit frame count and the channels' 32-bit
    float samples one channel after the other. No header, no padding. Any thread. */
namespace RawSampleFile
{
/** Reads one block. Null when a count is not positive or the block would run past the end
    of the stream, so a damaged file never makes a huge or short buffer. The buffer comes
    from the recycler when one is given. */
std::unique_ptr<juce::AudioBuffer<float>> readBuffer (juce::InputStream& input,
                                                      SampleBufferRecycler* recycler = nullptr);

/** Writes one block; false when the stream failed. */
bool writeBuffer (juce::OutputStream& output, const juce::AudioBuffer<float>& buffer);

struct Contents
{
    std::unique_ptr<juce::AudioBuffer<float>> forward;
    std::unique_ptr<juce::AudioBuffer<float>> reversed;
};

/** Reads a whole file; both buffers null unless the file holds exactly two valid blocks. */
Contents read (const juce::File& file, SampleBufferRecycler* recycler = nullptr);

/** Writes a whole file under a temporary name in the same folder and renames it when
    complete, so a failed write leaves neither a short file nor the temporary one. */
bool write (const juce::File& file, const juce::AudioBuffer<float>& forward, const juce::AudioBuffer<float>& reversed);
} // namespace RawSampleFile
