#include "engine/core/SonivoSampleAudioSource.h"

#include "engine/core/RelativeBpmConverter.h"
#include "engine/core/SampleLoadingJobs.h"
#include "engine/core/SonivoEngine.h"
#include "engine/looptime/OneShotSampleName.h"
#include "engine/samples/PreparedSampleKey.h"
#include "engine/samples/SamplePreparationThread.h"
#include "engine/samples/SonivoSampleManager.h"

#include <cmath>

namespace
{
/** A parameter of this source's name that reads and writes the given parameter. */
juce::ReferenceCountedObjectPtr<tvnControllableAPI::ParameterDef>
forwardTo (tvnControllableAPI::Parameter* target)
{
    return dynamic_cast<tvnControllableAPI::ParameterDef*> (
        target->createForwardingParameter (target->getName (), nullptr));
}
} // namespace

SonivoSampleAudioSource::SonivoSampleAudioSource (SonivoLoop* owner, SonivoEngine* engine,
                                                  SonivoLoopPreRenderChain* preRender,
                                                  tvnControllableAPI::Parameter* tempo)
    : loop (owner), masterBpm (tempo), preRenderChain (preRender)
{
    if (engine != nullptr)
    {
        if (auto* master = engine->getMasterChain ())
        {
            if (masterBpm == nullptr)
                masterBpm = master->masterBpm.def;
            outputBpm = master->outputBpm.def;
        }
        sampleManager = engine->getSampleManager ();
    }

    reverse.defaultValue.set (false);
    globalReverse.defaultValue.set (false);
    loading.defaultValue.set (false);

    auto& stretch = preRenderChain->getStretchSource ();
    const auto pitchFactor = forwardTo (stretch.findParameter ("pitchFactor"));
    const auto pitchSemitonesXy = forwardTo (preRenderChain->pitchSemitonesXy.def);
    const auto pitchSemitonesFine = forwardTo (preRenderChain->pitchSemitonesFine.def);
    const auto stretchFactor = forwardTo (stretch.findParameter ("stretchFactor"));
    const auto formantFactorXy = forwardTo (preRenderChain->formantFactorXy.def);
    const auto adjusting = forwardTo (preRenderChain->adjusting.def);
    const auto rendering = forwardTo (preRenderChain->rendering.def);

    for (const auto& p : {pitchFactor, pitchSemitonesXy, pitchSemitonesFine, stretchFactor,
                          formantFactorXy, adjusting, rendering})
        forwarded.add (p.get ());

    renderingValue.attach (preRenderChain->rendering.def->getValue ());
    stretchFactorNow.attach (stretch.findParameter ("stretchFactor")->getValue ());
    preRenderJob = new SonivoLoopPreRenderJob (*preRenderChain, this, 128);
    lastAdjustingMs = juce::Time::getMillisecondCounter ();

    addParameter (reverse.def, true);
    addParameter (globalReverse.def, false);
    nextReadPosition.def->setTransient (true);
    addParameter (sourceBpm.def, false);

    relativeBpm.def->setConverter (new RelativeBpmConverter (outputBpm.get ()));
    for (double choice : {0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0, 1.0, 1.5, 2.0, 3.0, 4.0})
        relativeBpm.choices.add (choice);
    relativeBpm.defaultValue.set (1.0);
    relativeBpm.minimum.set (0.25);
    relativeBpm.maximum.set (4.0);
    addParameter (relativeBpm.def, false);
    sourceBpmNow.attach (sourceBpm.def->getValue ());
    relativeBpmNow.attach (relativeBpm.def->getValue ());
    if (masterBpm != nullptr)
        masterBpmNow.attach (masterBpm->getValue ());

    addParameter (loading.def, true);
    addParameter (stretchFactor.get (), true);
    addParameter (pitchFactor.get (), true);

    for (int semitones = -12; semitones <= 12; ++semitones)
        pitchSemitonesXy->getChoices ()->addDouble ((double)semitones);
    pitchSemitonesXy->getValue ()->assign (*pitchSemitonesXy->getChoices ()->getItem (12));
    addParameter (pitchSemitonesXy.get (), false);
    addParameter (pitchSemitonesFine.get (), false);
    addParameter (formantFactorXy.get (), false);
    addParameter (adjusting.get (), true);
    addParameter (rendering.get (), true);
    addParameter (fileName.def, false);

    replaceEvent = new ReplaceSampleEvent (
        *this, sampleManager != nullptr ? &sampleManager->getPreparationThread () : nullptr);

    // The forwarded flags and edits are heard at the pre-render chain's own parameters, which
    // every write reaches.
    stretchFactorTarget = stretch.findParameter ("stretchFactor");
    adjustingTarget = preRenderChain->adjusting.def;
    stretchFactorTarget->addListener (this, true);
    fileName.def->addListener (this, true);
    adjustingTarget->addListener (this, true);
    for (auto* p : {(tvnControllableAPI::Parameter*)relativeBpm.def,
                    (tvnControllableAPI::Parameter*)sourceBpm.def,
                    (tvnControllableAPI::Parameter*)preRenderChain->pitchSemitonesXy.def,
                    (tvnControllableAPI::Parameter*)preRenderChain->pitchSemitonesFine.def,
                    (tvnControllableAPI::Parameter*)preRenderChain->formantFactorXy.def,
                    masterBpm.get (), outputBpm.get ()})
        messageThreadSources.add (p);
    for (auto* p : messageThreadSources)
        if (p != nullptr)
            p->addListener (this, false);
    settleTempoInputs (readTempoInputs ());
    startTimer (pollMs);
}

SonivoSampleAudioSource::~SonivoSampleAudioSource ()
{
    stopTimer ();
    stretchFactorTarget->removeListener (this, true);
    fileName.def->removeListener (this, true);
    adjustingTarget->removeListener (this, true);
    for (auto* p : messageThreadSources)
        if (p != nullptr)
            p->removeListener (this, false);
    if (resamplingMode != nullptr)
        resamplingMode->removeListener (this, false);
    replaceEvent->disconnect ();
    {
        const juce::ScopedLock guard (lock);
        buffer = nullptr;
    }
    currentSample = nullptr;
    preRenderJob->callback = nullptr; // this source, which the job never deletes
    preRenderJob = nullptr;
    // The forwarding parameters refer to the pre-render chain's parameters without holding
    // them: they go first.
    for (auto* p : forwarded)
        getParameters ().removeObject (p);
    forwarded.clear ();
}

void SonivoSampleAudioSource::attachToLoop ()
{
    if (loop == nullptr)
        return;
    auto* parameters = loop->getControllable ();
    replaceEvent->bindLoop (loop->getTriggerParameter (), loop->getPlayingParameter (),
                            parameters->findParameter ("beginLoopFraction"),
                            parameters->findParameter ("endLoopFraction"),
                            parameters->findParameter ("loopSnapTimes"));
    loop->addEvent (replaceEvent.get ());
    if (resamplingMode == nullptr)
    {
        resamplingMode = loop->getResampler ().findParameter ("resamplingMode");
        resamplingMode->addListener (this, false);
        resamplingModeNow.attach (resamplingMode->getValue ());
    }
    // The factor as the source was built is the factor of these inputs.
    settleTempoInputs (readTempoInputs ());
}

double SonivoSampleAudioSource::getTempoFromFileName (const juce::String& path)
{
    if (path.isEmpty ())
        return 0.0;
    const auto name = path.containsChar ('/') ? path.fromLastOccurrenceOf ("/", false, false)
                                              : path.fromLastOccurrenceOf ("\\", false, false);
    const int start = name[1] == '_' ? 7 : 5;
    return name.substring (start, start + 3).getDoubleValue ();
}

PreparedSample::Ptr SonivoSampleAudioSource::getCurrentSample () const
{
    const juce::ScopedLock guard (lock);
    return currentSample;
}

void SonivoSampleAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const juce::ScopedLock guard (lock);
    if (currentSample != nullptr)
    {
        const bool reversed = reverse.direct->load (std::memory_order_relaxed) !=
                              globalReverse.direct->load (std::memory_order_relaxed);
        buffer =
            reversed ? currentSample->reversedBuffer.get () : currentSample->forwardBuffer.get ();
    }
    MemoryAudioSource::getNextAudioBlock (info);
    if (silentUntilSampleFits.load (std::memory_order_relaxed))
        waitForSampleOfTempo (info);
}

void SonivoSampleAudioSource::noteStarts () noexcept
{
    // Without a sample nothing sounds anyway, and the first one starts the note as before.
    const bool hasSample = totalLength.direct->load (std::memory_order_relaxed) > 0;
    silentUntilSampleFits.store (hasSample && !sampleFitsTempo (), std::memory_order_relaxed);
}

void SonivoSampleAudioSource::waitForSampleOfTempo (const juce::AudioSourceChannelInfo& info) noexcept
{
    if (!sampleFitsTempo ())
    {
        info.clearActiveBufferRegion ();
        return;
    }
    silentUntilSampleFits.store (false, std::memory_order_relaxed);
    // The sound comes in mid-loop: a short rise instead of a step.
    const int frames = juce::jmin (info.numSamples, 256);
    if (frames > 0 && info.buffer != nullptr)
        for (int c = 0; c < info.buffer->getNumChannels (); ++c)
            info.buffer->applyGainRamp (c, info.startSample, frames, 0.0f, 1.0f);
}

SonivoSampleAudioSource::TempoInputs SonivoSampleAudioSource::readTempoInputs () const noexcept
{
    TempoInputs inputs;
    inputs.source = sourceBpmNow.get ();
    inputs.relative = relativeBpmNow.get ();
    inputs.master = masterBpmNow.get ();
    inputs.mode = resamplingModeNow.get ();
    return inputs;
}

double SonivoSampleAudioSource::stretchFactorFor (const TempoInputs& in) noexcept
{
    return (in.source > 0.0 && in.relative > 0.0 && in.master > 0.0 && in.mode != 3)
               ? in.source / in.master / in.relative
               : 1.0;
}

void SonivoSampleAudioSource::settleTempoInputs (const TempoInputs& inputs) noexcept
{
    settledSourceBpm.store (inputs.source, std::memory_order_relaxed);
    settledRelativeBpm.store (inputs.relative, std::memory_order_relaxed);
    settledMasterBpm.store (inputs.master, std::memory_order_relaxed);
    settledMode.store (inputs.mode, std::memory_order_release);
}

bool SonivoSampleAudioSource::sampleFitsTempo () const noexcept
{
    // A buffer given directly (not prepared here) is taken as it is.
    const double made = currentStretchFactor.load (std::memory_order_acquire);
    if (std::isnan (made))
        return true;
    TempoInputs settled;
    settled.mode = settledMode.load (std::memory_order_acquire);
    settled.source = settledSourceBpm.load (std::memory_order_relaxed);
    settled.relative = settledRelativeBpm.load (std::memory_order_relaxed);
    settled.master = settledMasterBpm.load (std::memory_order_relaxed);
    // Inputs that moved since the factor was computed (the master tempo follows the host on
    // the audio thread) ask for a factor that no sample has yet.
    if (!(readTempoInputs () == settled))
        return false;
    return made == stretchFactorNow.get ();
}

bool SonivoSampleAudioSource::swapIn (PreparedSample::Ptr& pending, double pendingStretchFactor,
                                      ReleaseSampleJob& job, bool& released, bool playing)
{
    const juce::ScopedLock guard (lock);
    released = currentSample != nullptr;
    if (released && !job.hold (currentSample))
        return false;
    // currentSample is null here, so this assignment frees nothing.
    currentSample = std::move (pending);
    currentStretchFactor.store (pendingStretchFactor, std::memory_order_release);

    const int n = currentSample != nullptr ? currentSample->forwardBuffer->getNumSamples () : 0;
    const int length = totalLength.direct->load ();
    const int position = nextReadPosition.direct->load ();
    const int scaled =
        length > 0 ? (int)std::nearbyint ((double)n * ((double)position / (double)length)) : 0;
    buffer = currentSample != nullptr ? currentSample->forwardBuffer.get () : nullptr;
    nextReadPosition.direct->store (scaled);
    totalLength.direct->store (n);
    // A rendering for a new tempo that comes in while the loop plays the old one: where the
    // old one took the loop since its note is off the beat by all the time it played at the
    // old tempo. The loop's own events cross-fade the move.
    if (playing && released && n > 0 && loop != nullptr)
        loop->placeAsPlayedSinceNote ();
    return true;
}

void SonivoSampleAudioSource::announceSwap ()
{
    renderingValue.set (false);
    nextReadPosition.def->notifyListeners (false);
    totalLength.def->notifyListeners (false);
}

void SonivoSampleAudioSource::setAdjusting ()
{
    preRenderChain->adjusting.value.set (true);
    // A write that changes nothing tells no one: the time of the change is kept here too.
    lastAdjustingMs = juce::Time::getMillisecondCounter ();
}

bool SonivoSampleAudioSource::fileNameChanged (const juce::String& url)
{
    // Whatever a preparation under way finds, loads or renders is for the sample named before.
    juce::uint32 generation = 0;
    {
        const juce::ScopedLock guard (handOverLock);
        generation = preRenderChain->nameNewSample ();
    }
    if (url.isEmpty ())
    {
        PreparedSample::Ptr none;
        handOver (generation, none, 0, std::numeric_limits<double>::quiet_NaN ());
        return false;
    }

    const auto key = makePreparedSampleKey (url, preRenderChain->makeCacheKey ());
    if (auto current = getCurrentSample (); current != nullptr && current->key == key)
    {
        loading.value.set (false);
        return false;
    }

    const bool oneShot = isOneShotSampleName (url);
    if (loop != nullptr)
        if (auto* looping = loop->getControllable ()->findParameter ("loopingEnabled"))
        {
            looping->getDefaultValue ()->setAsBool (!oneShot);
            looping->getValue ()->setAsBool (!oneShot);
        }
    sourceLooping.value.set (!oneShot);

    const double tempo = getTempoFromFileName (url);
    if (tempo > 0.0 && !oneShot)
    {
        if (sourceBpm.value.get () != tempo)
            sourceBpm.value.set (tempo);
        if (masterBpm != nullptr && masterBpm->getValue ()->getAsDouble () == 0.0)
            masterBpm->getValue ()->setAsDouble (tempo);
    }
    else
    {
        sourceBpm.value.set (0.0);
    }
    setAdjusting ();
    return true;
}

void SonivoSampleAudioSource::updateStretchFactor ()
{
    // The factor from the inputs as read here, published as settled once it is written: a
    // note that starts meanwhile finds the inputs moved and waits for the sample.
    const auto inputs = readTempoInputs ();
    auto* stretch = stretchFactorTarget->getValue ();
    const double factor = stretchFactorFor (inputs);
    if (stretch->getAsDouble () != factor)
        stretch->setAsDouble (factor);
    settleTempoInputs (inputs);
}

void SonivoSampleAudioSource::parameterChanged (const tvnControllableAPI::Parameter::Ptr& p)
{
    if (p == fileName.def)
    {
        if (!fileNameChanged (p->getValue ()->toString ()))
            return; // silence handed over, or the sample already plays
    }
    else if (p == stretchFactorTarget)
    {
        auto* current = juce::Thread::getCurrentThread ();
        if (current != nullptr && current->getThreadName () == "SonivoSamplePreparer")
            return; // written by the rendering itself
        setAdjusting ();
    }
    else if (p == preRenderChain->pitchSemitonesXy.def ||
             p == preRenderChain->pitchSemitonesFine.def ||
             p == preRenderChain->formantFactorXy.def)
    {
        setAdjusting ();
    }

    if (p == sourceBpm.def || p == relativeBpm.def || p == masterBpm || p == resamplingMode)
        updateStretchFactor ();
    if (p == outputBpm || p == sourceBpm.def || p == masterBpm)
        relativeBpm.def->notifyListeners (false);
    if (p == adjustingTarget)
        lastAdjustingMs = juce::Time::getMillisecondCounter ();
}

void SonivoSampleAudioSource::timerCallback ()
{
    if (!preRenderChain->adjusting.value.get () || loading.value.get () || renderingValue.get ())
    {
        pollAt (pollMs);
        return;
    }
    // The stamp is read before the clock, so the clock is never behind it: the other way
    // round, a change stamped by another thread in between made the difference wrap around
    // to 49 days of quiet, and the preparation started at once.
    const juce::uint32 last = lastAdjustingMs.load ();
    const juce::uint32 quiet = juce::Time::getMillisecondCounter () - last;
    if (quiet < (juce::uint32)settleMs)
    {
        // Back exactly when the quiet ends, not at the next poll: the poll only has to notice
        // a change before then, which it does, its period being shorter than the quiet.
        pollAt (settleMs - (int)quiet);
        return;
    }
    pollAt (pollMs);
    preRenderChain->adjusting.value.set (false);

    // The generation first: a name that changes in between leaves it behind, not ahead.
    const auto generation = preRenderChain->getSampleGeneration ();
    const auto url = fileName.value.get ();
    if (url.isEmpty () || sampleManager == nullptr)
        return;
    renderingValue.set (true);
    auto& thread = sampleManager->getPreparationThread ();
    thread.addJob (new CacheLookupJob (url, generation, *preRenderJob, *sampleManager, *this),
                   false);
    thread.notify (); // the message thread may wake it: the look-up starts now, not at its poll
}

void SonivoSampleAudioSource::pollAt (int milliseconds)
{
    if (getTimerInterval () != milliseconds)
        startTimer (milliseconds);
}

void SonivoSampleAudioSource::jobFinished (PreparedSample::Ptr& sample, int resultCode)
{
    handOver (preRenderJob->getResultGeneration (), sample, resultCode,
              preRenderJob->getResultStretchFactor ());
    preRenderJob->result = nullptr; // the event holds the sample now
}

void SonivoSampleAudioSource::handOver (juce::uint32 generation, PreparedSample::Ptr& sample,
                                        int resultCode, double stretchFactor)
{
    // The audio thread takes this source's lock every block: the event's re-timing (under the
    // event queue's lock), the swap's announcements and the old sample's release happen
    // outside it, and only the hand-over of the pending sample inside.
    PreparedSample::Ptr dropped;
    bool scheduled = false;
    {
        const juce::ScopedLock guard (handOverLock);
        const bool current =
            resultCode != SonivoLoopPreRenderJob::withdrawn &&
            (generation == 0 || generation == preRenderChain->getSampleGeneration ());
        if (current)
        {
            const double position = loop != nullptr && loop->getTimeline () != nullptr
                                        ? loop->getTimeline ()->getPosition ()
                                        : 0.0;
            dropped = replaceEvent->schedule (sample, stretchFactor, position);
            scheduled = true;
        }
    }
    if (scheduled && (replaceEvent->isLoopIdle () || totalLength.direct->load () == 0))
        replaceEvent->perform ();
    if (!scheduled)
        renderingValue.set (false); // the preparation the change asked for may start now
    dropped = nullptr;
    loading.value.set (false);
}
