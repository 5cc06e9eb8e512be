#pragma once

#include "controllable/handle/ParamDefHandles.h"
#include "engine/samples/PreparedSample.h"
#include "engine/samples/SampleCacheSettings.h"
#include "engine/samples/SamplePoolManager.h"
#include "engine/samples/SamplePreparationJob.h"
#include "engine/samples/SamplePreparationThread.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

namespace sonivo::test
{
/** A job that records its name in a shared log when it runs and returns a chosen code (or
    throws). Counts its destructions. */
class RecordingJob : public SamplePreparationJob
{
public:
    struct Log
    {
        void add (const juce::String& entry)
        {
            const std::lock_guard<std::mutex> guard (mutex);
            entries.add (entry);
        }
        juce::StringArray get() const
        {
            const std::lock_guard<std::mutex> guard (mutex);
            return entries;
        }
        mutable std::mutex mutex;
        juce::StringArray entries;
        std::atomic<int> destroyed { 0 };
    };

    RecordingJob (Log& l, juce::String n, int w = 20, int code = 0, bool throws = false)
        : log (l), name (std::move (n)), weight (w), returnCode (code), throwsOnRun (throws)
    {
    }
    ~RecordingJob() override { ++log.destroyed; }

    int run (SamplePoolManager*) override
    {
        log.add (name);
        if (throwsOnRun)
            throw std::runtime_error ("job failed");
        return returnCode;
    }
    int getProgressWeight() const override { return weight; }

private:
    Log& log;
    const juce::String name;
    const int weight;
    const int returnCode;
    const bool throwsOnRun;
};

/** Holds the preparation thread in its turn until released, so that what stands behind it
    in the queue waits (and a helper may work ahead on it). */
class HoldingJob : public SamplePreparationJob
{
public:
    int run (SamplePoolManager*) override
    {
        started.signal();
        released.wait();
        return 0;
    }
    int getProgressWeight() const override { return 0; }

    juce::WaitableEvent started { true }, released { true };
};

/** Three free-standing cache settings (no bounds, so a limit of 0 is possible) and a
    temporary cache folder, with a pool whose threads do not run: tests drive the queue and
    the housekeeping ticks themselves. */
class PoolFixture
{
public:
    explicit PoolFixture (FreeSpaceFunction freeSpace = {}, bool startThreads = false)
        : root (juce::File::createTempFile ("cache-root")), folder (root.getChildFile ("RenderCache"))
    {
        root.createDirectory();
        directory.defaultValue.set (folder.getFullPathName());
        maxSizeGb.defaultValue.set (4.0);
        minAvailableGb.defaultValue.set (1.0);
        SamplePoolManager::Options options;
        options.startThreads = startThreads;
        options.freeSpace = std::move (freeSpace);
        pool = std::make_unique<SamplePoolManager> (settings(), std::move (options));
        if (! startThreads) // every queued job is due at once
            pool->getPreparationThread().setClock ([] { return std::numeric_limits<juce::int64>::max(); });
    }

    ~PoolFixture()
    {
        pool.reset();
        root.deleteRecursively();
    }

    SampleCacheSettings settings() { return { directory.def, maxSizeGb.def, minAvailableGb.def }; }

    /** Runs every due job on the calling thread, as the preparation thread would. */
    int runQueuedJobs()
    {
        int count = 0;
        auto& thread = pool->getPreparationThread();
        while (auto job = thread.getNextJob())
        {
            job->perform (pool.get());
            if (job->callback != nullptr)
                job->callback->jobFinished (job->result, job->resultCode);
            thread.jobDone (job.get());
            ++count;
        }
        return count;
    }

    tvnControllableHandle::StringParamDefHandle directory { "renderCacheDirectoryName" };
    tvnControllableHandle::FloatParamDefHandle maxSizeGb { "renderCacheMaxSizeGb" };
    tvnControllableHandle::FloatParamDefHandle minAvailableGb { "renderCacheMinAvailableGb" };
    const juce::File root;
    const juce::File folder;
    std::unique_ptr<SamplePoolManager> pool;
};

/** A buffer whose sample at (channel, frame) is f (channel, frame). */
inline std::unique_ptr<juce::AudioBuffer<float>> makeBuffer (int channels, int frames, const std::function<float (int, int)>& f)
{
    auto buffer = std::make_unique<juce::AudioBuffer<float>> (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer->setSample (c, i, f (c, i));
    return buffer;
}

/** A pooled sample of a sine ramp and its reverse. */
inline PreparedSample::Ptr makeSample (SamplePoolManager* pool, const juce::String& key, int channels = 2, int frames = 64)
{
    auto tone = [] (int c, int i) { return (float) std::sin (0.05 * i + c) * 0.5f; };
    auto forward = makeBuffer (channels, frames, tone);
    auto reversed = makeBuffer (channels, frames, [&] (int c, int i) { return tone (c, frames - 1 - i); });
    return new PreparedSample (key, pool, std::move (forward), std::move (reversed));
}

inline const juce::String renderedKey = "99cc1009cf9122a171c751bf6b551d01-20ad147314f41fcb76ff0e51fe38a176";
inline const juce::String plainKey = "99cc1009cf9122a171c751bf6b551d01";

/** A rendered key that differs from the others by its number. */
inline juce::String numberedKey (int n)
{
    return "abcdef" + juce::String::toHexString (n).paddedLeft ('0', 26) + "-fedcba" + juce::String::toHexString (n * 7 + 1).paddedLeft ('0', 26);
}
} // namespace sonivo::test
