#pragma once

// Loops whose neighbouring slices differ, as those of a real drum loop or a riser do: a join
// that brings in sound from outside a slice (the next hit, the loud end of a beat) is heard
// on them, where a steady tone hides it because one slice sounds like the next.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace sonivo::test
{
/** One bar of 4/4 at bpm and 44.1 kHz (frames rounded down, as a loop cut from a recording
    is), stereo: a kick (a sine sweeping down from 160 to 45 Hz) on sixteenths 0, 7 and 10, a
    snare (a noise burst over a 190 Hz tone) on 4 and 12, and hats (short high noise) on 2, 6,
    8 and 14, each decaying; the other sixteenths hold only the tails of the hits before them,
    fading towards silence. The noise comes from a fixed seed. */
inline juce::AudioBuffer<float> makeDrumLoopAudio (double bpm)
{
    constexpr double rate = 44100.0;
    const int frames = (int)(4.0 * 60.0 / bpm * rate);
    const double sixteenth = frames / 16.0;
    juce::AudioBuffer<float> audio (2, frames);
    audio.clear ();
    juce::Random random (104);

    const auto addHit = [&] (int step, const auto& sound, double seconds)
    {
        const int start = (int)std::lround (step * sixteenth);
        const int length = juce::jmin (frames - start, (int)(seconds * rate));
        for (int i = 0; i < length; ++i)
        {
            const float v = (float)sound (i / rate);
            audio.addSample (0, i + start, v);
            audio.addSample (1, i + start, v);
        }
    };
    const auto kick = [] (double t)
    {
        // The phase of a sweep from 160 Hz falling towards 45 Hz within about 30 ms.
        const double phase = juce::MathConstants<double>::twoPi *
                             (45.0 * t + 115.0 * 0.03 * (1.0 - std::exp (-t / 0.03)));
        return 0.8 * std::exp (-t / 0.045) * std::sin (phase);
    };
    const auto snare = [&random] (double t)
    {
        const double noise = 2.0 * random.nextDouble () - 1.0;
        return std::exp (-t / 0.03) *
               (0.45 * noise + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 190.0 * t));
    };
    double lastNoise = 0.0;
    const auto hat = [&random, &lastNoise] (double t)
    {
        // Differences of white noise: most of its power lies high.
        const double noise = 2.0 * random.nextDouble () - 1.0;
        const double high = 0.5 * (noise - lastNoise);
        lastNoise = noise;
        return 0.5 * std::exp (-t / 0.015) * high;
    };
    for (int step : {0, 7, 10})
        addHit (step, kick, 0.4);
    for (int step : {4, 12})
        addHit (step, snare, 0.3);
    for (int step : {2, 6, 8, 14})
        addHit (step, hat, 0.15);
    return audio;
}

/** Frames at 44.1 kHz of a 441 Hz saw (stereo) whose level rises from 0.1 to 1 within each
    beat of 22050 frames (120 bpm) and falls back at the next: the loud end of each beat sits
    right before the quiet start of the next. Peak 0.5. */
inline juce::AudioBuffer<float> makeRisingSawAudio (int frames)
{
    constexpr int beat = 22050;
    juce::AudioBuffer<float> audio (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        const double level = 0.1 + 0.9 * (i % beat) / beat;
        const auto v = (float)(0.5 * level * (2.0 * (i % 100) / 100.0 - 1.0));
        audio.setSample (0, i, v);
        audio.setSample (1, i, v);
    }
    return audio;
}
} // namespace sonivo::test
