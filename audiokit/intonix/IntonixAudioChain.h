#pragma once

#include "audiokit/intonix/IntonixParameterSet.h"
#include "audiokit/intonix/IntonixUnit.h"
#include "audiokit/intonix/IntonixWorker.h"
#include "audiokit/stretch/EventCrossfadeAudioChain.h"
#include "dsp/resample/CBuffSrc.h"

#include <array>
#include <atomic>
#include <memory>

namespace tvnControllableAudio
{
/** An event cross-fade chain whose whole output passes through the pitch correction: the
    members render into the chain's input buffer, the engine corrects it, and the result is
    mixed with the dry signal, which a ring delays by the engine's latency. Fed what the
    engine asks, the corrected output keeps step with the uncorrected one, so the members and
    the timeline run ahead of the output by the latency. Each block publishes the smoothed
    levels of the twelve pitch classes in "intonix.chroma".

    Restarts: the owner calls armRestart when a loop's trigger is released and requestRestart
    when it is triggered. A restart switches to the other of two units, which is already
    reset; the unit left behind is reset and fed the restart's first block by the chain's
    worker thread, so that the next restart of the same audio (the same piece length and
    input, frame for frame) only copies that block; any other restart computes its own. The
    worker is started when the correction is switched on and sleeps between restarts; a
    restart only wakes it, so the audio thread neither creates threads nor allocates.

    "intonix.isEnabled" switches the correction; an owner given with setLoopOwner limits how
    many of its loops have it on (none given: the chain is no loop and never limited).

    Lifecycle: reference counted. prepareToPlay sizes every buffer for blocks of up to
    maxPieceFrames frames (larger blocks are rendered in pieces of that size), creates the
    engine instances and the worker when the correction is on; releaseResources asks both
    units to reset and joins the worker (the next prepareToPlay starts one again). Switching
    the correction off and the destructor join the worker too.
    Threads: blocks, armRestart and requestRestart on the audio thread; parameterChanged and
    setIntonixEnabled on the message or preparing thread. A host may prepare or release on a
    thread of its own while the message thread switches the correction: the switch,
    prepareToPlay and releaseResources take one lock, so that two threads never join or
    start the worker at once. A switch waits until the audio
    thread has left the corrected path, and joins the worker, before it touches the units or
    the dry ring, so no instance is disposed while a block or a worker may use it. The audio
    thread waits only for an unfinished worker at a restart.
*/
class IntonixAudioChain : public EventCrossfadeAudioChain
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<IntonixAudioChain>;

    /** Answers the owner's questions about its other loops. */
    class LoopOwner
    {
    public:
        virtual ~LoopOwner () = default;
        /** Loops other than this one whose "intonix.isEnabled" is true. */
        virtual int countOtherLoopsWithIntonixOn (const IntonixAudioChain& loop) = 0;
        /** The largest number of loops that may have the correction on at once. */
        virtual int getMaxIntonixInstanceCount () = 0;
    };

    /** Starts the chain's restart worker, whose job calls chain.runWorker (unitIndex). */
    class WorkerStarter
    {
    public:
        virtual ~WorkerStarter () = default;
        /** Called off the audio thread when the correction is switched on: the worker, or
            null when none could be started. Must not throw. */
        virtual std::unique_ptr<IntonixWorker> start (IntonixAudioChain& chain) = 0;
    };

    explicit IntonixAudioChain (tvnControllableLib::ForwardingStrategy* strategy);
    ~IntonixAudioChain () override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources () override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;
    void parameterChanged (
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter) override;

    void setIntonixEnabled (bool on);

    void armRestart ();
    void requestRestart ();

    /** The worker's body: feeds the worker input to unit unitIndex. */
    void runWorker (int unitIndex);

    /** Not owned; null makes the chain no loop. Set before the correction is switched. */
    void setLoopOwner (LoopOwner* owner) noexcept { loopOwner = owner; }
    /** Not owned; null restores the default (a real-time thread). Takes effect when the
        correction is next switched on. */
    void setWorkerStarter (WorkerStarter* starter) noexcept { workerStarter = starter; }

    /** The default start: an IntonixWorker that runs chain.runWorker; null when its thread
        cannot be created. */
    static std::unique_ptr<IntonixWorker> startRealtimeWorker (IntonixAudioChain& chain) noexcept;

    bool hasWorker () const noexcept { return worker != nullptr; }

    bool isProcessingEnabled () const noexcept { return processingEnabled.load (); }
    int getCurrentUnit () const noexcept { return currentUnit; }
    IntonixUnit& getUnit (int index) noexcept { return units[(size_t)index]; }
    const std::array<float, 13>& getLevels () const noexcept { return levels; }
    float getFallCoefficient () const noexcept { return fallCoefficient; }
    int getDryFramesHeld () const noexcept { return dryDelay.getNumFramesAvailable (); }
    int getBufferFrames () const noexcept { return inputBuffer.getNumSamples (); }
    bool isRestartPending () const noexcept
    {
        return restartArmed || restartInBlock || switchPending;
    }

    /** The largest piece the buffers are sized for. */
    static constexpr int maxPieceFrames = 128;

protected:
    void updateEngine (juce::AudioSourceChannelInfo& out);

private:
    class ChainParametersListener : public tvnControllableAPI::ParameterChangeListener
    {
    public:
        explicit ChainParametersListener (IntonixAudioChain& owner) : chain (owner) {}
        ~ChainParametersListener () override { stopListening (); }
        void parameterChanged (
            const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&) override;
        void listenTo (tvnControllableAPI::Controllable& controllable);
        void stopListening ();

    private:
        IntonixAudioChain& chain;
        juce::ReferenceCountedArray<tvnControllableAPI::Parameter> parameters;
    };

    void renderPiece (const juce::AudioSourceChannelInfo& piece, bool first);
    void switchUnits (juce::AudioSourceChannelInfo& out);
    void finishInBlockRestart (const juce::AudioSourceChannelInfo& piece, int frames);
    void pushParameters ();
    void meterLevels (int need);
    void mixDry (juce::AudioSourceChannelInfo& out);
    void stopWorker ();
    void waitForWorker () const;
    void waitForAudioThreadToLeave () const;
    void setEnabledParameter (bool value);

    IntonixParameterSet params;
    tvnControllableHandle::FloatParamDefHandle chroma;
    tvnControllableHandle::BoolParamDefHandle wasDisabledDueToInstanceLimit{
        "intonix.wasDisabledDueToInstanceLimit"};

    std::array<IntonixUnit, 2> units;
    int currentUnit = 0;
    int blockSize = 0;
    float riseCoefficient = 0.0f, fallCoefficient = 0.0f;
    std::array<float, 13> levels{};
    double sampleRate = 44100.0;
    double armedBlockGate = 0.0;

    juce::AudioBuffer<float> inputBuffer, restartBuffer, workerInputBuffer, alternateOutputBuffer;
    juce::AudioSourceChannelInfo inputInfo, restartInfo, workerInputInfo, alternateOutputInfo;
    CBuffSrc dryDelay;

    bool restartArmed = false, restartInBlock = false, switchPending = false;
    // Changed only while the audio thread is kept off the corrected path.
    std::unique_ptr<IntonixWorker> worker;
    // A job was posted at the last switch: its result may serve the next one.
    bool workerResultPending = false;
    // The output frames of the posted job's block, for a reset the worker carries out.
    int workerBlockFrames = 0;
    // The input a reset engine asked for restartFrames output frames at the last switch.
    int restartFrames = 0, restartNeed = 0;
    std::atomic<bool> workerDone{true};
    std::atomic<bool> inputParametersChanged{false};
    std::atomic<bool> processingEnabled{false};
    std::atomic<bool> audioThreadInside{false};
    std::atomic<int> workerUnit{-1};
    // The value this chain last wrote into "intonix.isEnabled" itself (-1: none pending), so
    // that the late report of its own write is not taken for the user's.
    int ownEnabledWrite = -1;

    LoopOwner* loopOwner = nullptr;
    WorkerStarter* workerStarter = nullptr;
    ChainParametersListener parametersListener{*this};
    // Held by the switch, prepareToPlay and releaseResources (never by the audio thread).
    juce::CriticalSection switchLock;

    JUCE_DECLARE_NON_COPYABLE (IntonixAudioChain)
};
} // namespace tvnControllableAudio
