#pragma once

#include "audiokit/core/AudioEvent.h"
#include "audiokit/core/AudioSourceChain.h"
#include "controllable/lib/BasicControllable.h"
#include "controllable/lib/ShortcutValues.h"
#include "engine/looptime/LoopTimeHost.h"

#include <algorithm>
#include <array>

class TriggerEnvelopeSource;

/** What the trigger-sync event needs of the engine: its loops' envelopes, in loop order, and
    the cross-fade and memory step of a loop that restarts. */
class TriggerSyncEngine
{
public:
    virtual ~TriggerSyncEngine () = default;

    virtual int getNumLoops () const noexcept = 0;
    virtual TriggerEnvelopeSource* getLoopEnvelope (int index) const noexcept = 0;

    /** Audio thread, just before a waiting loop starts. */
    virtual void prepareLoopRestart (int index) = 0;
};

/** A pass-through stage of the master chain that quantises loop starts in the trigger play
    mode. It keeps the list of loops that play under sync (in start order, never a one-shot
    sample) and an event on the master timeline (in bars) that fires on every point of the
    grid "triggerSyncSnapMode" (4: quarters of a bar) and starts the loops waiting there.
    The first loop of an empty list starts at once and restarts the bar grid at 0.

    Lifecycle: reference counted; built by the engine with the play-mode and master-tempo
    parameters and appended to the master chain, which queues the sync event. The list has
    room for every loop from construction.
    Threads: updateSyncLoop and the event on the audio thread (the envelopes call it from
    their block); nothing here allocates there. The grid's re-timing on the message thread.
*/
class TriggerSyncMasterSource : public tvnControllableLib::BasicControllable,
                                public tvnControllableAudio::ChainableAudioSourceProvider,
                                public juce::AudioSource
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TriggerSyncMasterSource>;
    using Parameter = tvnControllableAPI::Parameter;

    static constexpr int maximumLoops = 72;

    /** Fires on the sync grid while "triggerPlayMode" is on and "masterBpm" is above 0;
        priority 0. */
    class TriggerSyncMasterEvent : public tvnControllableAudio::AbstractAudioEvent,
                                   public tvnControllableAPI::ParameterChangeListener
    {
    public:
        TriggerSyncMasterEvent (TriggerSyncMasterSource& owner, TriggerSyncEngine& engine,
                                Parameter* triggerPlayMode, Parameter* masterBpm);
        ~TriggerSyncMasterEvent () override;

        juce::String describe () override { return "TriggerSyncEvent of master chain"; }
        bool isActive () const override;
        void perform () override;

        /** The grid changed (message thread): re-time when active. */
        void parameterChanged (const Parameter::Ptr& parameter) override;

        int getSyncCount () const noexcept { return syncCount.load (); }

        /** The source is going away (the chain may hold the event a little longer). */
        void detach () noexcept { owner = nullptr; }

    private:
        TriggerSyncMasterSource* owner;
        Parameter::Ptr snapTimes;
        TriggerSyncEngine& engine;
        tvnControllableLib::BoolShortcutValue playMode;
        tvnControllableLib::FloatShortcutValue bpm;
        std::atomic<int> syncCount{0};
    };

    TriggerSyncMasterSource (TriggerSyncEngine& engine, SnapPairFactory& snapFactory,
                             Parameter* triggerPlayMode, Parameter* masterBpm);
    ~TriggerSyncMasterSource () override;

    void prepareToPlay (int, double) override {}
    void releaseResources () override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    juce::AudioSource* getAudioSource () override { return this; }
    bool hasControllable () override { return true; }
    tvnControllableAPI::Controllable* getControllable () override { return this; }

    /** Joining a chain queues the sync event on it (once). */
    void inputChanged (tvnControllableAudio::AudioSourceChain* chain,
                       tvnControllableAudio::AudioSourceProvider* previousInput,
                       tvnControllableAudio::AudioSourceProvider* newInput) override;

    /** Removes (add false) or lists (add true, unless one-shot) the loop. True when the loop
        may start now: always when removing, when fewer than two loops are listed (the grid
        then restarts at 0), or when the play mode is off. Audio thread. */
    bool updateSyncLoop (LoopTimeHost& loop, bool add);

    /** The next grid point more than 1 ÷ (divisions + 1) bar ahead of the master position. */
    double nextSyncTime () const;

    int getNumSyncLoops () const noexcept { return numSyncLoops; }
    LoopTimeHost* getSyncLoop (int index) const noexcept
    {
        return juce::isPositiveAndBelow (index, numSyncLoops) ? syncLoops[(size_t)index] : nullptr;
    }
    TriggerSyncMasterEvent& getSyncEvent () const noexcept { return *syncEvent; }

    juce::ReferenceCountedObjectPtr<tvnControllableAPI::ParameterDef> triggerSyncSnapTimes,
        triggerSyncSnapMode;

private:
    tvnControllableAudio::AudioEventTimeline* getMasterTimeline () const noexcept;

    tvnControllableLib::BoolShortcutValue playMode;
    tvnControllableLib::IntShortcutValue divisions;
    std::array<LoopTimeHost*, maximumLoops> syncLoops{};
    int numSyncLoops = 0;
    juce::ReferenceCountedObjectPtr<TriggerSyncMasterEvent> syncEvent;
    bool eventQueued = false;
    juce::AudioSource* inputSource = nullptr;
};
