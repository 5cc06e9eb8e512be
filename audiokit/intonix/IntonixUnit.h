#pragma once

#include "audiokit/intonix/AbstractThreadSafeProcessingUnit.h"
#include "dsp/intonix/IntonixIf.h"

#include <atomic>

namespace tvnControllableAudio
{
/** The processing unit of the pitch-correction engine. resetRequested marks a reset that the
    thread which processes the unit carries out before it next uses the instance.

    Instances come from a process-wide engine factory, IntonixIf's own unless replaced with
    setEngineFactory (tests install a stand-in engine that way). Each is switched to hear a
    lead-in of silence after a reset (IntonixIf::setLeadIn): audio that starts at a reset is
    corrected from its first frame.

    Threads: as the template; resetRequested may be set from any thread.
*/
class IntonixUnit : public tarvon::AbstractThreadSafeProcessingUnit<IntonixIf>
{
public:
    struct EngineFactory
    {
        int (*create) (IntonixIf*& out, int maxBlockSize, int numChannels,
                       float sampleRate) = nullptr;
        int (*destroy) (IntonixIf*& instance) = nullptr;
    };

    IntonixUnit () = default;
    ~IntonixUnit () override = default;

    bool prepareInstance (const tarvon::ProcessingSetup&, const juce::NamedValueSet&) override
    {
        return true;
    }

    /** Feeds input.numSamples frames of every input channel; writes at output.startSample
        and sets output.numSamples to the frames the engine produced. */
    int process (juce::AudioSourceChannelInfo& input,
                 juce::AudioSourceChannelInfo& output) override;

    void requestReset () override { resetRequested.store (true); }
    std::unique_ptr<InstanceDisposal> createInstanceDisposal () override;

    /** Carries out a pending reset on the active instance; returns that instance (or null). */
    IntonixIf* takePendingReset ();

    /** Installs a factory for every unit's later configure; returns the previous one. */
    static EngineFactory setEngineFactory (EngineFactory factory);
    static EngineFactory getEngineFactory ();

    /** The input frames a freshly reset engine of the installed factory asks for before its
        first block of pieceFrames at rate (0 when it refuses the rate). Learning it means
        building a whole engine, so the answer is kept per factory, rate and piece size (an
        engine with many loops prepares every loop's chain at the same rate) until
        setEngineFactory installs a factory. Any thread. */
    static int inputNeedOfAResetEngine (double rate, int pieceFrames);

    std::atomic<bool> resetRequested{false};

    /** Channels one process call handles; more are ignored. */
    static constexpr int maxChannels = 8;
};
} // namespace tvnControllableAudio
