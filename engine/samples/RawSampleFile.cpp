#include "engine/samples/RawSampleFile.h"

#include "engine/samples/PreparedSampleKey.h"
#include "engine/samples/SampleBufferRecycler.h"

static_assert (JUCE_LITTLE_ENDIAN, "cache files hold the samples' memory as little-endian floats");

namespace RawSampleFile
{
std::unique_ptr<juce::AudioBuffer<float>> readBuffer (juce::InputStream& input, SampleBufferRecycler* recycler)
{
    const auto remaining = input.getNumBytesRemaining();
    if (remaining < 8)
        return nullptr;
    const int channels = input.readInt();
    const int frames = input.readInt();
    if (channels <= 0 || frames <= 0)
        return nullptr;
    // Divisions instead of a product, which could overflow for absurd counts.
    const auto bytesPerChannel = (juce::int64) frames * 4;
    if (bytesPerChannel > remaining - 8 || channels > (remaining - 8) / bytesPerChannel)
        return nullptr;

    auto buffer = SampleBufferRecycler::take (recycler, channels, frames);
    for (int channel = 0; channel < channels; ++channel)
        if (input.read (buffer->getWritePointer (channel), (int) bytesPerChannel) != (int) bytesPerChannel)
            return nullptr;
    return buffer;
}

bool writeBuffer (juce::OutputStream& output, const juce::AudioBuffer<float>& buffer)
{
    bool ok = output.writeInt (buffer.getNumChannels()) && output.writeInt (buffer.getNumSamples());
    for (int channel = 0; ok && channel < buffer.getNumChannels(); ++channel)
        ok = output.write (buffer.getReadPointer (channel), (size_t) buffer.getNumSamples() * sizeof (float));
    return ok;
}

Contents read (const juce::File& file, SampleBufferRecycler* recycler)
{
    juce::FileInputStream input (file);
    if (! input.openedOk())
        return {};
    auto forward = readBuffer (input, recycler);
    auto reversed = forward != nullptr ? readBuffer (input, recycler) : nullptr;
    if (reversed == nullptr || ! input.isExhausted())
        return {};
    return { std::move (forward), std::move (reversed) };
}

bool write (const juce::File& file, const juce::AudioBuffer<float>& forward, const juce::AudioBuffer<float>& reversed)
{
    const auto temporary = file.getSiblingFile (unfinishedRawSampleFileName (file.getFileName()));
    temporary.deleteFile();
    bool ok = false;
    {
        // Not flushed: a stream's flush forces the file onto the disk (fsync), which a cache
        // file that is checked when read does not need, and which took tens of milliseconds
        // per file on the preparation thread. Closing writes the stream's buffer; the size
        // check below sees whether everything arrived.
        juce::FileOutputStream output (temporary, 16384);
        ok = output.openedOk() && writeBuffer (output, forward) && writeBuffer (output, reversed)
             && output.getStatus().wasOk();
    }
    ok = ok && temporary.getSize() == 16 + 4 * ((juce::int64) forward.getNumChannels() * forward.getNumSamples()
                                                + (juce::int64) reversed.getNumChannels() * reversed.getNumSamples());
    if (ok && temporary.moveFileTo (file))
        return true;
    temporary.deleteFile();
    return false;
}
} // namespace RawSampleFile
