// The LV2 entry point of the plug-in: the framework's own descriptor, with each instance's
// control input read before the framework's run for the host's beat position in bars, which
// the framework's wrapper does not read. jalv under a JACK transport tells its position as
// time:bar, time:barBeat and time:beatsPerBar (and only in the blocks where the transport
// changed); the wrapper reads only time:beat. The position found is handed to the processor
// through FormatBeatPosition for that run.
//
// The host keeps the framework's own instance handle: its state interface and its editor
// (through instance access) take that handle for their own. What this entry keeps of an
// instance sits in a fixed table beside it, found by the handle without a lock on the audio
// thread; an instance that finds the table full plays without it.
//
// The build renames the framework's descriptor function to juceLv2Descriptor in the
// wrapper's own source, so that this one is the plug-in's entry.
#include "plugin/FormatBeatPosition.h"
#include "plugin/SonivoPluginProcessor.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <cstring>
#include <optional>

extern "C" const LV2_Descriptor* juceLv2Descriptor (uint32_t index);

namespace
{
// The framework's LV2 port layout: the audio inputs and outputs, then the control input.
constexpr uint32_t controlInputPort = 2 * SonivoPluginProcessor::numOutputBuses;

const LV2_Descriptor& framework ()
{
    return *juceLv2Descriptor (0);
}

/** What the entry keeps of an instance: the control input it is connected to and the words
    of the position, mapped when the instance is made. Published by its handle once filled. */
struct Instance
{
    std::atomic<LV2_Handle> handle{nullptr};
    std::atomic<const LV2_Atom_Sequence*> controlInput{nullptr};
    LV2_URID object = 0, blank = 0, position = 0, bar = 0, barBeat = 0, beat = 0,
             beatsPerBar = 0, intType = 0, longType = 0, floatType = 0, doubleType = 0;
};

constexpr int tableSize = 128;
Instance table[tableSize];
// Slots being filled or emptied: taken by the thread that makes or ends an instance.
std::atomic<bool> slotTaken[tableSize];

Instance* find (LV2_Handle handle) noexcept
{
    for (auto& entry : table)
        if (entry.handle.load (std::memory_order_acquire) == handle)
            return &entry;
    return nullptr;
}

std::optional<double> numberIn (const Instance& i, const LV2_Atom* atom) noexcept
{
    if (atom == nullptr)
        return {};
    if (atom->type == i.floatType)
        return ((const LV2_Atom_Float*)atom)->body;
    if (atom->type == i.doubleType)
        return ((const LV2_Atom_Double*)atom)->body;
    if (atom->type == i.longType)
        return (double)((const LV2_Atom_Long*)atom)->body;
    if (atom->type == i.intType)
        return (double)((const LV2_Atom_Int*)atom)->body;
    return {};
}

/** The beat position of the last position in the block that tells it in bars and beats and
    not as a running beat (which the framework reads itself). */
std::optional<double> beatInBars (const Instance& i) noexcept
{
    std::optional<double> found;
    const auto* input = i.controlInput.load (std::memory_order_relaxed);
    if (input == nullptr)
        return found;
    LV2_ATOM_SEQUENCE_FOREACH (input, event)
    {
        if (event->body.type != i.object && event->body.type != i.blank)
            continue;
        const auto* object = (const LV2_Atom_Object*)&event->body;
        if (object->body.otype != i.position)
            continue;
        const LV2_Atom *bar = nullptr, *barBeat = nullptr, *beat = nullptr, *beatsPerBar = nullptr;
        lv2_atom_object_get (object, i.bar, &bar, i.barBeat, &barBeat, i.beat, &beat,
                             i.beatsPerBar, &beatsPerBar, 0);
        const auto bars = numberIn (i, bar), inBar = numberIn (i, barBeat),
                   perBar = numberIn (i, beatsPerBar);
        if (beat == nullptr && bars && inBar && perBar && *perBar > 0.0)
            found = *bars * *perBar + *inBar;
    }
    return found;
}

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundle,
                        const LV2_Feature* const* features)
{
    auto* handle = framework ().instantiate (&framework (), rate, bundle, features);
    const LV2_URID_Map* map = nullptr;
    for (int f = 0; features != nullptr && features[f] != nullptr; ++f)
        if (std::strcmp (features[f]->URI, LV2_URID__map) == 0)
            map = (const LV2_URID_Map*)features[f]->data;
    if (handle == nullptr || map == nullptr)
        return handle;
    for (int slot = 0; slot < tableSize; ++slot)
    {
        if (slotTaken[slot].exchange (true))
            continue;
        auto& i = table[slot];
        const auto urid = [map] (const char* uri) { return map->map (map->handle, uri); };
        i.controlInput = nullptr;
        i.object = urid (LV2_ATOM__Object);
        i.blank = urid (LV2_ATOM__Blank);
        i.position = urid (LV2_TIME__Position);
        i.bar = urid (LV2_TIME__bar);
        i.barBeat = urid (LV2_TIME__barBeat);
        i.beat = urid (LV2_TIME__beat);
        i.beatsPerBar = urid (LV2_TIME__beatsPerBar);
        i.intType = urid (LV2_ATOM__Int);
        i.longType = urid (LV2_ATOM__Long);
        i.floatType = urid (LV2_ATOM__Float);
        i.doubleType = urid (LV2_ATOM__Double);
        i.handle.store (handle, std::memory_order_release);
        break;
    }
    return handle;
}

void cleanup (LV2_Handle handle)
{
    if (auto* i = find (handle))
    {
        i->handle.store (nullptr, std::memory_order_release);
        slotTaken[i - table].store (false);
    }
    framework ().cleanup (handle);
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;
    static const LV2_Descriptor descriptor{
        framework ().URI,
        instantiate,
        [] (LV2_Handle handle, uint32_t port, void* data)
        {
            if (port == controlInputPort)
                if (auto* i = find (handle))
                    i->controlInput.store ((const LV2_Atom_Sequence*)data, std::memory_order_relaxed);
            framework ().connect_port (handle, port, data);
        },
        framework ().activate,
        [] (LV2_Handle handle, uint32_t frames)
        {
            const auto* i = find (handle);
            const FormatBeatPosition::Scope told (i != nullptr ? beatInBars (*i) : std::nullopt);
            framework ().run (handle, frames);
        },
        framework ().deactivate,
        cleanup,
        framework ().extension_data};
    return &descriptor;
}
