#pragma once

#include "audiokit/core/AudioSourceProvider.h"
#include "controllable/lib/ShortcutValues.h"
#include "engine/core/SonivoLoop.h"

#include <array>
#include <atomic>
#include <cstdint>

class SonivoEngine;
class SonivoPrelistenChain;
class TriggerSyncMasterSource;

/** The source that the master chain pulls once per block: renders every loop of the engine
    into a scratch pair and adds it to the output pair of the loop's "outputBus" (channels
    2 * bus and 2 * bus + 1, or where setBusChannels puts the bus), honouring solo and mute.
    While real-time master stretching is on, every loop goes to channels 0 and 1; a bus past
    the last, one the host has switched off, or one whose pair the output does not have goes
    there too. A stopped loop parked at its loop begin is not rendered; every other loop is
    rendered, muted or not, so that its events and positions advance.

    Solo and mute: the mixer owns one solo and one mute bit per loop and mirrors them into the
    loops' "soloed" and "muted". Solo is exclusive, and a loop is never soloed and muted at
    once: soloing a muted loop unmutes it, muting a soloed one un-solos it. The bits live in
    fixed-size atomic words, so the audio thread reads them without tearing and without a
    lock; a block may see a change made meanwhile only partly.

    Lifecycle: reference counted; built by the engine before its loops, over the engine's loop
    list (which must outlive it); prepared and released by the master chain. prepareToPlay
    sizes the scratch pair; a larger block is rendered in pieces, so rendering never
    allocates.
    Threads: rendering, prepareToPlay and releaseResources on the audio thread;
    setLoopSoloed, setLoopMuted and attachTempo on the message thread; setBusChannels on any
    thread (the audio thread reads each bus's channel atomically).

    Prelisten: after the loops, the prelisten chain (when attached) renders the same way, at
    the setting "prelistenLevel" on the bus of "prelistenOutputBus"; at the start of each
    block it carries out the chain's pending tempo sync.
*/
class SonivoLoopMixer : public tvnControllableAudio::AudioSourceProvider, public juce::AudioSource
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SonivoLoopMixer>;

    static constexpr int maxLoops = 128;
    static constexpr int numBuses = 16;

    explicit SonivoLoopMixer (const juce::ReferenceCountedArray<SonivoLoop>& loops);
    ~SonivoLoopMixer () override;

    juce::AudioSource* getAudioSource () override { return this; }
    bool hasControllable () override { return false; }

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources () override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** Solos a loop (un-soloing any other and unmuting it) or un-solos it. An index without
        a loop is ignored. */
    void setLoopSoloed (int loopIndex, bool soloed);
    /** Mutes a loop (un-soloing it) or unmutes it. */
    void setLoopMuted (int loopIndex, bool muted);

    /** Brings the bits of the given loops in line with their "muted" and "soloed" flags, for a
        restore that wrote the flags but not the bits: every flag is read first, then each loop
        in turn is muted or unmuted and then soloed or un-soloed. (Each call writes the bits
        back into the flags, so a loop unmuted here would otherwise lose its restored solo.)
        Message thread. */
    void adoptLoopFlags (const juce::Array<int>& loopIndexes);
    /** adoptLoopFlags for every loop. */
    void adoptAllLoopFlags ();

    bool isLoopSoloed (int loopIndex) const noexcept { return testBit (soloedLoops, loopIndex); }
    bool isLoopMuted (int loopIndex) const noexcept { return testBit (mutedLoops, loopIndex); }

    /** Where each bus's pair begins in the output block: a host that switches some buses
        off packs the pairs of the others (buses 0 and 3 on: bus 3 is channels 2 and 3). A
        negative entry: the host has no such bus, whose loops go to channels 0 and 1. Until
        set, bus b is channels 2b and 2b + 1. */
    void setBusChannels (const std::array<int, numBuses>& firstChannels) noexcept;
    int getBusChannel (int bus) const noexcept;

    void attachTempo (tvnControllableAPI::Parameter* masterBpm);
    /** Follows the setting that sends every loop to the first pair when on. */
    void attachRealtimeStretchingSetting (tvnControllableAPI::Parameter* setting);
    double getMasterTempo () const noexcept { return masterTempo.get (); }

    /** Renders the prelisten chain after the loops, scaled by the level setting and routed to
        the bus setting, and syncs it to the first loop of the trigger-sync list. Message
        thread, before the first block; the chain and the sync source must outlive the
        mixer's rendering. */
    void attachPrelisten (SonivoPrelistenChain* chain, TriggerSyncMasterSource* syncSource,
                          tvnControllableAPI::Parameter* levelSetting,
                          tvnControllableAPI::Parameter* busSetting);

    /** Beats the first loop of the trigger-sync list has played since its sample start at
        the master tempo (its own when it resamples in "Pitch-Speed"); 0 without a tempo or
        without a loop in the list. Audio thread. */
    double getSyncBeatPosition () const noexcept;

    /** The frames of mix rendered so far, less those the loops were stepped back by
        (stepBack): where the loops stand in the mix's own time. Audio thread. */
    juce::int64 getContentPosition () const noexcept { return contentPosition; }
    /** The engine stepped the playing loops back by frames, to replay them from memory. Audio
        thread. */
    void stepBack (int frames) noexcept { contentPosition -= frames; }

private:
    /** The frames over which the loops' windows for asking ahead are spread: up to four
        blocks of up to 128 frames; blocks of 512 frames and more look one block ahead. */
    static constexpr int touchedFramesAhead = 512;

    /** The frames over which every parked loop is asked once for its note-on state: about
        23 ms, well within the time the streamed samples of playing loops take to push it out
        of the caches; 72 parked loops are asked 9 a block at 128 frames, 3 at 32. */
    static constexpr int parkedRoundFrames = 1024;

    using Bits = std::array<std::atomic<std::uint64_t>, maxLoops / 64>;

    static bool testBit (const Bits& bits, int index) noexcept;
    static void writeBit (Bits& bits, int index, bool on) noexcept;
    static bool anyBit (const Bits& bits) noexcept;
    static int highestBit (const Bits& bits) noexcept;

    bool isLoopIndex (int loopIndex) const noexcept;
    void updateLoopSoloMute (int loopIndex);
    int findLoopIndex (SonivoLoop& loop) const noexcept;
    void renderPiece (const juce::AudioSourceChannelInfo& info, bool routeByBus);
    void addToBus (const juce::AudioSourceChannelInfo& info, int bus, int frames);
    /** Asks the next few of the piece's parked loops (the first parked of parkedLoops), in
        turn, to keep their note-on state in the caches (SonivoLoop::keepNoteOnStateCached). */
    void askParkedLoops (int parked, int frames) noexcept;

    const juce::ReferenceCountedArray<SonivoLoop>& loops;
    SonivoPrelistenChain* prelisten = nullptr;
    TriggerSyncMasterSource* triggerSync = nullptr;
    tvnControllableLib::FloatShortcutValue prelistenLevel;
    tvnControllableLib::IntShortcutValue prelistenBus;
    juce::AudioBuffer<float> scratch;
    int scratchCapacity = 0;
    int nextParkedToAsk = 0; // the loop from which askParkedLoops goes on; audio thread
    std::array<int, maxLoops> parkedLoops{}; // the piece's parked loops, in order; audio thread
    tvnControllableLib::FloatShortcutValue masterTempo;
    tvnControllableLib::BoolShortcutValue realtimeStretching;
    Bits mutedLoops{}, soloedLoops{};
    std::array<std::atomic<int>, numBuses> busChannels;
    juce::int64 contentPosition = 0; // audio thread

    JUCE_DECLARE_NON_COPYABLE (SonivoLoopMixer)
};
