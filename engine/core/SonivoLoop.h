#pragma once

#include "audiokit/intonix/MemorizingAudioChain.h"
#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/ShortcutValues.h"

#include <atomic>

/** One loop slot of the engine: a memorizing Intonix chain (so that the engine can rewind its
    last frames around a master cross-fade) with the loop's "trigger" and its "gain.fine"
    (written with the note velocity), and the trigger request through which other threads ask
    for the loop to be switched on or off.

    This holds only what the engine object needs of a loop; the loop's sample source, its
    parameters, timeline, events and envelope are built on top of it.

    Trigger requests: a writer stores the velocity, then the wanted state
    (requestTrigger); the master chain applies a request whose state differs from "trigger"
    at its next block. Every reported change of "trigger" also becomes the request, so that an
    applied change is not undone by a stale request.

    Lifecycle: reference counted; built by the engine with its memory size; the root source
    is set by the owner before the first prepare.
    Threads: requestTrigger from any thread; "trigger" and the memory are changed on the audio
    thread only (by the engine); the rest as for the chain.
*/
class SonivoLoop : public tvnControllableAudio::MemorizingAudioChain
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SonivoLoop>;

    explicit SonivoLoop (int memoryFrames);
    ~SonivoLoop () override;

    /** Asks for the loop to be switched on or off at the master chain's next block. */
    void requestTrigger (bool on, float velocity) noexcept;

    /** Writes the velocity into "gain.fine" (notifying on a change). Audio thread. */
    void writeVelocity (float velocity);

    /** Called with the frames of memory the engine discarded, so that the source can step
        back by as much. Empty here. */
    virtual void rewindSource (int /*frames*/) {}

    tvnControllableAPI::Parameter* getTriggerParameter () const noexcept { return trigger.def; }
    tvnControllableAPI::Parameter* getGainFineParameter () const noexcept { return gainFine.def; }

    std::atomic<bool> triggerRequest{false};
    std::atomic<float> triggerRequestVelocity{1.0f};
    /** The loop's index in the engine, cached by the master chain; -1 until found. */
    int engineLoopIndex = -1;

protected:
    void memoryDiscarded (int frames) override { rewindSource (frames); }

private:
    class TriggerFollower : public tvnControllableAPI::ParameterChangeListener
    {
    public:
        explicit TriggerFollower (SonivoLoop& l) : loop (l) {}
        void parameterChanged (
            const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& p) override
        {
            loop.triggerRequest.store (p->getValue ()->getAsBool ());
        }

    private:
        SonivoLoop& loop;
    };

    tvnControllableHandle::BoolParamDefHandle trigger{"trigger"};
    tvnControllableHandle::FloatParamDefHandle gainFine{"gain.fine"};
    tvnControllableLib::FloatShortcutValue velocityWriter;
    TriggerFollower triggerFollower{*this};

    JUCE_DECLARE_NON_COPYABLE (SonivoLoop)
};
