#pragma once

#include "audiokit/core/AudioSourceChain.h"
#include "audiokit/intonix/IntonixAudioSource.h"
#include "audiokit/stretch/DurmixAudioSource.h"
#include "controllable/api/ParameterChangeListener.h"
#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/ShortcutValues.h"
#include "engine/core/PrelistenLoaderThread.h"
#include "engine/core/SonivoPrelistenSource.h"

#include <atomic>
#include <memory>

class SonivoSampleLibrary;

/** The browser's pre-listening chain: the decoded sample from memory (SonivoPrelistenSource),
    a stretch that can follow the master tempo, and an Intonix correction. Its parameters and
    those of its sources are reached through the chain ("prelisten." in the engine):
    "syncToMaster", "enableIntonixOnPreListening" and "sampleUrl" (the URL whose load
    finished last) are its own, none of them saved.

    Samples are decoded by the chain's PrelistenLoaderThread; after each load the chain takes
    the sample's tempo from its file name, sets "sampleUrl", the Intonix switch and preset by
    the sample's library entry and, with "syncToMaster" on, asks for a tempo sync. The loop
    mixer carries the sync out at its next block (applyPendingSync) and renders the chain.

    Lifecycle: reference counted; built first by the engine, over the engine's library (which
    must outlive it); prepared, rendered and released by the loop mixer. Destruction waits
    for the loader to leave its decode.
    Threads: loadSample on the message thread; applyPendingSync and rendering on the audio
    thread (they allocate nothing); sampleTaken on the loader thread. The sync request and the
    sample tempo cross threads as atomics.
*/
class SonivoPrelistenChain : public tvnControllableAudio::AudioSourceChain,
                             public tvnControllableAPI::ParameterChangeListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SonivoPrelistenChain>;

    explicit SonivoPrelistenChain (SonivoSampleLibrary* library);
    ~SonivoPrelistenChain () override;

    /** Hands url to the loader; a URL still pending is replaced. An empty URL stops
        pre-listening. */
    void loadSample (const juce::String& url);

    void parameterChanged (
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter) override;

    /** Audio thread: when a sync is pending, stretches a looping sample with a tempo to
        masterBpm and moves it to syncBeatPosition (beats since the leading loop's sample
        start) folded into the sample's length; otherwise puts the stretch back to 1. Either
        way resets the stretch and clears the request. */
    void applyPendingSync (double masterBpm, double syncBeatPosition) noexcept;

    /** Loader thread: the load of url has ended (loaded, cleared or unreadable). */
    void sampleTaken (const juce::String& url);

    bool isSyncPending () const noexcept { return pendingSync.load (); }
    /** Any thread: asks the loop mixer to recompute the sample's playback at its next block. */
    void requestSync () noexcept { pendingSync = true; }
    double getSampleTempo () const noexcept { return sampleTempo.load (); }

    SonivoPrelistenSource& getSource () const noexcept { return *source; }
    tvnControllableAudio::DurmixAudioSource& getStretchSource () const noexcept { return *stretch; }
    tvnControllableAudio::IntonixAudioSource& getIntonixSource () const noexcept
    {
        return *intonix;
    }
    PrelistenLoaderThread& getLoader () const noexcept { return *loader; }

private:
    void writeStretchRatio (double ratio) noexcept;

    SonivoSampleLibrary* const library;
    SonivoPrelistenSource::Ptr source;
    tvnControllableAudio::DurmixAudioSource::Ptr stretch;
    tvnControllableAudio::IntonixAudioSource::Ptr intonix;
    tvnControllableHandle::BoolParamDefHandle syncToMaster{"syncToMaster"};
    tvnControllableHandle::BoolParamDefHandle enableIntonix{"enableIntonixOnPreListening"};
    tvnControllableHandle::StringParamDefHandle sampleUrl{"sampleUrl"};
    tvnControllableAPI::Parameter::Ptr procMode;
    tvnControllableLib::FloatShortcutValue stretchRatio;
    std::atomic<bool> pendingSync{false};
    std::atomic<double> sampleTempo{0.0};
    std::unique_ptr<PrelistenLoaderThread> loader;

    JUCE_DECLARE_NON_COPYABLE (SonivoPrelistenChain)
};
