#pragma once

#include "controllable/handle/ParamDefHandles.h"
#include "dsp/intonix/IntonixIf.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>

namespace tvnControllableAudio
{
/** The parameters that the Intonix chain and the Intonix source share, with their ranges,
    defaults and texts ("50%", "46ms", "C"), and the push of their values into an engine.
    The map points default to the "major" mapping (0 0 2 2 4 5 5 7 7 9 9 11).

    It only defines the parameters; each owner registers them in its own order.
    Threads: defined on the constructing thread; pushInto runs on the processing thread and
    reads the values through their storage.
*/
struct IntonixParameterSet
{
    IntonixParameterSet ();

    /** Sends the analysis settings and the twelve pitch-class offsets, rotated from the
        root's degrees to absolute classes (0 = C). */
    void pushInto (IntonixIf& engine) const;

    /** Blends the first frames of the dry signal into the corrected output in place, by
        "intonix.dryWetFactor" (1 = corrected only), on the channels both buffers have. */
    void mixDryIntoWet (const juce::AudioSourceChannelInfo& wet, const juce::AudioBuffer<float>& dry,
                        int frames) const noexcept;

    /** The offset in semitones of absolute pitch class (degree + root) mod 12. */
    static float offsetOf (int degree, int mapPoint, int pitchOffset) noexcept;

    tvnControllableHandle::FloatParamDefHandle sensitivityFactor{"intonix.sensitivityFactor"};
    tvnControllableHandle::FloatParamDefHandle transientFactor{"intonix.transientFactor"};
    tvnControllableHandle::FloatParamDefHandle smoothingFactor{"intonix.smoothingFactor"};
    tvnControllableHandle::FloatParamDefHandle pitchCorrectFactor{"intonix.pitchCorrectFactor"};
    tvnControllableHandle::FloatParamDefHandle dryWetFactor{"intonix.dryWetFactor"};
    tvnControllableHandle::IntParamDefHandle rootPitch{"intonix.rootPitch"};
    tvnControllableHandle::IntParamDefHandle pitchOffsetInSemitones{
        "intonix.pitchOffsetInSemitones"};
    tvnControllableHandle::BoolParamDefHandle isEnabled{"intonix.isEnabled"};
    std::array<std::unique_ptr<tvnControllableHandle::IntParamDefHandle>, 12> mapPoints;
};
} // namespace tvnControllableAudio
