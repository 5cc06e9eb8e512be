#pragma once

#include "controllable/api/Parameter.h"
#include "controllable/api/ParameterDef.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace sonivo::test
{
/** Records every change report it receives: how many, for which parameter names, and on
    which threads. Thread-safe, so it can serve as a direct listener on worker threads. */
class RecordingListener : public tvnControllableAPI::ParameterChangeListener
{
public:
    void parameterChanged (const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& parameter) override
    {
        const std::lock_guard<std::mutex> guard (mutex);
        names.push_back (parameter->getName());
        threads.insert (std::this_thread::get_id());
        ++callCount;
    }

    int count() const { return callCount.load(); }

    std::vector<juce::String> receivedNames() const
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return names;
    }

    std::set<std::thread::id> receivedThreads() const
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return threads;
    }

private:
    mutable std::mutex mutex;
    std::vector<juce::String> names;
    std::set<std::thread::id> threads;
    std::atomic<int> callCount { 0 };
};

/** Keeps a type's update timer started for the life of the scope. */
class ScopedAsyncUpdates
{
public:
    explicit ScopedAsyncUpdates (tvnControllableAPI::ParameterType& t) : type (t) { type.startAsyncUpdates(); }
    ~ScopedAsyncUpdates() { type.stopAsyncUpdates(); }

private:
    tvnControllableAPI::ParameterType& type;
};

/** A new parameter of the given type, held by a counted reference. */
inline juce::ReferenceCountedObjectPtr<tvnControllableAPI::ParameterDef> makeParameter (tvnControllableAPI::ParameterType& type,
                                                                                        const juce::String& name)
{
    return juce::ReferenceCountedObjectPtr<tvnControllableAPI::ParameterDef> (type.createParameter (name));
}
} // namespace sonivo::test
