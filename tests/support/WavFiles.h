#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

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

/** Two bars at 120 bpm and 44.1 kHz, stereo, silent but for a short click on every beat. */
inline juce::AudioBuffer<float> makeClickLoopAudio ()
{
    constexpr int beat = 22050;
    juce::AudioBuffer<float> audio (2, 8 * beat);
    audio.clear ();
    for (int b = 0; b < 8; ++b)
        for (int i = 0; i < 32; ++i)
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, b * beat + i, 0.8f * (1.0f - (float)i / 32.0f));
    return audio;
}

/** A stereo sine of the given frequency and peak at 44.1 kHz, written as a 24-bit WAV file
    named "<name>.wav" in the folder "tone-loop" of HOME (a loop named with its tempo, such as
    "Tone_120_a", is a loop at that tempo for the player). */
inline juce::File writeToneLoop (const juce::String& name, double hz, int frames, float peak)
{
    juce::AudioBuffer<float> tone (2, frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            tone.setSample (c, i,
                            peak * (float)std::sin (juce::MathConstants<double>::twoPi * hz * i
                                                    / 44100.0));
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                          .getChildFile ("tone-loop")
                          .getChildFile (name + ".wav");
    return writeWavFile (file, tone, 44100.0, 24);
}
} // namespace sonivo::test
