#pragma once

#include "audiokit/core/CrossfadeableSource.h"
#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/ShortcutValues.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <vector>

namespace tvnControllableAudio
{
/** The audio source of a member whose parameters must not step the audio: it pulls the
    member's input once per block, then calls the member's processing (the processor) on
    sub-blocks of at most subBlockSize frames and, before each sub-block, moves a smoothed copy
    of every registered float parameter along a linear ramp towards the parameter's value.
    The member reads only the smoothed copies (the shortcut values addParameter returns).
    Sub-blocks are counted from the start of a ramp, not of a block, so that the frames get
    the same values however the caller splits the audio into blocks.

    A ramp always takes the full ramp length from where the smoothed value stands when the
    change is picked up; a change during a ramp restarts it from there. A parameter registered
    with an exponential ramp (a frequency) moves by a constant ratio per sample instead, and a
    leap of more octaves than it may cover in one ramp length takes proportionally longer.
    Each sub-block gets the value the ramp has at the sub-block's end, so the target arrives
    with the sub-block in which the ramp's time ends and not before. While the owner
    pre-renders a cross-fade, the smoothed values stand still. Preparing sets every smoothed
    value to its parameter's value: there is no sound yet to ramp from.

    Lifecycle: owned by its member, which registers its parameters at construction and sets
    the input whenever the member's input changes.
    Threads: parameterChanged runs on whatever thread changed a parameter and only records
    the change in an atomic flag; the rendering thread alone reads the flags, computes steps
    and writes the smoothed values, at its next sub-block. No lock, no allocation while
    rendering.
*/
class ParameterInterpolator : public juce::AudioSource,
                              public tvnControllableAPI::ParameterChangeListener
{
public:
    using Parameter = tvnControllableAPI::Parameter;

    ParameterInterpolator (juce::AudioSource& processor, int subBlockSize,
                           CrossfadeableSource& crossfadeFacet);
    ~ParameterInterpolator() override;

    /** Registers a non-volatile float parameter with its ramp length in samples and returns
        the smoothed value the owner reads; any other parameter gets a reader of 0.0. Call
        before rendering starts. */
    tvnControllableLib::FloatShortcutValue& addParameter (Parameter* parameter, int rampLength);

    /** As addParameter, with a ramp by equal ratios that covers at most octavesPerRamp
        octaves per rampLength samples: a longer leap takes proportionally longer (a value or
        target of 0 or below ramps linearly). */
    tvnControllableLib::FloatShortcutValue& addExponentialParameter (Parameter* parameter,
                                                                     int rampLength,
                                                                     double octavesPerRamp);

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    void parameterChanged (const Parameter::Ptr& parameter) override;

    /** Rendering thread, or while rendering is stopped: every smoothed value takes its target
        at once and the ramps end. */
    void jumpToTargets();

    void setInput (juce::AudioSource* newInput) noexcept
    {
        input.store (newInput, std::memory_order_release);
    }
    bool isRamping() const noexcept { return ramping; }
    int getSubBlockSize() const noexcept { return subBlockSize; }

private:
    struct Entry
    {
        Parameter::Ptr parameter;
        tvnControllableLib::FloatShortcutValue target;
        tvnControllableLib::FloatShortcutValue smoothed;
        std::unique_ptr<tvnControllableHandle::FloatParamDefHandle> shadow;
        int rampLength = 0;
        double octavesPerRamp = 0.0; // above 0: ramps by equal ratios
        double step = 0.0;           // per sample: an increment, or a log ratio when stepIsRatio
        bool stepIsRatio = false;
        std::atomic<bool> changed{false};
    };

    tvnControllableLib::FloatShortcutValue& add (Parameter* parameter, int rampLength,
                                                 double octavesPerRamp);
    static void startRamp (Entry& entry);

    /** Picks up recorded changes: each starts a ramp from the current smoothed value. */
    void takeChanges();

    /** Moves every smoothed value by k samples; true while a ramp is still running. */
    bool advance (int k);

    juce::AudioSource& processor;
    std::atomic<juce::AudioSource*> input{nullptr};
    const int subBlockSize;
    CrossfadeableSource& crossfadeFacet;
    std::vector<std::unique_ptr<Entry>> entries;
    std::atomic<bool> changePending{false};
    bool ramping = false;
    int subBlockPhase = 0; // frames of the current sub-block already processed

    JUCE_DECLARE_NON_COPYABLE (ParameterInterpolator)
};
} // namespace tvnControllableAudio
