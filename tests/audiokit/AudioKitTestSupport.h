#pragma once

#include "audiokit/core/AudioEvent.h"
#include "audiokit/core/AudioEventTimeline.h"
#include "audiokit/core/AudioSourceChain.h"
#include "controllable/lib/ForwardToFirstStrategy.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace sonivo::test
{
/** Whether another thread could take the lock now. The locks are recursive, so the thread
    that asks (which may hold the lock) cannot tell by trying it itself. */
inline bool isFreeForAnotherThread (const juce::CriticalSection& lock)
{
    bool free = false;
    std::thread other ([&] { free = lock.tryEnter() && (lock.exit(), true); });
    other.join();
    return free;
}

/** Writes a running sample count into every channel (sample k of the stream holds k), so a
    rendered buffer shows which samples came before and after an event. Records its pulls. */
class RampSource : public juce::AudioSource
{
public:
    struct Pull
    {
        int startSample;
        int numSamples;
    };

    void prepareToPlay (int samplesPerBlock, double rate) override
    {
        preparedBlock = samplesPerBlock;
        preparedRate = rate;
    }
    void releaseResources() override { ++releases; }
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        if (pulls.size() < pulls.capacity())
            pulls.push_back ({ info.startSample, info.numSamples });
        for (int c = 0; c < info.buffer->getNumChannels(); ++c)
        {
            float* out = info.buffer->getWritePointer (c, info.startSample);
            for (int i = 0; i < info.numSamples; ++i)
                out[i] = static_cast<float> (produced + i);
        }
        produced += info.numSamples;
    }

    int produced = 0;
    int preparedBlock = 0;
    double preparedRate = 0.0;
    int releases = 0;
    std::vector<Pull> pulls = [] { std::vector<Pull> v; v.reserve (256); return v; }();
};

/** One firing as the test saw it: which event and how many samples had been rendered. */
struct Firing
{
    juce::String name;
    int producedBefore;
    bool operator== (const Firing& other) const { return name == other.name && producedBefore == other.producedBefore; }
};

inline std::ostream& operator<< (std::ostream& os, const Firing& f)
{
    return os << f.name << "@" << f.producedBefore;
}

/** An event that logs its firings (with the ramp's sample count) and runs an optional
    action. The log is reserved so that firing allocates nothing. */
class RecordingEvent : public tvnControllableAudio::AbstractAudioEvent
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<RecordingEvent>;

    RecordingEvent (juce::String eventName, int priority, double time, std::vector<Firing>& firingLog,
                    const RampSource* rampToWatch)
        : AbstractAudioEvent (priority), name (std::move (eventName)), log (firingLog), ramp (rampToWatch)
    {
        setTime (time);
    }

    juce::String describe() override { return "RecordingEvent (Priority=" + juce::String (getPriority()) + ")"; }

    void perform() override
    {
        if (log.size() < log.capacity())
            log.push_back ({ name, ramp != nullptr ? ramp->produced : -1 });
        if (action)
            action();
    }

    juce::String name;
    std::vector<Firing>& log;
    const RampSource* ramp;
    std::function<void()> action;
};

/** An event that counts how often it is asked whether it is active, and does nothing. */
class ActivityCountingEvent : public tvnControllableAudio::AbstractAudioEvent
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ActivityCountingEvent>;
    ActivityCountingEvent (double time, bool activeToUse) : AbstractAudioEvent (0), active (activeToUse)
    {
        setTime (time);
    }
    juce::String describe() override { return "ActivityCountingEvent"; }
    void perform() override {}
    bool isActive() const override
    {
        ++asked;
        return active;
    }
    const bool active;
    mutable int asked = 0;
};

/** A timeline measured in fractions of a source of a given length: position and event
    times run from 0 to 1, one output sample is 1 / length. */
class FractionTimeline : public tvnControllableAudio::AudioEventTimeline
{
public:
    explicit FractionTimeline (int lengthInSamples) : length (lengthInSamples) {}

    double getTimeScale() const override { return 1.0 / length; }
    int samplesUntil (const double& time) const override { return static_cast<int> ((time - getPosition()) * length); }
    void advanceBy (const int& numSamples) override { setPosition (getPosition() + static_cast<double> (numSamples) / length); }
    bool isAhead (const double& time) const override { return time >= getPosition(); }

    const int length;
};

/** Counts change reports and nothing else, so that it allocates nothing on the audio thread. */
class CountingListener : public tvnControllableAPI::ParameterChangeListener
{
public:
    void parameterChanged (const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&) override { ++calls; }
    std::atomic<int> calls { 0 };
};

inline tvnControllableLib::ForwardingStrategy* makeStrategy()
{
    return new tvnControllableLib::ForwardToFirstStrategy();
}
} // namespace sonivo::test
