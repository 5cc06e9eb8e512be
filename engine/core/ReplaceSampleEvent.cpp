/*
 * Keeps one pending sample and swaps it into the sample source when the event is performed, be it
 * by time or by a change of the playing parameter. schedule works out the time from the copied
 * snap grid, then stores the sample and raises replacePending; perform hands the sample to the
 * source, lowers the flag and queues the release job. The pending sample is exchanged under the
 * source's lock while there is a source, whereas the grid copy has a lock of its own. Until
 * bindLoop has supplied snap times the grid is empty and the time comes out as 0.
 */
#include "engine/core/ReplaceSampleEvent.h"

#include "controllable/api/ParameterValueList.h"
#include "engine/core/SonivoSampleAudioSource.h"
#include "engine/samples/SamplePreparationThread.h"

#include <vector>

ReplaceSampleEvent::ReplaceSampleEvent (SonivoSampleAudioSource& s, SamplePreparationThread* t)
    : AbstractAudioEvent (3), source (&s), thread (t), releaseJob (new ReleaseSampleJob ())
{
    setTime (0.0);
}

ReplaceSampleEvent::~ReplaceSampleEvent ()
{
    disconnect ();
}

void ReplaceSampleEvent::bindLoop (Parameter* trigger, Parameter* playing, Parameter* begin,
                                   Parameter* end, Parameter* snap)
{
    if (trigger != nullptr)
        triggerReader.attach (trigger->getValue ());
    if (playing != nullptr)
        playingReader.attach (playing->getValue ());
    if (begin != nullptr)
        beginReader.attach (begin->getValue ());
    if (end != nullptr)
        endReader.attach (end->getValue ());
    // Leaves the old parameter before the pointer changes, so binding a second time keeps no
    // registration on a parameter that is no longer watched.
    if (snapTimes != nullptr)
        snapTimes->removeListener (this, true);
    snapTimes = snap;
    if (snapTimes != nullptr)
        snapTimes->addListener (this, true);
    // The listener reports only later rewrites, so the list as it stands now is copied here; a
    // null snap empties the grid.
    copySnapGrid ();
    if (playingParameter != nullptr)
        playingParameter->removeListener (this, true);
    playingParameter = playing;
    if (playingParameter != nullptr)
        playingParameter->addListener (this, true);
}

void ReplaceSampleEvent::disconnect ()
{
    if (snapTimes != nullptr)
        snapTimes->removeListener (this, true);
    snapTimes = nullptr;
    if (playingParameter != nullptr)
        playingParameter->removeListener (this, true);
    playingParameter = nullptr;
    // With the flag lowered and the source null, a later perform returns before it touches either
    // lock or source.
    replacePending = false;
    source = nullptr;
}

juce::String ReplaceSampleEvent::describe ()
{
    return "ReplaceSampleEvent (Priority=" + juce::String (getPriority ()) +
           ", sample=" + (pendingSample != nullptr ? pendingSample->key : juce::String ("0")) + ")";
}

double ReplaceSampleEvent::computeTime (double p, double b, double e,
                                        tvnControllableAPI::ParameterValueList* list)
{
    std::vector<double> times;
    if (list != nullptr)
        for (auto* entry : list->getItems ())
            times.push_back (entry->getAsDouble ());
    return computeTime (p, b, e, times.data (), (int)times.size ());
}

// Takes the first entry in list order that is not below p, which is the nearest one only if times
// ascend. An empty list, or one that lies wholly below p, gives 0.
double ReplaceSampleEvent::computeTime (double p, double b, double e, const double* times,
                                        int count)
{
    double t = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const double v = times[i];
        if (v < p)
            continue;
        // An e of 0 or less means that no loop end is set. With times 0, 0.25, 0.5, 0.75, b 0.25
        // and e 0.75, a p of 0.3 gives 0.5; a p of 0.6 finds 0.75, which is not below e, and gives
        // 0.25.
        t = (e <= 0.0 || v < e) ? v : b;
        break;
    }
    return t == 1.0 ? 0.0 : t;
}

void ReplaceSampleEvent::copySnapGrid ()
{
    const juce::ScopedLock guard (snapGridLock);
    snapGridSize = 0;
    if (snapTimes == nullptr)
        return;
    // Entries beyond maxSnapTimes are dropped, which keeps the writes inside the fixed array.
    for (auto* entry : snapTimes->getValueList ()->getItems ())
        if (snapGridSize < maxSnapTimes)
            snapGrid[(size_t)snapGridSize++] = entry->getAsDouble ();
}

bool ReplaceSampleEvent::isLoopIdle () const
{
    return !triggerReader.get () && !playingReader.get ();
}

PreparedSample::Ptr ReplaceSampleEvent::schedule (PreparedSample::Ptr sample, double stretchFactor,
                                              double position)
{
    // Re-timed first, under the event queue's lock only: the audio thread renders under the
    // source's lock, which is held just for the hand-over below.
    double time = 0.0;
    {
        const juce::ScopedLock grid (snapGridLock);
        time = computeTime (position, beginReader.get (), endReader.get (), snapGrid.data (),
                            snapGridSize);
    }
    setTime (time);
    PreparedSample::Ptr previous;
    auto* owner = source.load ();
    const juce::ScopedLock guard (owner != nullptr ? owner->getLock () : handOverLock);
    previous = std::move (pendingSample);
    pendingSample = std::move (sample);
    pendingStretchFactor = stretchFactor;
    // This flag, not pendingSample, says that a swap waits, because a null sample is handed over
    // as well.
    replacePending = true;
    return previous;
}

void ReplaceSampleEvent::perform ()
{
    auto* owner = source.load ();
    if (owner == nullptr || !replacePending.load ())
        return;
    // The sample that stops playing goes to the release job first; when every slot is taken
    // the swap waits for the job to run rather than free memory here.
    bool released = false;
    {
        const juce::ScopedLock guard (owner->getLock ());
        // Tested again under the lock, since another thread may have done the swap after the first
        // test.
        if (!replacePending.load ())
            return;
        // A refusal leaves replacePending raised, so the next perform tries again.
        if (!owner->swapIn (pendingSample, pendingStretchFactor, *releaseJob, released, playingReader.get ()))
            return;
        replacePending = false;
    }
    // Listeners, and the queue's lock when this is not a thread rendering audio, outside the
    // source's lock.
    owner->announceSwap ();
    if (released && thread != nullptr)
        thread->addJob (releaseJob.get (), true);
}

void ReplaceSampleEvent::parameterChanged (const Parameter::Ptr& parameter)
{
    // A new grid does not re-time a swap that is already scheduled; it counts from the next
    // schedule on.
    if (parameter == snapTimes)
        copySnapGrid ();
    else if (parameter == playingParameter && replacePending.load ())
        perform ();
}
