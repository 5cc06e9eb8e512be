#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace sonivo::test
{
/** The audio as the bytes of a WAV file (32 bits: float samples, stored exactly). */
inline juce::MemoryBlock wavBytes (const juce::AudioBuffer<float>& audio, double rate,
                                   int bitsPerSample = 32)
{
    juce::MemoryBlock data;
    {
        auto* stream = new juce::MemoryOutputStream (data, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream, rate, (unsigned)audio.getNumChannels (), bitsPerSample,
                                 {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples ());
    }
    return data;
}

/** Writes the audio as a WAV file, replacing any file there and creating its folder; returns
    the file. */
inline juce::File writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio,
                                double rate, int bitsPerSample = 32)
{
    file.getParentDirectory ().createDirectory ();
    const auto bytes = wavBytes (audio, rate, bitsPerSample);
    file.replaceWithData (bytes.getData (), bytes.getSize ());
    return file;
}
} // namespace sonivo::test
