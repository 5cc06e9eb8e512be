#pragma once

#include "audiokit/core/AudioSourceProvider.h"
#include "audiokit/core/CrossfadeableSource.h"
#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/BasicControllable.h"
#include "controllable/lib/ShortcutValues.h"
#include "engine/looptime/EndOfLoopEvent.h"
#include "engine/looptime/LoopTimeHost.h"

#include <atomic>

class TriggerSyncMasterSource;

/** The last stage of a loop's chain: turns the loop's "trigger" into its "playing" state and
    shapes the sound with a linear attack after a note-on ("envelopeAttack" frames) and a
    linear release after a note-off ("envelopeRelease" frames). A note-on returns the loop to
    its begin and starts it at once, or, when the trigger-sync source says so, leaves it
    waiting (trigger on, playing off) for the sync event; a note-on during the release
    restarts the attack from the loop begin.

    Trigger changes are only counted when they are reported (on whatever thread wrote
    "trigger"); the note-on and note-off themselves run on the audio thread, in
    processTriggerChanges, which the loop calls at the top of every block. So a change made on
    the message thread takes effect at the loop's next block and the sync list, the end-of-loop
    event and "playing" are only ever touched by the audio thread.

    Lifecycle: reference counted; built by the loop with its "playing" and "trigger", its
    end-of-loop event and the sync source (null for a loop without an engine), and appended
    as the chain's last provider. Listens directly to "trigger" until destroyed.
    Threads: parameterChanged on any thread; everything else on the audio thread.
*/
class TriggerEnvelopeSource : public tvnControllableLib::BasicControllable,
                              public tvnControllableAudio::ChainableAudioSourceProvider,
                              public juce::AudioSource,
                              public tvnControllableAPI::ParameterChangeListener,
                              public tvnControllableAudio::CrossfadeableSource
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TriggerEnvelopeSource>;
    using Parameter = tvnControllableAPI::Parameter;

    static constexpr int maximumLength = 264600; // 6 s at 44100 Hz

    TriggerEnvelopeSource (LoopTimeHost& loop, Parameter* playing, Parameter* trigger,
                           EndOfLoopEvent& endOfLoop, TriggerSyncMasterSource* sync);
    ~TriggerEnvelopeSource () override;

    void prepareToPlay (int, double) override {}
    void releaseResources () override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    juce::AudioSource* getAudioSource () override { return this; }
    bool hasControllable () override { return true; }
    tvnControllableAPI::Controllable* getControllable () override { return this; }
    void inputChanged (tvnControllableAudio::AudioSourceChain* chain,
                       tvnControllableAudio::AudioSourceProvider* previousInput,
                       tvnControllableAudio::AudioSourceProvider* newInput) override;

    /** "trigger" was reported changed: counted for the next block. */
    void parameterChanged (const Parameter::Ptr& parameter) override;

    /** Carries out the trigger changes reported since the last call; true when a note-on
        was among them (the loop starts again from its begin). Audio thread, at the top of
        the loop's block, before the loop looks at "playing". */
    bool processTriggerChanges ();

    /** A trigger change was reported that processTriggerChanges has not taken up yet: the
        loop's next block starts with a note-on or note-off. Audio thread. */
    bool hasTriggerChangePending () const noexcept
    {
        return triggerChanges.load (std::memory_order_acquire) != changesSeen;
    }

    /** What it would render for a cross-fade now is silence whatever its input: stopped, at
        the first frame of an attack, or at a release level of 0. Audio thread. */
    bool rendersSilenceForCrossfade () const noexcept;

    /** The trigger as the envelope last took it up is on while the loop is not playing. */
    bool isWaitingForSync () const noexcept;

    /** Starts a waiting loop (the sync event's call). Audio thread. */
    void startFromSync ();

    /** The loop moves the release start (its count of frames at the note-off). */
    void setReleaseStart (int frames) noexcept { releaseStart = frames; }

    int getReleaseStart () const noexcept { return releaseStart; }
    float getEnvelopeLevel () const noexcept { return envelopeLevel; }
    float getReleaseLevel () const noexcept { return releaseLevel; }
    LoopTimeHost& getLoop () const noexcept { return loop; }

    tvnControllableHandle::IntParamDefHandle envelopeAttack{"envelopeAttack"};
    tvnControllableHandle::IntParamDefHandle envelopeRelease{"envelopeRelease"};

private:
    void noteOn ();
    void noteOff ();
    void clearOutput (const juce::AudioSourceChannelInfo& info);

    LoopTimeHost& loop;
    EndOfLoopEvent& endOfLoop;
    TriggerSyncMasterSource* const sync;
    Parameter::Ptr playingParameter, triggerParameter;
    tvnControllableLib::BoolShortcutValue playingWriter, triggerReader;
    juce::AudioSource* inputSource = nullptr;

    int attackLength = 16;
    int releaseLength = 220;
    float envelopeLevel = 1.0f;
    float releaseLevel = 0.0f;
    int releaseStart = -1;

    std::atomic<unsigned> triggerChanges{0};
    unsigned changesSeen = 0;
    std::atomic<bool> triggerTaken{false};
};
