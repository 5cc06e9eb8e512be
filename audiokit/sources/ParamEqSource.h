#pragma once

#include "audiokit/core/AudioSourceProvider.h"
#include "audiokit/core/CrossfadeableSource.h"
#include "audiokit/sources/ParameterInterpolator.h"
#include "controllable/lib/BasicControllable.h"
#include "dsp/eq/CParametricEqIf.h"

#include <array>
#include <atomic>
#include <functional>

namespace tvnControllableAudio
{
/** A chain member that filters the first two channels through up to six identical
    parametric equaliser sections in series: "filterType" picks the design ("Off", "Low",
    "High", "Band", "Notch"), "filterSlope" how many sections run ("12dB" one ... "72dB" six),
    "filterFrequency" and "filterQ" are smoothed over 1024 samples in 64-frame steps.
    "filterGain" is exposed but not used by the processing.

    The frequency glides by equal ratios, two octaves at most per 1024 samples, so that a
    leap across the whole range (automation to the minimum) sweeps the filter over about
    116 ms instead of covering its lowest octaves in one step. Closed faster over a bass, a
    filter cannot follow the tone: it keeps the tone's last value and lets it out as a
    one-sided pulse at the pace of its new, low frequency (six low-pass sections taken from
    5000 Hz to 20 Hz in 1024 samples over a 100 Hz tone at 0.35: a mean of up to 0.22 over
    50 ms, against 0.022 at this pace). The sections let go of their band state as their
    frequency falls (see CParametricEq), so a steep band-pass or high-pass closed over a tone
    does not ring it above its own level.

    After a cross-fade pre-render has passed audio through the sections, the next block resets
    the running sections and takes the frequency and Q targets at once.

    Lifecycle: reference counted; creates its six sections (2 channels, 44100 Hz, bypassed) at
    construction through the section factory and destroys them with itself.
    Threads: type and slope changes arrive on any thread through parameterChanged, which only
    records them in atomics; the sections, their settings and the smoothed values are touched
    by the rendering thread alone, at its next sub-block. Nothing allocates while rendering.
*/
class ParamEqSource : public ChainableAudioSourceProvider,
                      public tvnControllableLib::BasicControllable,
                      public juce::AudioSource,
                      public tvnControllableAPI::ParameterChangeListener,
                      public CrossfadeableSource
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParamEqSource>;

    /** Creates one section for 2 channels at 44100 Hz; returns 0 on success. Sections are
        released with CParametricEqIf::DestroyInstance. */
    using SectionFactory =
        std::function<int (CParametricEqIf*& out, int numChannels, float sampleRate)>;

    static constexpr int numSections = 6;
    static constexpr double octavesPerRamp = 2.0;

    /** The equaliser's type code for each "filterType" choice ("Off" has none). */
    static constexpr int typeCodes[5] = {0, 1, 3, 4, 10};

    explicit ParamEqSource (SectionFactory factory = {});
    ~ParamEqSource() override;

    juce::AudioSource* getAudioSource() override { return &interpolator; }
    bool hasControllable() override { return true; }
    tvnControllableAPI::Controllable* getControllable() override { return this; }
    void inputChanged (AudioSourceChain* chain, AudioSourceProvider* previousInput,
                       AudioSourceProvider* newInput) override;

    /** "filterType" or "filterSlope" changed. */
    void parameterChanged (const tvnControllableAPI::Parameter::Ptr& parameter) override;

    /** Rendering has stopped: a type or slope change recorded since is taken over here, so
        that the first block (a note-on for many loops at once) does not design the filters. */
    void prepareToPlay (int, double) override;
    void releaseResources() override {}

    /** Processes one sub-block in place (called by the interpolator). */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** The next block starts as a new source's first would: the frequency and Q at their
        targets without a glide, every section's delay registers cleared. For a sound that
        starts afresh, which must not ring on what played before. Rendering thread, between
        blocks. */
    void resetToTargets();

    /** Rendering thread or before rendering: the sections that run now. */
    int getActiveSections() const noexcept { return activeSections; }
    CParametricEqIf* getSection (int index) const noexcept { return sections[(size_t)index]; }

private:
    /** Takes a recorded type or slope change over to the sections (rendering thread). */
    void applySettings();
    void sendFrequencyAndQ (bool onlyIfChanged);

    std::array<CParametricEqIf*, numSections> sections{};
    int activeSections = 0;
    float* channelPointers[2] = {nullptr, nullptr};
    tvnControllableHandle::StringParamDefHandle filterType;
    tvnControllableHandle::StringParamDefHandle filterSlope;
    tvnControllableHandle::FloatParamDefHandle filterFrequency;
    tvnControllableHandle::FloatParamDefHandle filterQ;
    tvnControllableHandle::FloatParamDefHandle filterGain;
    ParameterInterpolator interpolator;
    tvnControllableLib::FloatShortcutValue& smoothedFrequency;
    tvnControllableLib::FloatShortcutValue& smoothedQ;
    float lastFrequency = 0.0f;
    float lastQ = 0.0f;
    int currentType = 1;
    bool resetPending = false;
    unsigned sectionsHoldingAudio = 0; // bit i: section i has processed since its last reset

    // Written by parameterChanged, read by the rendering thread.
    std::atomic<int> requestedType{0};
    std::atomic<int> requestedSlope{1};
    std::atomic<bool> settingsChanged{false};

    JUCE_DECLARE_NON_COPYABLE (ParamEqSource)
};
} // namespace tvnControllableAudio
