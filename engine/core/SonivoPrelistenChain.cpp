/*
 * Builds a serial chain of memory source, stretch and Intonix stage, and keeps its tempo and
 * correction matched to the loaded sample. A load ends in sampleTaken, which stores the tempo and
 * may raise pendingSync. The audio thread consumes that flag in applyPendingSync, the one place
 * that writes the stretch ratio and read position after construction. A change of the stretch's
 * mode raises the same flag, so the ratio is recomputed for it too.
 */
#include "engine/core/SonivoPrelistenChain.h"

#include "controllable/lib/ForwardToFirstStrategy.h"
#include "engine/core/IntonixPresets.h"
#include "engine/core/SonivoSampleAudioSource.h"
#include "engine/settings/SonivoSettings.h"
#include "library/database/SonivoSampleLibrary.h"
#include "library/items/SoundbankSample.h"

#include <cmath>

using namespace tvnControllableAudio;

SonivoPrelistenChain::SonivoPrelistenChain (SonivoSampleLibrary* sampleLibrary)
    : AudioSourceChain (new tvnControllableLib::ForwardToFirstStrategy ()), library (sampleLibrary)
{
    source = new SonivoPrelistenSource (library);
    stretch = new DurmixAudioSource (true);

    // Bound straight to the stretch's own value, so writeStretchRatio needs no parameter lookup on
    // the audio thread.
    stretchRatio.attach (stretch->findParameter ("stretchFactor")->getValue ());

    auto* settings = SonivoSettings::getInstance ();
    syncToMaster.defaultValue.set (settings != nullptr &&
                                   settings->enablePrelistenSyncOnStartup.value.get ());
    enableIntonix.defaultValue.set (settings != nullptr &&
                                    settings->enablePrelistenIntonixSyncOnStartup.value.get ());

    enableIntonix.def->addListener (this, false);
    controllable->addParameter (syncToMaster.def, true);
    controllable->addParameter (enableIntonix.def, true);
    controllable->addParameter (sampleUrl.def, true);

    setRootAudioSource (source.get (), false);
    appendProvider (stretch.get ());
    procMode = stretch->findParameter ("durmixProcMode");
    procMode->addListener (this, true);

    intonix = new IntonixAudioSource ();
    appendProvider (intonix.get ());
    applyIntonixSettingsForSample (nullptr, intonix.get ());
    // Set by hand because the listener above reacts to changes only, not to the starting value.
    intonix->findParameter ("intonix.isEnabled")
        ->getValue ()
        ->setAsBool (enableIntonix.value.get ());

    // Started last: its thread calls sampleTaken, which already needs the Intonix stage and the
    // parameters.
    loader = std::make_unique<PrelistenLoaderThread> (*this, source.get ());
    loader->startThread ();
}

SonivoPrelistenChain::~SonivoPrelistenChain ()
{
    procMode->removeListener (this, true);
    enableIntonix.def->removeListener (this, false);
    // The loader may still be inside sampleTaken, so it has to end before the parameters and
    // sources go.
    loader->waitToStop ();
    loader = nullptr;
    // The forwarded parameters go before the sources: the source's "nextReadPosition" bound
    // follows its "totalLength" without keeping it alive.
    controllables.clear ();
    controllable = nullptr;
}

void SonivoPrelistenChain::loadSample (const juce::String& url)
{
    loader->request (url);
}

void SonivoPrelistenChain::parameterChanged (
    const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter)
{
    if (parameter.get () == procMode.get ())
        pendingSync = true;
    else if (parameter.get () == enableIntonix.def)
        intonix->findParameter ("intonix.isEnabled")
            ->getValue ()
            ->setAsBool (enableIntonix.value.get ());
}

void SonivoPrelistenChain::sampleTaken (const juce::String& url)
{
    // Reads three characters at index 5 of the bare file name, or at 7 if its second character is
    // '_': "Loop_120.wav" gives 120. Text that is no number gives 0, which applyPendingSync treats
    // as having no tempo.
    sampleTempo = SonivoSampleAudioSource::getTempoFromFileName (url);
    sampleUrl.value.set (url);
    if (url.isEmpty ())
        return;

    SonivoLibraryItem::Ptr item =
        library != nullptr ? library->createSampleItemForUrl (url) : nullptr;
    auto* sample = dynamic_cast<SoundbankSample*> (item.get ());
    intonix->findParameter ("intonix.isEnabled")
        ->getValue ()
        ->setAsBool (!isIntonixExcludedSample (sample) && enableIntonix.value.get ());
    applyIntonixSettingsForSample (item.get (), intonix.get ());
    if (syncToMaster.value.get ())
        pendingSync = true;
}

void SonivoPrelistenChain::writeStretchRatio (double ratio) noexcept
{
    stretchRatio.set (ratio);
}

void SonivoPrelistenChain::applyPendingSync (double masterBpm, double syncBeatPosition) noexcept
{
    // Taken at once, so that a request the loader makes meanwhile is kept for the next block.
    if (!pendingSync.exchange (false))
        return;

    const double tempo = sampleTempo.load ();
    const auto length = source->getTotalLength ();
    // Tempo, masterBpm and length all end up in divisors below, so a zero in one of them must take
    // the other branch.
    if (tempo != 0.0 && masterBpm != 0.0 && length != 0 && source->isLooping () &&
        syncToMaster.direct->load (std::memory_order_relaxed))
    {
        // A 120 BPM sample under a master of 100 gives 1.2: each beat lasts 0.6 s instead of 0.5
        // s.
        writeStretchRatio (tempo / masterBpm);
        double beat = juce::jmax (syncBeatPosition, 0.0);
        // At 120 BPM, 176400 frames last 4 s and hold 8 beats. Beat 10 then folds to 2 and the
        // read position becomes 44100.
        const double beatsInSample = tempo * (double)length / 44100.0 / 60.0;
        if (beat > beatsInSample)
        {
            // Folded into (0, beatsInSample]: a whole number of sample lengths lands on its end.
            beat = std::fmod (beat, beatsInSample);
            if (beat == 0.0)
                beat = beatsInSample;
        }
        source->setNextReadPosition (
            (juce::int64)std::llround (beat / beatsInSample * (double)length));
    }
    else
    {
        // Clears a ratio left by an earlier synced sample; the read position stays where it is.
        writeStretchRatio (1.0);
    }
    stretch->reset ();
}
