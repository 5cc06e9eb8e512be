#include "engine/core/ReplaceSampleEvent.h"

#include "controllable/api/ParameterValueList.h"
#include "engine/core/SonivoSampleAudioSource.h"
#include "engine/samples/SamplePreparationThread.h"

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
    snapTimes = snap;
    if (playingParameter != nullptr)
        playingParameter->removeListener (this, true);
    playingParameter = playing;
    if (playingParameter != nullptr)
        playingParameter->addListener (this, true);
}

void ReplaceSampleEvent::disconnect ()
{
    if (playingParameter != nullptr)
        playingParameter->removeListener (this, true);
    playingParameter = nullptr;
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
    double t = 0.0;
    if (list != nullptr)
        for (int i = 0; i < list->size (); ++i)
        {
            const auto entry = list->getItem (i);
            if (entry == nullptr)
                continue;
            const double v = entry->getAsDouble ();
            if (v < p)
                continue;
            t = (e <= 0.0 || v < e) ? v : b;
            break;
        }
    return t == 1.0 ? 0.0 : t;
}

bool ReplaceSampleEvent::isLoopIdle () const
{
    return !triggerReader.get () && !playingReader.get ();
}

PreparedSample::Ptr ReplaceSampleEvent::schedule (PreparedSample::Ptr sample, double position)
{
    // Re-timed first, under the event queue's lock only: the audio thread renders under the
    // source's lock, which is held just for the hand-over below.
    auto* list = snapTimes != nullptr ? snapTimes->getValueList () : nullptr;
    setTime (computeTime (position, beginReader.get (), endReader.get (), list));
    PreparedSample::Ptr previous;
    auto* owner = source.load ();
    const juce::ScopedLock guard (owner != nullptr ? owner->getLock () : handOverLock);
    previous = std::move (pendingSample);
    pendingSample = std::move (sample);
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
        if (!replacePending.load ())
            return;
        if (!owner->swapIn (pendingSample, *releaseJob, released, playingReader.get ()))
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
    if (parameter == playingParameter && replacePending.load ())
        perform ();
}
