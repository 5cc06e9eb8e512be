// Checks a recording of a click loop: the clicks on its first channel must come one beat of
// the given tempo apart, within 2 ms, no beat missing, and at least four of them.
//
//   recorded_beats <WAV file> <bpm>
//
// Exit status: 0 when the clicks keep the beat; 3 when the recording is silent (the
// loop did not sound, a caller may try again); 1 when the clicks are off the beat or too few.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <vector>

namespace
{
/** Click positions: each rise above a quarter of the recording's peak, at its largest sample,
    clicks at least 0.3 s apart. */
std::vector<juce::int64> findClicks (const juce::AudioBuffer<float>& audio, double rate)
{
    // A quarter: a stretched loop's rendering fades in over its first 16 frames, which takes
    // about half of a click on its first frame; what the stretch leaves between clicks stays
    // far below.
    const float threshold = 0.25f * audio.getMagnitude (0, 0, audio.getNumSamples ());
    const int n = audio.getNumSamples ();
    std::vector<juce::int64> clicks;
    for (int i = 0; i < n; ++i)
    {
        if (std::abs (audio.getSample (0, i)) < threshold)
            continue;
        int top = i;
        for (int j = i; j < std::min (n, i + (int)(0.01 * rate)); ++j)
            if (std::abs (audio.getSample (0, j)) > std::abs (audio.getSample (0, top)))
                top = j;
        clicks.push_back (top);
        i = top + (int)(0.3 * rate);
    }
    return clicks;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: recorded_beats <wav file> <bpm>\n";
        return 2;
    }
    const juce::File file (juce::File::getCurrentWorkingDirectory ().getChildFile (argv[1]));
    const double bpm = juce::String (argv[2]).getDoubleValue ();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (file.createInputStream ().release (), true));
    if (reader == nullptr || reader->lengthInSamples <= 0 || bpm <= 0.0)
    {
        std::cerr << "cannot read " << file.getFullPathName () << "\n";
        return 1;
    }
    juce::AudioBuffer<float> audio ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples (), 0, true, true);
    const double rate = reader->sampleRate;
    if (audio.getMagnitude (0, 0, audio.getNumSamples ()) < 0.05f)
    {
        std::cerr << "the recording is silent\n";
        return 3;
    }

    const auto clicks = findClicks (audio, rate);
    const double beat = 60.0 / bpm * rate;
    int off = 0, oneBeat = 0;
    std::cout << "clicks at";
    for (size_t k = 0; k < clicks.size (); ++k)
    {
        std::cout << " " << clicks[k];
        if (k == 0)
            continue;
        const double gap = (double)(clicks[k] - clicks[k - 1]);
        if (std::abs (gap - beat) > 0.002 * rate)
            ++off;
        else
            ++oneBeat;
    }
    std::cout << " (a beat is " << beat << " frames)\n";
    if (oneBeat < 3)
    {
        std::cerr << "fewer than four clicks a beat apart\n";
        return 1;
    }
    if (off > 0)
    {
        std::cerr << off << " clicks off the beat of " << bpm << " bpm or a beat missing\n";
        return 1;
    }
    return 0;
}
