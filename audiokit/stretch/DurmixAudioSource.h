#pragma once

#include "audiokit/core/AudioSourceProvider.h"
#include "audiokit/core/CrossfadeableSource.h"
#include "audiokit/stretch/DurmixEngine.h"
#include "controllable/api/ParameterChangeListener.h"
#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/BasicControllable.h"

#include <atomic>
#include <memory>

namespace tvnControllableAudio
{
/** A chain member that time-stretches and pitch-shifts its input through one stretch engine,
    chosen by "durmixProcMode" ("Pro V3", "Efficient V3", "Pro", "Efficient", "Transient";
    internal modes 10, 11, 0, 2, 1). Its factors are the parameters "stretchFactor" (output
    over input duration), "pitchFactor" and "formantFactor" (the engine gets the reciprocal),
    with the views "pitchSemitones", "pitchCents" and "stretchLinear" (log10 of 1 / stretch).
    "durmixReadAhead" counts the input frames pulled ahead of the output.

    With bypassAtUnity and all three factors within 0.001 of 1 the input passes unchanged;
    otherwise blocks are rendered in engine calls of at most 128 output frames. A mode change
    takes effect at the next processed block (the only block that allocates). An engine that
    cannot be created leaves the source rendering silence. As a crossfadeable member it saves
    the root's input position that matches the output already produced, and restoreState
    resets the engine and seeks the root back there (on a looping root a position before its
    start is that far before its end).

    Lifecycle: reference counted; prepareToPlay creates the engine and sizes the input arrays
    for the largest need the factor ranges allow; a second prepareToPlay only resets;
    releaseResources frees both.
    Threads: rendering (audio or pre-render thread), prepare, release, reset and restoreState
    take the source's recursive lock; parameters are written from the message thread and read
    through their storage; feedSilence is set by the rendering thread only.
*/
class DurmixAudioSource : public ChainableAudioSourceProvider,
                          public juce::AudioSource,
                          public tvnControllableLib::BasicControllable,
                          public CrossfadeableSource,
                          private tvnControllableAPI::ParameterChangeListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DurmixAudioSource>;

    explicit DurmixAudioSource (bool bypassAtUnity);
    ~DurmixAudioSource() override;

    juce::AudioSource* getAudioSource() override { return this; }
    bool hasControllable() override { return true; }
    tvnControllableAPI::Controllable* getControllable() override { return this; }
    void inputChanged (AudioSourceChain* chain, AudioSourceProvider* previousInput, AudioSourceProvider* newInput) override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** Clears the engine's state, the read-ahead and the factors last sent. */
    void reset();

    void saveState() override;
    void restoreState() override;

    int getInputCapacity() const noexcept { return inputCapacity; }
    int getCurrentMode() const noexcept { return currentMode; }
    bool hasEngine() const noexcept { return engine != nullptr; }

    /** While set, the engine is fed silence instead of the input and read-ahead is not counted. */
    bool feedSilence = false;

    /** Output frames per engine call: the engine's render block. */
    static constexpr int renderBlockSize = 128;

private:
    void parameterChanged (const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter) override;
    int selectedModeIndex() const;
    void createEngine();
    void destroyEngine();
    void allocateInputBuffers (int frames);
    void freeInputBuffers();
    void resetLocked();
    void renderPiece (juce::AudioSource* input, juce::AudioBuffer<float>& out, int start, int frames, double stretch);

    juce::CriticalSection lock;
    std::unique_ptr<DurmixEngine> engine;
    int blockSize = renderBlockSize;
    double sampleRate = 44100.0;
    float* inputArrays[2] = { nullptr, nullptr };
    int inputCapacity = 0;
    juce::AudioBuffer<float> inputBuffer;
    static constexpr int modeTable[5] = { 10, 11, 0, 2, 1 };
    int currentMode = 0;
    std::atomic<int> modeIndex { 2 };
    const bool bypassAtUnity;

    tvnControllableHandle::FloatParamDefHandle pitchFactor;
    tvnControllableHandle::FloatParamDefHandle pitchSemitones;
    tvnControllableHandle::FloatParamDefHandle pitchCents;
    tvnControllableHandle::FloatParamDefHandle stretchFactor;
    tvnControllableHandle::FloatParamDefHandle stretchLinear;
    tvnControllableHandle::FloatParamDefHandle formantFactor;
    tvnControllableHandle::StringParamDefHandle durmixProcMode;
    tvnControllableHandle::FloatParamDefHandle durmixReadAhead;

    double lastStretch = -1.0;
    double lastPitch = -1.0;
    double lastInverseFormant = -1.0;
    int savedPosition = 0;

    JUCE_DECLARE_NON_COPYABLE (DurmixAudioSource)
};
} // namespace tvnControllableAudio
