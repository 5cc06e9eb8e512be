/*
 * Defines ranges, defaults and display texts of the correction's parameters, and carries their
 * current values to the audio side. The constructor derives the map point defaults from the first
 * named scale. During processing, pushInto hands the settings to the engine before a piece is
 * corrected, and mixDryIntoWet blends the dry signal in afterwards.
 */
#include "audiokit/intonix/IntonixParameterSet.h"

#include "audiokit/intonix/IntonixMapping.h"
#include "audiokit/intonix/StringConverter.h"

namespace tvnControllableAudio
{
namespace
{
juce::String percent (double value)
{
    return juce::String (juce::roundToInt (value * 100.0)) + "%";
}
juce::String milliseconds (double value)
{
    return juce::String (juce::roundToInt (value)) + "ms";
}
juce::String noteName (int value)
{
    // Values outside 0..11 give an empty text, not an access beyond the twelve names.
    return juce::isPositiveAndBelow (value, 12) ? getIntonixNoteNames ()[value] : juce::String ();
}

void define (tvnControllableHandle::FloatParamDefHandle& h, double low, double high, double initial,
             juce::String (*text) (double))
{
    h.minimum.set (low);
    h.maximum.set (high);
    h.defaultValue.set (initial);
    h.def->setConverter (new StringConverter<double> (text));
}

void define (tvnControllableHandle::IntParamDefHandle& h, int low, int high, int initial)
{
    h.minimum.set (low);
    h.maximum.set (high);
    h.defaultValue.set (initial);
}

template <typename Atomic> auto read (Atomic* storage) noexcept
{
    // Relaxed loads are atomic one by one but not as a group, so a push during an edit can combine
    // old and new values.
    return storage->load (std::memory_order_relaxed);
}
} // namespace

IntonixParameterSet::IntonixParameterSet ()
{
    define (sensitivityFactor, 0.0, 1.0, 0.5, percent);
    define (transientFactor, 0.0, 1.5, 1.0, percent);
    define (smoothingFactor, 0.0, 300.0, 46.0, milliseconds);
    define (pitchCorrectFactor, 0.0, 1.0, 0.0, percent);
    define (dryWetFactor, 0.0, 1.0, 1.0, percent);
    define (rootPitch, 0, 11, 0);
    // The choices are the values themselves; the converter set below turns them into note names.
    for (int i = 0; i <= 11; ++i)
        rootPitch.choices.add (i);
    rootPitch.def->setConverter (new StringConverter<int> (noteName));
    define (pitchOffsetInSemitones, -12, 12, 0);
    for (int i = -12; i <= 12; ++i)
        pitchOffsetInSemitones.choices.add (i);
    isEnabled.defaultValue.set (false);

    // A temporary mapping computes the defaults, so they follow the same rounding down as a scale
    // chosen by hand: degree 1 goes to 0 and degree 6 to 5.
    IntonixMapping major;
    major.assign (getIntonixScales ()[0]);
    for (int i = 0; i < 12; ++i)
    {
        mapPoints[(size_t)i] = std::make_unique<tvnControllableHandle::IntParamDefHandle> (
            "intonix.mapPoint" + juce::String (i));
        define (*mapPoints[(size_t)i], 0, 11, major.getEntry (i).target);
    }
}

float IntonixParameterSet::offsetOf (int degree, int mapPoint, int pitchOffset) noexcept
{
    // Degree 1 mapped to 0 gives -1, or +1 with a pitch offset of 2. A map point of -1 leaves only
    // the pitch offset. The difference does not wrap: degree 11 mapped to 0 is -11.
    return mapPoint == -1 ? (float)pitchOffset : (float)(pitchOffset + (mapPoint - degree));
}

void IntonixParameterSet::mixDryIntoWet (const juce::AudioSourceChannelInfo& wet,
                                         const juce::AudioBuffer<float>& dry, int frames) const noexcept
{
    const float w = (float)dryWetFactor.direct->load (std::memory_order_relaxed);
    const int channels = juce::jmin (wet.buffer->getNumChannels (), dry.getNumChannels ());
    for (int c = 0; c < channels; ++c)
    {
        // The corrected signal starts at wet.startSample, the dry one at frame 0 of its own
        // buffer.
        float* o = wet.buffer->getWritePointer (c, wet.startSample);
        const float* d = dry.getReadPointer (c);
        for (int i = 0; i < frames; ++i)
            o[i] = o[i] * w + d[i] * (1.0f - w);
    }
}

void IntonixParameterSet::pushInto (IntonixIf& engine) const
{
    engine.setSensitivity ((float)read (sensitivityFactor.direct));
    engine.setTransientFactor ((float)read (transientFactor.direct));
    engine.setSmoothing ((float)read (smoothingFactor.direct));
    engine.setPitchCorrectFactor ((float)read (pitchCorrectFactor.direct));
    const int root = read (rootPitch.direct);
    const int offset = read (pitchOffsetInSemitones.direct);
    // With root 2 (D), degree 1 is class 3 (D#), and its major map point 0 pulls it down a
    // semitone to D; degree 11 wraps from 13 to class 1. Adding 12 before the second remainder
    // keeps the class in 0..11 for a negative sum too.
    for (int i = 0; i < 12; ++i)
        engine.setPitchClassOffset (((i + root) % 12 + 12) % 12,
                                    offsetOf (i, read (mapPoints[(size_t)i]->direct), offset));
}
} // namespace tvnControllableAudio
