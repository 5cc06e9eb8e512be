/*
 * Builds the loops and the chains around them, switches loops on and off, keeps the mix on the
 * host's beat and renders single loops to disk. Triggers and beat corrections share one mechanism:
 * the master chain prepares a cross-fade, and the mixer and loops step back over content that has
 * to be replayed. Rendering stays apart from that path and pulls a detached copy of the loop
 * through a converter of its own. A trigger value has the same index as its loop, and one lock
 * guards both the last rendered path and the copies kept back after a render.
 */
#include "engine/core/SonivoEngine.h"

#include "controllable/toolbox/XmlStateSerializer.h"
#include "engine/core/IntParameterReader.h"
#include "engine/core/LoopFileExport.h"
#include "engine/samples/SampleCacheSettings.h"
#include "engine/samples/SamplePreparationThread.h"
#include "engine/samples/SonivoSampleManager.h"
#include "engine/settings/SonivoSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>

juce::StringArray SonivoEngine::keyNames;

SonivoEngine::SonivoEngine (SonivoSampleLibrary* sampleLibrary) : library (sampleLibrary)
{
    auto* settings = SonivoSettings::getInstance ();
    // The settings are dereferenced from here on, so they must exist before an engine is built.
    jassert (settings != nullptr);
    prelistenChain = new SonivoPrelistenChain (library);
    sampleManager =
        std::make_unique<SonivoSampleManager> (library, SampleCacheSettings::from (*settings));

    snapFactory = std::make_unique<SnapParameterFactory> ();
    loopMixer = new SonivoLoopMixer (loops);
    dispatcher = new SonivoEngineDispatcher (*this);

    // The mixer and the snap factory are dereferenced here and must exist by now. The attach calls
    // follow because they need the master chain's tempo and sync source.
    masterChain = new SonivoMasterChain (*this, *loopMixer, *snapFactory);
    loopMixer->attachTempo (masterChain->masterBpm.def);
    loopMixer->attachRealtimeStretchingSetting (settings->enableMasterRealtimeStretching.def);
    loopMixer->attachPrelisten (prelistenChain.get (), &masterChain->getSyncSource (),
                                settings->prelistenLevel.def, settings->prelistenOutputBus.def);

    for (int i = 0; i < numLoops; ++i)
    {
        SonivoLoop::Ptr loop (new SonivoLoop (*this, loopMemorySize));
        loop->engineLoopIndex = i;
        loops.add (loop);
        dispatcher->addLoopControllable (loop->getControllable ());
        // Added in step with loops, so that setLoopTriggered can use one index for both arrays.
        auto* triggerValue = loopTriggerValues.add (new tvnControllableLib::BoolShortcutValue ());
        triggerValue->attach (loop->getControllable ()->findParameter ("trigger")->getValue ());
    }

    // Taken while the first loop still has its initial settings, before a caller can change them.
    defaultLoopState = std::make_unique<juce::XmlElement> (
        tvnControllableToolbox::saveControllableToXml (loops.getFirst ()->getControllable ()));

    outputSource = std::make_unique<tvnControllableAudio::SampleRateConverter> (masterChain.get (),
                                                                                outputChannels);

    if (keyNames.isEmpty ())
    {
        const juce::StringArray notes{"C",  "C#", "D",  "D#", "E",  "F",
                                      "F#", "G",  "G#", "A",  "A#", "B"};
        // Twelve names per octave, with octaves counted from 1: loop 0 is C1, loop 13 is C#2 and
        // loop 71 is B6.
        for (int n = 0; n < numLoops; ++n)
            keyNames.add (notes[n % 12] + juce::String (n / 12 + 1));
    }
}

SonivoEngine::~SonivoEngine ()
{
    // Jobs refer to the loops' sources and chains: no job may run once those go.
    // It waits for the running job however long it takes, rather than kill the thread by force.
    sampleManager->getPreparationThread ().stopThread (-1);
    // With the thread stopped, no job can still refer to a render copy that was kept back.
    busyRenderCopies.clear ();
    loopTriggerValues.clear ();
    // The order is spelled out because the automatic one, the reverse of declaration, would
    // destroy the snap factory and the sample manager before the master chain and the loops.
    dispatcher = nullptr;
    loopMixer->releaseResources ();
    outputSource = nullptr; // it pulls the master chain
    masterChain = nullptr;
    loops.clear ();
    snapFactory = nullptr;
    sampleManager = nullptr;
    defaultLoopState = nullptr;
    loopMixer = nullptr;
    prelistenChain = nullptr;
}

juce::AudioSource* SonivoEngine::getAudioSource ()
{
    return outputSource.get ();
}

tvnControllableAPI::Controllable* SonivoEngine::getControllable ()
{
    return dispatcher.get ();
}

void SonivoEngine::rewindOtherLoops (SonivoLoop* triggered, int frames)
{
    if (frames < 1)
        return;
    // The mixer's position goes back even if some loops cannot follow: a loop that has memorized
    // fewer frames than asked for stays where it is.
    loopMixer->stepBack (frames);
    for (auto* loop : loops)
        if (loop != triggered && loop->getMemorySize () > 0 &&
            loop->getMemorizedFrames () >= frames)
            loop->rewindMemory (frames);
}

void SonivoEngine::prepareLoopRestart (SonivoLoop* loop)
{
    const int n = masterChain->prepareCrossfadeOut ();
    rewindOtherLoops (loop, n);
    // Called even when there is nothing to replay, then with 0, whereas the rewind above returns
    // early for counts below 1.
    if (loop != nullptr)
        loop->discardMemory (juce::jmax (0, n));
}

void SonivoEngine::followHostBeat (const double* beat, bool tempoChanges)
{
    const double lag = beat != nullptr ? masterChain->lagBehindHostBeat (*beat) : 0.0;
    // Without a host beat the lag is 0, so only a tempo change gets through. With one, a lag of
    // -30 moves the mix back by 30 frames, while a lag of 20 waits for the next tempo change.
    if (tempoChanges || std::abs (lag) > driftTolerance)
        moveMix (lag);
}

void SonivoEngine::moveMix (double shift)
{
    // Read before the cross-fade is prepared, so that the target counts from what has been heard
    // up to now.
    const double heard = masterChain->getSoundedContent ();
    if (masterChain->prepareCrossfadeOut () < 1)
    {
        // Nothing has to be replayed here, and so small a shift is not worth a cross-fade.
        if (std::abs (shift) < 0.5)
            return;
        masterChain->prepareCrossfadeAhead ();
    }
    // With 10000 heard, a shift of 30 and the mixer at 10512, the target is 10030 and the loops go
    // back 482 frames. With the mixer at 10000 the mix skips 30 frames ahead instead.
    const auto target = (juce::int64)std::llround (heard + shift);
    const auto move = target - loopMixer->getContentPosition ();
    if (move < 0)
        rewindOtherLoops (nullptr, (int)-move);
    else if (move > 0)
        masterChain->skipMix ((int)move);
}

void SonivoEngine::setLoopTriggered (int loopIndex, bool on, float velocity)
{
    // The cast turns a negative index into a very large one, so a single comparison covers both
    // ends.
    if ((unsigned)loopIndex >= (unsigned)loopTriggerValues.size ())
        return;
    auto* triggerValue = loopTriggerValues.getUnchecked (loopIndex);
    // Returning before the cross-fade keeps a repeated note-on from restarting a loop that is
    // already on.
    if (triggerValue->get () == on)
        return;

    auto* loop = loops.getObjectPointerUnchecked (loopIndex);
    prepareLoopRestart (loop);

    // The Intonix chain base carries out the restart (note-on) and the release fade
    // (note-off); a note-on during the fade is taken up by its render.
    if (on)
    {
        loop->writeVelocity (velocity);
        loop->requestRestart ();
    }
    else
    {
        loop->armRestart ();
    }
    // Written last, so that the velocity and the restart request are in place when the trigger
    // changes.
    triggerValue->set (on);
}

void SonivoEngine::requestLoopTriggered (int loopIndex, bool on, float velocity) noexcept
{
    // Only the request is stored: neither the trigger value nor the cross-fade is touched on the
    // calling thread.
    if (juce::isPositiveAndBelow (loopIndex, loops.size ()))
        loops.getObjectPointerUnchecked (loopIndex)->requestTrigger (on, velocity);
}

void SonivoEngine::requestAllLoopsOff () noexcept
{
    for (auto* loop : loops)
        loop->requestTrigger (false, 1.0f);
}

// True only if the settings exist and real-time master stretching is switched off; force and
// missing settings both give false.
bool SonivoEngine::isSettingFlagOff (bool force)
{
    if (force)
        return false;
    auto* settings = SonivoSettings::getInstance ();
    return settings != nullptr && !settings->enableMasterRealtimeStretching.value.get ();
}

bool SonivoEngine::loopHasSample (int loopIndex)
{
    // The array's index operator returns null for an index out of range, which then counts as no
    // sample.
    auto* loop = loops[loopIndex].get ();
    if (loop == nullptr)
        return false;
    auto* totalLength = loop->getControllable ()->findParameter ("totalLength");
    return totalLength != nullptr && totalLength->getValue ()->getAsInt () >= 1;
}

int SonivoEngine::countOtherLoopsWithIntonixOn (
    const tvnControllableAudio::IntonixAudioChain& asking)
{
    int count = 0;
    // The asking loop is recognised by its address, and a loop without the parameter counts as
    // off.
    for (auto* loop : loops)
        if (loop != &asking)
            if (auto* enabled = loop->getIntonixEnabledParameter ())
                if (enabled->getValue ()->getAsBool ())
                    ++count;
    return count;
}

int SonivoEngine::getMaxIntonixInstanceCount ()
{
    auto* settings = SonivoSettings::getInstance ();
    // Without settings the limit is 0.
    return settings != nullptr ? settings->maxIntonixInstanceCount.value.get () : 0;
}

juce::String SonivoEngine::getKeyName (int loopIndex)
{
    // An index out of range gives an empty string, as does any index before the first engine has
    // filled the table.
    return keyNames[loopIndex];
}

namespace
{
// A preparation that has not ended by then counts as failed.
constexpr int renderWaitLimitMs = 120000;
constexpr int renderBlockFrames = 512;

/** Polls done every intervalMs until it holds or limitMs pass; on the message thread the
    message loop runs meanwhile, because the sample preparation starts from a timer there. */
bool waitUntil (const std::function<bool ()>& done, int intervalMs, int limitMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes () + limitMs;
    // The condition is tested before the deadline, so one that already holds succeeds without
    // waiting.
    while (!done ())
    {
        if (juce::Time::getMillisecondCounterHiRes () >= deadline)
            return false;
        if (juce::MessageManager::existsAndIsCurrentThread ())
            juce::MessageManager::getInstance ()->runDispatchLoopUntil (intervalMs);
        else
            juce::Thread::sleep (intervalMs);
    }
    return true;
}
} // namespace

void SonivoEngine::releaseRenderCopy (SonivoLoop::Ptr& copy)
{
    // A preparation job refers to the copy's sample source: while one may still run, the copy
    // stays with the engine, which releases it once its preparation thread has stopped.
    copy->getSampleSource ().stopPreparing ();
    // The condition never holds, so this is a plain pause of about 60 ms before the flags are
    // read. Going through waitUntil keeps the message loop running if this is the message thread.
    waitUntil ([] { return false; }, 20, 60);
    auto* parameters = copy->getControllable ();
    const bool busy = parameters->findParameter ("loading")->getValue ()->getAsBool () ||
                      parameters->findParameter ("rendering")->getValue ()->getAsBool () ||
                      parameters->findParameter ("adjusting")->getValue ()->getAsBool ();
    if (busy)
    {
        const juce::ScopedLock guard (lastRenderedFileLock);
        busyRenderCopies.add (copy);
    }
    // Clears only the caller's pointer; a busy copy lives on through the reference in
    // busyRenderCopies.
    copy = nullptr;
}

juce::String SonivoEngine::getLastRenderedFile () const
{
    const juce::ScopedLock guard (lastRenderedFileLock);
    return lastRenderedFile;
}

// Sets up a detached copy, waits for its preparation, works out the length in output frames and
// then pulls that many into a WAV writer. Once the copy exists, every return goes through finish,
// which releases the copy and records the path, empty for a failure.
juce::String SonivoEngine::renderLoopToFile (SonivoLoop& source)
{
    auto setLastRendered = [this] (const juce::String& path)
    {
        const juce::ScopedLock guard (lastRenderedFileLock);
        lastRenderedFile = path;
        return path;
    };

    // The copy follows its own tempo, set to the output tempo before it takes the loop's
    // settings, so that its one preparation is already the one at the output tempo.
    const double masterTempo = masterChain->masterBpm.value.get ();
    const double outputTempo = masterChain->outputBpm.value.get ();
    tvnControllableHandle::FloatParamDefHandle tempo ("masterBpm");
    // Raised before the value is written, so that output tempos up to 1000 are within range.
    tempo.maximum.set (1000.0);
    tempo.value.set (outputTempo);
    SonivoLoop::Ptr copy (new SonivoLoop (*this, loopMemorySize, tempo.def));
    auto finish = [&] (const juce::String& path)
    {
        releaseRenderCopy (copy);
        return setLastRendered (path);
    };
    auto* copyParameters = copy->getControllable ();
    auto* sourceParameters = source.getControllable ();
    // Passing the state as XML gives the copy the loop's settings without sharing any parameter
    // object with it.
    tvnControllableToolbox::restoreControllableFromXml (
        copyParameters, tvnControllableToolbox::saveControllableToXml (sourceParameters));

    auto* copyLength = copyParameters->findParameter ("totalLength");
    auto* sourceLength = sourceParameters->findParameter ("totalLength");
    auto* loading = copyParameters->findParameter ("loading");
    auto* adjusting = copyParameters->findParameter ("adjusting");
    auto* rendering = copyParameters->findParameter ("rendering");
    auto* looping = copyParameters->findParameter ("loopingEnabled");
    auto* trigger = copyParameters->findParameter ("trigger");
    auto* begin = copyParameters->findParameter ("beginLoopFraction");
    auto* end = copyParameters->findParameter ("endLoopFraction");
    auto* fileName = copyParameters->findParameter ("fileName");
    auto* sourceTempo = copyParameters->findParameter ("sourceBpm");
    auto* ratio = copy->getResampler ().findParameter ("resamplingRatio");
    // All of these are dereferenced further down without another check, so a missing one ends the
    // render here.
    if (copyLength == nullptr || sourceLength == nullptr || loading == nullptr ||
        adjusting == nullptr || rendering == nullptr || looping == nullptr || trigger == nullptr ||
        begin == nullptr || end == nullptr || fileName == nullptr || sourceTempo == nullptr ||
        ratio == nullptr)
        return finish ({});

    tvnControllableLib::IntShortcutValue copyFrames, sourceFrames;
    copyFrames.attach (copyLength->getValue ());
    sourceFrames.attach (sourceLength->getValue ());
    const IntParameterReader mode (copy->getResampler ().findParameter ("resamplingMode"));

    // Only a looped sample with a tempo that is not played by Pitch-Speed changes its length
    // with the tempo; for any other the length never moves away from the source loop's.
    const bool lengthFollowsTempo = sourceTempo->getValue ()->getAsDouble () > 0.0 &&
                                    !copy->isOneShot () && mode.read () != 3;
    // A length that differs from the source's shows that the copy has taken up the new tempo, and
    // 0 does not count as such a length. With equal tempos it would never differ, and the wait
    // would run to its limit for nothing.
    if (masterTempo != outputTempo && lengthFollowsTempo)
        waitUntil ([&] { return copyFrames.get () != 0 && copyFrames.get () != sourceFrames.get (); },
                   150, renderTempoWaitLimitMs);

    // Settled twice in a row: between two polls the timer may have just cleared "adjusting"
    // and not yet raised "rendering".
    int settledPolls = 0;
    const bool prepared = waitUntil (
        [&]
        {
            const bool settled = !loading->getValue ()->getAsBool () &&
                                 !adjusting->getValue ()->getAsBool () &&
                                 !rendering->getValue ()->getAsBool ();
            // A flag seen raised starts the count again, so the two settled polls must be
            // consecutive.
            settledPolls = settled ? settledPolls + 1 : 0;
            return settledPolls >= 2;
        },
        20, renderWaitLimitMs);
    // A preparation that failed handed over silence: there is nothing to render.
    if (!prepared || copyFrames.get () == 0)
        return finish ({});

    // The copy is not in loops, so setLoopTriggered cannot reach it and its trigger is set
    // directly.
    trigger->getValue ()->setAsBool (true);
    const double b = begin->getValue ()->getAsDouble ();
    const double e = end->getValue ()->getAsDouble ();
    const auto url = fileName->getValue ()->toString ();
    const auto name = LoopFileExport::makeRenderedFileName (url, tempo.value.get ());

    const int resamplingMode = mode.read ();
    const double r = ratio->getValue ()->getAsDouble ();
    // In modes 0 and 3 the length goes with the inverse of the ratio: 1.25 gives 0.8 of the
    // frames. Other modes, or a ratio that is not positive, leave the length alone.
    const double speed = (resamplingMode == 0 || resamplingMode == 3) && r > 0.0 ? 1.0 / r : 1.0;
    const double d = e - b;
    // A region whose end lies before its begin wraps round: 0.75 to 0.25 gives -0.5 and so half
    // the sample. Equal ends give the whole sample.
    const double fraction = d > 0.0 ? d : 1.0 + d;
    const double hostRate = outputSource->getOutputRate ();
    // For example, 88200 frames, half of them in the region, at speed 1 and a host rate of 48000
    // give 48000 output frames. A host rate of 0 gives 0 frames.
    const auto frames = (juce::int64)std::nearbyint ((double)copyFrames.get () * fraction * speed *
                                                     hostRate / internalSampleRate);

    const int bits = LoopFileExport::getSampleBitDepth (
        sourceParameters->findParameter ("fileName")->getValue ()->toString (), library);
    // Tested before the output file is opened, so this failure leaves nothing on disk to remove.
    if (bits <= 0)
        return finish ({});

    // On while rendering, so that the region repeats instead of ending as a one-shot.
    const bool wasLooping = looping->getValue ()->getAsBool ();
    looping->getValue ()->setAsBool (true);

    const auto folder = SonivoSettings::getExportFolder ();
    const auto file = folder.getNonexistentChildFile (name.upToLastOccurrenceOf (".", false, false),
                                                      ".wav", true);
    bool written = false;
    {
        // The stream and the writer live in this inner scope so that the file is closed before it
        // may be deleted below.
        auto stream = std::make_unique<juce::FileOutputStream> (file, 16384);
        std::unique_ptr<juce::AudioFormatWriter> writer;
        if (!stream->failedToOpen ())
        {
            juce::WavAudioFormat wav;
            // Before the host prepared the engine there is no rate and nothing to render; the
            // empty file still gets a rate, without which no reader accepts it.
            const double fileRate = hostRate > 0.0 ? hostRate : internalSampleRate;
            // If no writer can be made, the stream stays with its unique_ptr and is closed at the
            // end of the scope.
            writer.reset (wav.createWriterFor (stream.get (), fileRate, 2, (unsigned)bits, {}, 0));
            if (writer != nullptr)
                stream.release (); // the writer owns it now
        }
        if (writer != nullptr)
        {
            // A render of 0 frames also counts as written and leaves a WAV file without audio.
            written = true;
            if (frames > 0)
            {
                // Pulls the copy's source directly, so the mixer and the master chain have no part
                // in the file.
                tvnControllableAudio::SampleRateConverter converter (copy->getAudioSource (), 2);
                converter.prepareToPlay (renderBlockFrames, hostRate);
                juce::AudioBuffer<float> block (2, renderBlockFrames);
                // 1200 frames go out as 512, 512 and 176; a failed write ends the loop early.
                for (juce::int64 left = frames; left > 0 && written;)
                {
                    const int n = (int)juce::jmin ((juce::int64)renderBlockFrames, left);
                    block.clear ();
                    converter.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, n));
                    written = writer->writeFromAudioSampleBuffer (block, 0, n);
                    left -= n;
                }
                converter.releaseResources ();
            }
            writer = nullptr; // completes the file
        }
    }

    if (!wasLooping)
        looping->getValue ()->setAsBool (false);
    // Still false if the file could not be opened, no writer could be made or a block failed to
    // write; whatever was created is then removed.
    if (!written)
    {
        file.deleteFile ();
        return finish ({});
    }
    return finish (file.getFullPathName ());
}
