#pragma once

#include "audiokit/core/AudioSourceChain.h"
#include "audiokit/core/BlockSizeLimitingSource.h"
#include "audiokit/core/GainAudioSource.h"
#include "audiokit/stretch/DurmixAudioSource.h"
#include "engine/core/HostBeatFollower.h"
#include "engine/core/SonivoLoopMixer.h"
#include "engine/core/SonivoMasterTimeline.h"
#include "engine/looptime/TriggerSyncMasterSource.h"

#include <atomic>

class SonivoEngine;
class SnapParameterFactory;

/** The last stage of the engine at 44100 Hz: pulls the loop mixer through the master stretch
    source, a 128-frame block limiter and the master gain. Around that it applies the loops'
    trigger requests at the start of every block, mixes a 64-frame cross-fade into the first
    stereo pair after a trigger change (from the mix before it, unless that was silent), and
    follows the tempo:

    - "masterBpm" / "outputBpm": the one that is still 0 (no tempo yet) takes the other's
      value; with real-time master stretching on the mix is stretched by master / output,
      otherwise a differing output tempo stops every loop and becomes the master tempo.
      Tempi within a millionth of a beat per minute count as equal and a tempo that is not a
      finite number is never copied, so the two settle after one mirrored write;
    - "renderTrigger" does the same stop-and-adopt and always resets itself;
    - "triggerPlayMode" off stops every loop.
    Stopping loops is done by trigger requests (velocity 1.0) applied at the next block,
    because only the audio thread may switch a loop's trigger.

    With real-time master stretching on it also follows a host that tells its beat position:
    lagBehindHostBeat measures how far the mix's content has drifted from the host's beat
    (HostBeatFollower), and the engine moves the mix by it (prepareCrossfadeOut or
    prepareCrossfadeAhead for the cross-fade, skipMix to move it on).

    Lifecycle: built by the engine (after the mixer and the snap factory), destroyed before
    the loops; needs the process settings to outlive it.
    Threads: getNextAudioBlock and prepareCrossfadeOut on the audio thread (the latter may
    nest a render inside a block; that render does not poll trigger requests again); the
    tempo reactions on the thread that changed the tempo; the play-mode and setting
    reactions on the message thread.
*/
class SonivoMasterChain : public tvnControllableAudio::AudioSourceChain,
                          public tvnControllableAPI::ParameterChangeListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SonivoMasterChain>;

    static constexpr int crossfadeLength = 64;
    /** Below this level (-100 dBFS) the mix before a trigger change is taken as silence. */
    static constexpr float inaudible = 1.0e-5f;
    static constexpr int processingBlockSize = 128;

    SonivoMasterChain (SonivoEngine& engine, SonivoLoopMixer& mixer,
                       SnapParameterFactory& snapFactory);
    ~SonivoMasterChain () override;

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** Pre-renders and fades out the next 64 frames of the mix for a cross-fade, resets the
        stretch source and returns its read-ahead in frames; below 1 nothing is done. */
    int prepareCrossfadeOut ();

    /** As prepareCrossfadeOut, for a mix the stretch passes unchanged (nothing read ahead):
        pre-renders its next 64 frames as they sound, which moves the loops on by as much, and
        resets the stretch. */
    void prepareCrossfadeAhead ();

    /** Renders the loop mixer on by frames without sounding them: the loops go on as if
        heard. Audio thread. */
    void skipMix (int frames);

    /** The frames of mix content sounded so far: where the loops stand in the mixer's time,
        less what the stretch read ahead. Audio thread. */
    double getSoundedContent () const noexcept;

    /** The content frames by which the mix lags the host's beat at the start of its block,
        while real-time master stretching is on (0 otherwise, and whenever the follower takes
        a new reference). Audio thread. */
    double lagBehindHostBeat (double beat) noexcept;

    /** The next beat position starts the following afresh (the host stopped or was
        prepared). Any thread. */
    void forgetHostBeat () noexcept { beatFollower.forget (); }

    /** Arms a cross-fade with the given 64 frames (2 channels), faded out here; frames below
        the inaudible level arm none. */
    void armCrossfade (const juce::AudioBuffer<float>& nextFrames);

    /** Mixes the armed cross-fade into the start of a rendered block (channels 0 and 1). */
    void applyCrossfade (const juce::AudioSourceChannelInfo& info);

    void parameterChanged (
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter) override;

    int getCrossfadeRemaining () const noexcept { return crossfadeRemaining; }
    SonivoMasterTimeline& getMasterTimeline () noexcept { return *timeline; }
    /** The last stage: the trigger-sync source with its sync event and grid. */
    TriggerSyncMasterSource& getSyncSource () noexcept { return *syncSource; }
    tvnControllableAudio::DurmixAudioSource& getStretchSource () noexcept { return *stretch; }
    int readAheadFrames () const noexcept;

    tvnControllableHandle::BoolParamDefHandle triggerPlayMode{"triggerPlayMode"};
    tvnControllableHandle::BoolParamDefHandle triggerPlayModeAvailable{"triggerPlayModeAvailable"};
    tvnControllableHandle::FloatParamDefHandle masterBpm{"masterBpm"};
    tvnControllableHandle::FloatParamDefHandle outputBpm{"outputBpm"};
    tvnControllableHandle::BoolParamDefHandle renderTrigger{"renderTrigger"};

private:
    bool isRealtimeStretchingOn () const noexcept;
    void applyTriggerRequests ();
    void setStretchFactor (double factor);
    /** Renders the next 64 frames into the cross-fade and restores the timeline; feedSilence
        keeps the stretch from pulling the mix meanwhile. */
    void preRenderCrossfade (bool feedSilence);

    SonivoEngine& engine;
    SonivoLoopMixer& mixer;
    tvnControllableLib::FloatShortcutValue stretchFactorValue;
    tvnControllableLib::FloatShortcutValue readAheadValue;
    int crossfadeRemaining = 0;
    juce::AudioBuffer<float> crossfadeBuffer{2, crossfadeLength};
    juce::AudioBuffer<float> preRenderBuffer{2, crossfadeLength};
    juce::AudioBuffer<float> skipBuffer{2, 1024};
    bool renderingCrossfade = false;
    HostBeatFollower beatFollower;

    juce::ReferenceCountedObjectPtr<SonivoMasterTimeline> timeline;
    tvnControllableAudio::DurmixAudioSource::Ptr stretch;
    juce::ReferenceCountedObjectPtr<tvnControllableAudio::BlockSizeLimitingSource> limiter;
    juce::ReferenceCountedObjectPtr<tvnControllableAudio::GainAudioSource> gain;
    TriggerSyncMasterSource::Ptr syncSource;
    tvnControllableAPI::Parameter::Ptr realtimeStretchingSetting;
    tvnControllableLib::BoolShortcutValue realtimeStretchingValue;

    JUCE_DECLARE_NON_COPYABLE (SonivoMasterChain)
};
