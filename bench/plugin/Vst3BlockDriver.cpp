/*
 * Turns notes, automation points and a transport position into one direct call of a VST3 plug-in's
 * processor per block. The constructor finds the processor, lays out the output buses and wires
 * fixed-size event and parameter lists into a single ProcessData that is reused from block to
 * block. addNote and addPoint fill the input lists, the plug-in reads them through the VST3
 * interfaces during process, and process then empties them, so a block's notes and points must be
 * added before its process call. Full lists refuse further entries instead of growing.
 */
#include "bench/plugin/Vst3BlockDriver.h"

#include <pluginterfaces/vst/ivstcomponent.h>

#include <chrono>

namespace
{
using namespace Steinberg;

/** The host's objects live as long as the driver: their reference counts are not used. */
template <class Interface> class HostObject : public Interface
{
public:
    virtual ~HostObject () = default;

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        // Answers for FUnknown and the one interface the object implements; for other ids the
        // caller gets a null pointer with kNoInterface.
        if (FUnknownPrivate::iidEqual (iid, FUnknown_iid) ||
            FUnknownPrivate::iidEqual (iid, interfaceId ()))
        {
            *object = static_cast<Interface*> (this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    // The constant 1 means that a plug-in's release never destroys the object; the driver's
    // unique_ptrs, and for queues the array in Changes, own it.
    uint32 PLUGIN_API addRef () override { return 1; }
    uint32 PLUGIN_API release () override { return 1; }

private:
    // Declared without a general definition, so using HostObject with another interface needs its
    // own specialisation below or the program won't link.
    static const TUID& interfaceId ();
};

template <> const TUID& HostObject<Vst::IEventList>::interfaceId ()
{
    return Vst::IEventList_iid;
}
template <> const TUID& HostObject<Vst::IParamValueQueue>::interfaceId ()
{
    return Vst::IParamValueQueue_iid;
}
template <> const TUID& HostObject<Vst::IParameterChanges>::interfaceId ()
{
    return Vst::IParameterChanges_iid;
}
} // namespace

class Vst3BlockDriver::Events : public HostObject<Vst::IEventList>
{
public:
    int32 PLUGIN_API getEventCount () override { return count; }

    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= count)
            return kInvalidArgument;
        e = events[(size_t)index];
        return kResultOk;
    }

    tresult PLUGIN_API addEvent (Vst::Event& e) override
    {
        // At 128 events the list refuses the next one, which addNote reports as false; the events
        // already stored stay valid.
        if (count >= maxEvents)
            return kOutOfMemory;
        // Events are kept in order of arrival and not sorted, so the caller's offset order is what
        // the plug-in sees.
        events[(size_t)count++] = e;
        return kResultOk;
    }

    void clear () noexcept { count = 0; }

private:
    std::array<Vst::Event, maxEvents> events{};
    int count = 0;
};

class Vst3BlockDriver::Queue : public HostObject<Vst::IParamValueQueue>
{
public:
    Vst::ParamID PLUGIN_API getParameterId () override { return id; }
    int32 PLUGIN_API getPointCount () override { return count; }

    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= count)
            return kInvalidArgument;
        offset = offsets[(size_t)index];
        value = values[(size_t)index];
        return kResultOk;
    }

    tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override
    {
        if (count >= maxPoints)
            return kOutOfMemory;
        offsets[(size_t)count] = offset;
        values[(size_t)count] = value;
        // Reports the slot just filled: the first point after a reset gets index 0 and leaves
        // count at 1.
        index = count++;
        return kResultOk;
    }

    // Makes a used queue ready for another parameter. Old offsets and values stay in the arrays
    // but lie beyond count, where getPoint refuses them.
    void reset (Vst::ParamID newId) noexcept
    {
        id = newId;
        count = 0;
    }

private:
    Vst::ParamID id = 0;
    int count = 0;
    std::array<int32, maxPoints> offsets{};
    std::array<Vst::ParamValue, maxPoints> values{};
};

class Vst3BlockDriver::Changes : public HostObject<Vst::IParameterChanges>
{
public:
    int32 PLUGIN_API getParameterCount () override { return count; }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < count ? &queues[(size_t)index] : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id,
                                                        int32& index) override
    {
        // Keeps one queue per parameter: points for ids 7, 9 and 7 land in queues 0, 1 and 0, so
        // the block carries two queues and three points.
        for (int i = 0; i < count; ++i)
            if (queues[(size_t)i].getParameterId () == id)
            {
                index = i;
                return &queues[(size_t)i];
            }
        if (count >= maxQueues)
            return nullptr;
        // The queue may still hold points from an earlier block, because clear doesn't touch it;
        // they are dropped here, before count makes it visible.
        queues[(size_t)count].reset (id);
        index = count;
        return &queues[(size_t)count++];
    }

    int countPoints () noexcept
    {
        int points = 0;
        for (int i = 0; i < count; ++i)
            points += queues[(size_t)i].getPointCount ();
        return points;
    }

    void clear () noexcept { count = 0; }

private:
    std::array<Queue, maxQueues> queues;
    int count = 0;
};

Vst3BlockDriver::Vst3BlockDriver (juce::AudioPluginInstance& plugin, double sampleRate,
                                  int blockFrames)
    : events (std::make_unique<Events> ()), changes (std::make_unique<Changes> ()),
      outputChanges (std::make_unique<Changes> ()), rate (sampleRate), frames (blockFrames)
{
    // The visitor's VST3 callback runs only for a VST3 instance. For other formats component stays
    // null, the constructor returns early and isReady is false.
    struct Finder : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            component = client.getIComponentPtr ();
        }
        Vst::IComponent* component = nullptr;
    } finder;
    plugin.getExtensions (finder);
    if (finder.component == nullptr)
        return;
    void* found = nullptr;
    // A successful queryInterface hands over a counted reference, which the destructor gives back.
    if (finder.component->queryInterface (Vst::IAudioProcessor_iid, &found) != kResultOk ||
        found == nullptr)
        return;
    processor = static_cast<Vst::IAudioProcessor*> (found);

    // Every output bus the plug-in has, with its channels; only the enabled ones get buffers,
    // as the framework's hosting passes them.
    const int numBuses = finder.component->getBusCount (Vst::kAudio, Vst::kOutput);
    // Both vectors get their final size before pointers into them are stored in buses and data;
    // resizing them later would leave those pointers dangling.
    buses.resize ((size_t)numBuses);
    channels.resize ((size_t)numBuses);
    int active = 0;
    for (int b = 0; b < numBuses; ++b)
    {
        Vst::BusInfo info{};
        finder.component->getBusInfo (Vst::kAudio, Vst::kOutput, b, info);
        auto* bus = plugin.getBus (false, b);
        const bool enabled = bus != nullptr && bus->isEnabled ();
        buses[(size_t)b].numChannels = juce::jmin (2, (int)info.channelCount);
        buses[(size_t)b].silenceFlags = 0;
        active += enabled ? 1 : 0;
    }
    // Each enabled bus gets two channels, even a mono one. With three buses of which the first and
    // third are enabled, active is 2 and the buffer has four channels; the buses get channels 0
    // and 1, null pointers, and 2 and 3.
    output.setSize (juce::jmax (1, 2 * active), blockFrames);
    int next = 0;
    for (int b = 0; b < numBuses; ++b)
    {
        auto* bus = plugin.getBus (false, b);
        const bool enabled = bus != nullptr && bus->isEnabled ();
        for (int c = 0; c < 2; ++c)
            channels[(size_t)b][(size_t)c] = enabled ? output.getWritePointer (next + c) : nullptr;
        // A disabled bus takes no channels, so the next enabled one continues directly after the
        // previous enabled one.
        next += enabled ? 2 : 0;
        buses[(size_t)b].channelBuffers32 = channels[(size_t)b].data ();
    }

    // These fields stay the same for the driver's life. The pointers lead to members whose
    // contents change per block, so process only has to refresh context and numSamples.
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numInputs = 0;
    data.inputs = nullptr;
    data.numOutputs = numBuses;
    data.outputs = buses.data ();
    data.inputEvents = events.get ();
    data.outputEvents = nullptr;
    data.inputParameterChanges = changes.get ();
    data.outputParameterChanges = outputChanges.get ();
    data.processContext = &context;
}

Vst3BlockDriver::~Vst3BlockDriver ()
{
    if (processor != nullptr)
        processor->release ();
}

bool Vst3BlockDriver::addNote (int offset, int pitch, bool on, float velocity) noexcept
{
    Vst::Event e{};
    e.busIndex = 0;
    e.sampleOffset = offset;
    e.flags = Vst::Event::kIsLive;
    if (on)
    {
        e.type = Vst::Event::kNoteOnEvent;
        e.noteOn.channel = 0;
        e.noteOn.pitch = (int16)pitch;
        e.noteOn.velocity = velocity;
        // An id of -1 says that the note has none, so the note-off is matched to its note-on by
        // channel and pitch, which must agree.
        e.noteOn.noteId = -1;
    }
    else
    {
        e.type = Vst::Event::kNoteOffEvent;
        e.noteOff.channel = 0;
        e.noteOff.pitch = (int16)pitch;
        e.noteOff.velocity = velocity;
        e.noteOff.noteId = -1;
    }
    return events->addEvent (e) == kResultOk;
}

bool Vst3BlockDriver::addPoint (Vst::ParamID id, int offset, double normalisedValue) noexcept
{
    int32 index = 0;
    auto* queue = changes->addParameterData (id, index);
    // False when a 513th parameter or a 17th point of one parameter is added in the same block.
    // index first receives the queue's position and then the point's; neither is used.
    return queue != nullptr && queue->addPoint (offset, normalisedValue, index) == kResultOk;
}

tresult Vst3BlockDriver::process (bool playing, double bpm, double ppq, juce::int64 frame) noexcept
{
    if (processor == nullptr)
        return kNotInitialized;
    using Flags = Vst::ProcessContext::StatesAndFlags;
    // The flags tell the plug-in which context fields it may read, so a field filled below needs
    // its flag here.
    context.state = (playing ? (uint32)Flags::kPlaying : 0u) | Flags::kTempoValid |
                    Flags::kProjectTimeMusicValid | Flags::kBarPositionValid |
                    Flags::kTimeSigValid | Flags::kContTimeValid | Flags::kSystemTimeValid;
    context.sampleRate = rate;
    context.projectTimeSamples = frame;
    context.continousTimeSamples = frame;
    context.systemTime = std::chrono::duration_cast<std::chrono::nanoseconds> (
                             std::chrono::steady_clock::now ().time_since_epoch ())
                             .count ();
    context.projectTimeMusic = ppq;
    // Start of the current bar in quarter notes, for the fixed 4/4 time: ppq 9.5 gives 4 *
    // floor(2.375) = 8.
    context.barPositionMusic = 4.0 * std::floor (ppq / 4.0);
    context.tempo = bpm;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    data.numSamples = frames;
    // Counted before the lists are emptied below, so that the getters can still report them after
    // the call.
    lastQueues = changes->getParameterCount ();
    lastPoints = changes->countPoints ();
    const auto result = processor->process (data);
    // Emptied whatever the result, so a failed block's notes don't return in the next one. The
    // plug-in's own changes are dropped too, or its queues would fill up over the blocks.
    events->clear ();
    changes->clear ();
    outputChanges->clear ();
    return result;
}
