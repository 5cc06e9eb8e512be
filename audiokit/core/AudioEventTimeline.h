#pragma once

#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/BasicControllable.h"
#include "controllable/lib/ShortcutValues.h"

#include <cstdint>

namespace tvnControllableAudio
{
class AudioEventQueue;

/** The time axis of a chain: its current position, held in the float parameter "currentTime"
    so that it can be read, set and automated like any other parameter, and the rules by which
    the chain's render loop measures how far an event lies ahead.

    Time is counted in the timeline's own unit; getTimeScale gives the length of one output
    sample in that unit and samplesUntil converts an event time into output samples. The
    subclass decides these rules (SampleEventTimeline counts samples).

    Every change of the position counts one cycle (getCycleCounter); a backward move sends the
    attached queue's next search to its first event (without taking the queue's lock).

    Lifecycle: reference counted; created by a chain's queue or handed to it (setTimeline). The
    queue sets its back pointer when it takes the timeline.
    Threads: setPosition, advanceBy and parameterChanged run on the thread that moves the
    position (normally the audio thread, inside rendering); the counter and the last position
    are written by that thread only. getPosition reads one atomic and may be called anywhere.
*/
class AudioEventTimeline : public tvnControllableLib::BasicControllable,
                           public tvnControllableAPI::ParameterChangeListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AudioEventTimeline>;
    using Parameter = tvnControllableAPI::Parameter;

    AudioEventTimeline();
    ~AudioEventTimeline() override;

    virtual double getPosition() const noexcept;

    /** Stores the position; only a real change notifies (and so counts a cycle). */
    virtual void setPosition (const double& position);

    virtual Parameter::Ptr getPositionParameter() const;

    /** Called synchronously for every change of "currentTime". */
    void parameterChanged (const Parameter::Ptr& parameter) override;

    /** The address of the count of position changes notified so far. */
    virtual const std::uint64_t* getCycleCounter() const noexcept;

    virtual double getTimeScale() const = 0;
    virtual int samplesUntil (const double& time) const = 0;
    virtual void advanceBy (const int& numSamples) = 0;
    virtual bool isAhead (const double& time) const = 0;

    /** The rules of a timeline whose unit spans `length` source frames played `ratio` times
        slower: one output frame is ratio ÷ length of a unit, an event lies ahead when it is
        after the point one output frame before the position, and its distance is rounded to
        the nearest frame. Read once, it answers isAhead and samplesUntil for every event of a
        search without a virtual call and three atomic reads per event. */
    struct ScaledMeasure
    {
        double position = 0.0;
        double scale = -1.0; // below 0 without a sample: nothing lies ahead
        double length = 0.0;
        double ratio = 1.0;

        bool isAhead (double time) const noexcept { return scale > 0.0 && scale > position - time; }
        int samplesUntil (double time) const noexcept
        {
            // The tiny excess keeps an exact half from flipping down.
            return (int) (length * (time - position) / ratio + 0.500000001);
        }
    };

    /** Fills measure and returns true when this timeline follows the ScaledMeasure rules
        (its isAhead and samplesUntil give exactly what the measure gives); false otherwise,
        and searches then ask the timeline event by event. Rendering thread. */
    virtual bool getScaledMeasure (ScaledMeasure& measure) const noexcept;

    /** isAhead and samplesUntil as of now: through the scaled measure, read once, when the
        timeline has one, and asked of the timeline otherwise. For a pass over many events
        while the position stays. */
    class Distances
    {
    public:
        explicit Distances (const AudioEventTimeline& t) noexcept
            : timeline (t), measured (t.getScaledMeasure (measure))
        {
        }
        bool isAhead (double time) const
        {
            return measured ? measure.isAhead (time) : timeline.isAhead (time);
        }
        int samplesUntil (double time) const
        {
            return measured ? measure.samplesUntil (time) : timeline.samplesUntil (time);
        }

    private:
        const AudioEventTimeline& timeline;
        ScaledMeasure measure;
        bool measured;
    };

    /** The queue that uses this timeline (a back pointer), or null. */
    AudioEventQueue* getQueue() const noexcept { return queue; }

protected:
    std::uint64_t changeCounter = 0;
    double lastPosition = 0.0;
    tvnControllableHandle::FloatParamDefHandle position;
    tvnControllableLib::FloatShortcutValue positionShortcut;

private:
    friend class AudioEventQueue;
    AudioEventQueue* queue = nullptr;

    JUCE_DECLARE_NON_COPYABLE (AudioEventTimeline)
};

/** A timeline whose positions and event times are sample counts at the chain's rate. */
class SampleEventTimeline : public AudioEventTimeline
{
public:
    double getTimeScale() const override { return 1.0; }

    /** The distance truncated towards zero: an event 0.5 samples ahead is due now. */
    int samplesUntil (const double& time) const override;

    void advanceBy (const int& numSamples) override;
    bool isAhead (const double& time) const override { return time >= getPosition(); }
};
} // namespace tvnControllableAudio
