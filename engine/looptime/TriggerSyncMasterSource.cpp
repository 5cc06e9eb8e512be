#include "engine/looptime/TriggerSyncMasterSource.h"

#include "engine/looptime/TriggerEnvelopeSource.h"

using tvnControllableAPI::Parameter;

TriggerSyncMasterSource::TriggerSyncMasterSource (TriggerSyncEngine& engine,
                                                  SnapPairFactory& snapFactory,
                                                  Parameter* triggerPlayMode, Parameter* masterBpm)
{
    playMode.attach (triggerPlayMode->getValue ());
    snapFactory.createSnapParameters ("triggerSyncSnapTimes", "triggerSyncSnapMode",
                                      triggerSyncSnapTimes, triggerSyncSnapMode);
    triggerSyncSnapMode->getValue ()->setAsInt (4);
    // The grid is not saved: every session starts on quarters of a bar.
    addParameter (triggerSyncSnapTimes.get (), true);
    addParameter (triggerSyncSnapMode.get (), true);
    divisions.attach (triggerSyncSnapMode->getValue ());
    syncEvent = new TriggerSyncMasterEvent (*this, engine, triggerPlayMode, masterBpm);
}

TriggerSyncMasterSource::~TriggerSyncMasterSource ()
{
    syncEvent->detach ();
    if (auto* queue = syncEvent->getQueue ())
        queue->removeEvent (syncEvent.get ());
}

void TriggerSyncMasterSource::inputChanged (tvnControllableAudio::AudioSourceChain* newChain,
                                            tvnControllableAudio::AudioSourceProvider*,
                                            tvnControllableAudio::AudioSourceProvider* newInput)
{
    inputSource = newInput != nullptr ? newInput->getAudioSource () : nullptr;
    if (newChain != nullptr && !eventQueued)
    {
        newChain->addEvent (syncEvent.get ());
        eventQueued = true;
    }
}

void TriggerSyncMasterSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (inputSource != nullptr)
        inputSource->getNextAudioBlock (info);

    // While inactive (no master tempo, or play mode off) the event is not fired and so not
    // re-timed; the master position passes it, and it would never be due again. Once active
    // it moves to the next grid point, so that waiting loops start.
    auto* timeline = getMasterTimeline ();
    if (timeline != nullptr && syncEvent->isActive () && !timeline->isAhead (syncEvent->getTime ()))
        syncEvent->setTime (nextSyncTime ());
}

tvnControllableAudio::AudioEventTimeline*
TriggerSyncMasterSource::getMasterTimeline () const noexcept
{
    auto* queue = syncEvent->getQueue ();
    return queue != nullptr ? queue->getTimeline () : nullptr;
}

bool TriggerSyncMasterSource::updateSyncLoop (LoopTimeHost& loop, bool add)
{
    auto* const first = syncLoops.data ();
    auto* const last = first + numSyncLoops;
    auto* const found = std::find (first, last, &loop);
    if (!add)
    {
        if (found != last)
        {
            std::move (found + 1, last, found);
            --numSyncLoops;
        }
        return true;
    }

    // The list is sized for every loop of the engine, so it never grows here.
    if (!loop.isOneShot () && found == last && numSyncLoops < maximumLoops)
        syncLoops[(size_t)numSyncLoops++] = &loop;

    if (numSyncLoops < 2)
    {
        // This loop sets the beat: the bar grid restarts where it starts.
        if (auto* timeline = getMasterTimeline ())
        {
            timeline->setPosition (0.0);
            // The loop starts inside a render piece of the master chain, after which the
            // master position has already moved past 0; the event takes the grid point that
            // firing at 0 would have given it.
            syncEvent->setTime (nextSyncTime ());
        }
        return true;
    }
    return !playMode.get ();
}

double TriggerSyncMasterSource::nextSyncTime () const
{
    auto* timeline = getMasterTimeline ();
    if (timeline == nullptr)
        return 0.0;
    const double position = timeline->getPosition ();
    const double whole = (double)(int)(position + timeline->getTimeScale ());
    const double fraction = position - whole;
    const int n = divisions.get ();
    if (n < 1)
        return whole + 1.0;
    // The grid {0, 1/n, ..., 1}, computed from the count so that the audio thread never reads
    // the times list while a mode change rebuilds it.
    const double margin = 1.0 / (double)(n + 1);
    for (int j = 0; j <= n; ++j)
    {
        const double t = (double)j / (double)n;
        if (t - fraction > margin)
            return whole + t;
    }
    return whole + 1.0;
}

TriggerSyncMasterSource::TriggerSyncMasterEvent::TriggerSyncMasterEvent (TriggerSyncMasterSource& o,
                                                                         TriggerSyncEngine& e,
                                                                         Parameter* triggerPlayMode,
                                                                         Parameter* masterBpm)
    : AbstractAudioEvent (0), owner (&o), snapTimes (o.triggerSyncSnapTimes.get ()), engine (e)
{
    playMode.attach (triggerPlayMode->getValue ());
    bpm.attach (masterBpm->getValue ());
    snapTimes->addListener (this, false);
}

TriggerSyncMasterSource::TriggerSyncMasterEvent::~TriggerSyncMasterEvent ()
{
    snapTimes->removeListener (this, false);
}

bool TriggerSyncMasterSource::TriggerSyncMasterEvent::isActive () const
{
    return playMode.get () && bpm.get () > 0.0;
}

void TriggerSyncMasterSource::TriggerSyncMasterEvent::perform ()
{
    if (owner == nullptr)
        return;
    setTime (owner->nextSyncTime ());
    syncCount.fetch_add (1);
    for (int i = 0; i < engine.getNumLoops (); ++i)
    {
        auto* envelope = engine.getLoopEnvelope (i);
        if (envelope != nullptr && envelope->isWaitingForSync ())
        {
            engine.prepareLoopRestart (i);
            envelope->startFromSync ();
        }
    }
}

void TriggerSyncMasterSource::TriggerSyncMasterEvent::parameterChanged (const Parameter::Ptr&)
{
    if (owner != nullptr && isActive ())
        setTime (owner->nextSyncTime ());
}
