#pragma once

#include "audiokit/core/AudioSourceProvider.h"
#include "audiokit/core/SampleRateConverter.h"
#include "controllable/lib/ShortcutValues.h"
#include "engine/core/SnapParameterFactory.h"
#include "engine/core/SonivoEngineDispatcher.h"
#include "engine/core/SonivoLoop.h"
#include "engine/core/SonivoLoopMixer.h"
#include "engine/core/SonivoMasterChain.h"
#include "engine/core/SonivoPrelistenChain.h"

#include <memory>

class SonivoSampleLibrary;
class SonivoSampleManager;

/** The audio engine of one player instance: the 72 loops, the mixer that sums them, the
    master chain that stretches, limits and levels the mix and applies loop triggers with a
    cross-fade, the browser's prelisten chain with its loader thread, the sample manager with its preparation and housekeeping threads, and the
    output converter from the internal 44100 Hz to the host's rate. Its controllable, the
    dispatcher, reaches every engine parameter by dotted path.

    Lifecycle: reference counted; built and destroyed on the message thread by the player
    instance, over the instance's sample library and the process settings, both of which must
    outlive it. The output source is prepared, pulled and released by the processor.
    Threads: setLoopTriggered, prepareLoopRestart and followHostBeat on the audio thread only
    (they allocate and lock nothing); requestLoopTriggered from any thread; everything else on
    the message thread. keyNames is filled by the first engine of the process and read-only
    afterwards.
*/
class SonivoEngine : public tvnControllableAudio::AudioSourceProvider,
                     public tvnControllableAudio::IntonixAudioChain::LoopOwner,
                     public TriggerSyncEngine
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SonivoEngine>;

    static constexpr int numLoops = 72;
    static constexpr int loopMemorySize = 27648;
    static constexpr double internalSampleRate = 44100.0;
    static constexpr int outputChannels = 32;
    /** How long renderLoopToFile waits for its copy's length to follow a new output tempo
        before it goes on regardless. */
    static constexpr int renderTempoWaitLimitMs = 10000;

    explicit SonivoEngine (SonivoSampleLibrary* library);
    ~SonivoEngine () override;

    juce::AudioSource* getAudioSource () override;
    bool hasControllable () override { return true; }
    tvnControllableAPI::Controllable* getControllable () override;

    /** Switches a loop's trigger with a master cross-fade (see the class comment of
        SonivoMasterChain). Indices outside 0..71 and an unchanged state do nothing. */
    void setLoopTriggered (int loopIndex, bool on, float velocity);

    /** The cross-fade and memory part of setLoopTriggered for a loop that restarts without a
        trigger change; null rewinds every loop with enough memory. */
    void prepareLoopRestart (SonivoLoop* loop);

    // TriggerSyncEngine (audio thread)
    int getNumLoops () const noexcept override { return loops.size (); }
    TriggerEnvelopeSource* getLoopEnvelope (int index) const noexcept override
    {
        auto* loop = loops[index].get ();
        return loop != nullptr ? &loop->getEnvelope () : nullptr;
    }
    void prepareLoopRestart (int index) override { prepareLoopRestart (loops[index].get ()); }

    /** Gets the mix ready for the host's next block, before a new tempo (tempoChanges) is
        written. At a tempo change the master stretch drops what it read ahead, the loops
        replaying it from memory, so that the beat goes on from where it was heard. Where the
        host tells its beat position (beat not null) and real-time master stretching is on,
        the mix is also moved by what it lags the host's beat
        (SonivoMasterChain::lagBehindHostBeat): at a tempo change by any amount, otherwise
        once the lag is beyond driftTolerance. Audio thread. */
    void followHostBeat (const double* beat, bool tempoChanges);

    /** Content frames (half a millisecond) that a mix may drift from the host's beat before
        it is moved back onto it between tempo changes: a move costs a cross-fade. */
    static constexpr double driftTolerance = 22.0;

    /** Leaves a trigger request for the next block (any thread). */
    void requestLoopTriggered (int loopIndex, bool on, float velocity) noexcept;
    void requestAllLoopsOff () noexcept;

    static bool isSettingFlagOff (bool force);
    bool loopHasSample (int loopIndex);
    static juce::String getKeyName (int loopIndex);

    const juce::ReferenceCountedArray<SonivoLoop>& getLoops () const noexcept { return loops; }
    SonivoLoop* getLoop (int index) const noexcept { return loops[index].get (); }
    SonivoMasterChain* getMasterChain () const noexcept { return masterChain.get (); }
    SonivoPrelistenChain* getPrelistenChain () const noexcept { return prelistenChain.get (); }
    SonivoLoopMixer* getLoopMixer () const noexcept { return loopMixer.get (); }
    SonivoEngineDispatcher* getDispatcher () const noexcept { return dispatcher.get (); }
    SnapParameterFactory& getSnapFactory () noexcept { return *snapFactory; }
    SonivoSampleManager* getSampleManager () const noexcept { return sampleManager.get (); }
    SonivoSampleLibrary* getLibrary () const noexcept { return library; }
    const juce::XmlElement* getDefaultLoopState () const noexcept
    {
        return defaultLoopState.get ();
    }

    /** Renders the loop as the user set it up, at the output tempo and the host's rate, into
        a new stereo WAV file in the export folder ("<sample>-mod@<tempo>bpm.wav", a number
        in brackets when taken) and returns its path, also kept in lastRenderedFile. The
        playing loop is not touched: a detached copy of it prepares its sample at the output
        tempo through the sample manager and is pulled on the calling thread, which blocks
        until the file is written (on the message thread the message loop keeps running).
        A preparation that fails or does not finish in time, a sample whose bit depth cannot
        be read, a file that cannot be written: the empty path, no file left behind and
        lastRenderedFile emptied. Any thread but the audio thread. */
    juce::String renderLoopToFile (SonivoLoop& loop);

    /** The path of the last file renderLoopToFile wrote (empty after a failed render). */
    juce::String getLastRenderedFile () const;

    /** The loops other than this one whose "intonix.isEnabled" is on. Message thread. */
    int countOtherLoopsWithIntonixOn (const tvnControllableAudio::IntonixAudioChain& loop) override;
    /** The setting "maxIntonixInstanceCount". */
    int getMaxIntonixInstanceCount () override;

    static juce::StringArray keyNames;

private:
    void rewindOtherLoops (SonivoLoop* triggered, int frames);
    /** Moves the mix's content by shift frames from what was heard (back when negative),
        with the master cross-fade, dropping what the stretch read ahead: every playing loop
        with enough memory replays, or every loop renders on unheard. Nothing when nothing
        was read ahead and shift is below half a frame. */
    void moveMix (double shift);
    /** Drops a render's detached loop, or keeps it while a preparation job may still use it. */
    void releaseRenderCopy (SonivoLoop::Ptr& copy);

    juce::ReferenceCountedArray<SonivoLoop> loops;
    juce::OwnedArray<tvnControllableLib::BoolShortcutValue> loopTriggerValues;
    SonivoPrelistenChain::Ptr prelistenChain;
    SonivoMasterChain::Ptr masterChain;
    std::unique_ptr<tvnControllableAudio::SampleRateConverter> outputSource;
    SonivoLoopMixer::Ptr loopMixer;
    juce::ReferenceCountedObjectPtr<SonivoEngineDispatcher> dispatcher;
    std::unique_ptr<SonivoSampleManager> sampleManager;
    SonivoSampleLibrary* const library;
    std::unique_ptr<SnapParameterFactory> snapFactory;
    std::unique_ptr<juce::XmlElement> defaultLoopState;
    juce::String lastRenderedFile;
    juce::CriticalSection lastRenderedFileLock; // also guards busyRenderCopies
    juce::ReferenceCountedArray<SonivoLoop> busyRenderCopies;

    JUCE_DECLARE_NON_COPYABLE (SonivoEngine)
};
