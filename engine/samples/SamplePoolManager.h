#pragma once

#include "controllable/api/ParameterChangeListener.h"
#include "engine/samples/PreparedSample.h"
#include "engine/samples/SampleBufferRecycler.h"
#include "engine/samples/SampleCacheSettings.h"

#include <juce_core/juce_core.h>

#include <memory>

class HousekeepingThread;
class SamplePreparationThread;

/** The engine's pool of prepared samples by key, and the owner of their disk cache and of
    the two worker threads of sample preparation.

    Samples in memory are shared by key: each PreparedSample lists itself here while it lives
    (the entries hold no reference). Pre-rendered samples (65-character keys) are kept as
    ".rawsample" files in the cache folder, the setting "renderCacheDirectoryName" taken as a
    full path (a relative or empty text disables the cache); a file's modification time is
    its last use. Damaged files are misses and are deleted.

    Lifecycle: built by the engine on the message thread; the constructor creates and (unless
    told otherwise) starts the preparation thread (low priority) and the housekeeping thread
    (background priority). The destructor stops and deletes both; the pool must outlive every
    PreparedSample.

    Threads: lookup and immediate saves on the preparation thread; saveAllToDiskCache on any
    thread but the audio thread; parameterChanged on the message thread. One lock (recursive,
    priority inheriting) guards the lists and the cache folder; it may be held while the
    preparation queue's lock is taken, never the reverse.
*/
class SamplePoolManager : public tvnControllableAPI::ParameterChangeListener
{
public:
    /** Results of cache operations (0 success). */
    enum CacheResult
    {
        cacheOk = 0,
        cacheDisabled = 1,
        cacheFolderUnavailable = 2,
        cacheWriteFailed = 3,
        cacheDeleteFailed = 4,
    };

    struct Options
    {
        bool startThreads = true;
        FreeSpaceFunction freeSpace; // the volume's own figure when empty
    };

    SamplePoolManager (SampleCacheSettings settings, Options options);
    explicit SamplePoolManager (SampleCacheSettings settings);
    ~SamplePoolManager() override;

    /** The pooled sample of that key (taking a reference), else the one read from its cache
        file (touching the file), else null. */
    PreparedSample::Ptr lookup (const juce::String& key);

    /** The cache file of a key; none while the cache is disabled. */
    juce::File getCacheFile (const juce::String& key) const;

    /** A copy of the current cache folder; none while the cache is disabled. */
    juce::File getCacheFolder() const;

    /** Deferred: queues a SaveSampleToCacheJob at the back and returns 0. Immediate (on the
        preparation thread): writes the sample's file, or touches it when it exists; samples
        with 32-character keys are never written. Returns a CacheResult. */
    int saveToDiskCache (PreparedSample::Ptr sample, bool deferred);

    /** Queues a deferred save of every pooled sample. */
    void saveAllToDiskCache();

    int getNumPooledSamples() const;

    SamplePreparationThread& getPreparationThread() { return *preparationThread; }
    /** Where the buffers of samples that go wait for new samples. */
    SampleBufferRecycler& getBufferRecycler() noexcept { return recycler; }
    HousekeepingThread& getHousekeepingThread() { return *housekeepingThread; }

    /** Follows "renderCacheDirectoryName"; an old folder left empty is deleted. */
    void parameterChanged (const tvnControllableAPI::Parameter::Ptr& parameter) override;

    /** The folder a setting's text names: none unless it is a full path. */
    static juce::File folderFromText (const juce::String& text);

private:
    friend class PreparedSample;
    void registerSample (PreparedSample& sample);
    void unregisterSample (PreparedSample& sample);

    mutable juce::CriticalSection lock;
    juce::StringArray keys;
    juce::Array<PreparedSample*> samples;
    juce::File cacheFolder;
    const SampleCacheSettings settings;
    SampleBufferRecycler recycler; // before the threads: their jobs' samples give it buffers
    std::unique_ptr<SamplePreparationThread> preparationThread;
    std::unique_ptr<HousekeepingThread> housekeepingThread;

    JUCE_DECLARE_NON_COPYABLE (SamplePoolManager)
};
