#pragma once

#include "controllable/api/ParameterChangeListener.h"
#include "engine/samples/SampleCacheSettings.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

class SamplePoolManager;

/** The worker thread "HousekeepingThread" that keeps the disk cache within the user's
    limits: at most "renderCacheMaxSizeGb" of cache files, and at least
    "renderCacheMinAvailableGb" free on their disk. A pass lists the cache files (only the
    cache's own names, directly in the folder), oldest modification first, and queues the
    deletion of the oldest at the front of the preparation queue until both limits hold
    (the free-space rule is skipped when the free space cannot be read).

    At start it deletes the cache files of the older naming scheme (a 65-character key with no
    extension) and writes that a crash left unfinished. When the cache folder setting changes, the old folder's cache files are
    deleted and the folder too once it is empty.

    Lifecycle: owned by the sample pool, which starts it (background priority), asks it to
    exit and waits for it. Listens to the three cache settings from construction to
    destruction.

    Threads: run (or a test calling removeLegacyFiles and tick) on this thread;
    parameterChanged on the message thread; the pass request between them is atomic.
*/
class HousekeepingThread : public juce::Thread, public tvnControllableAPI::ParameterChangeListener
{
public:
    /** Ticks between passes when no setting changes. */
    static constexpr int ticksPerPass = 300;

    HousekeepingThread (SamplePoolManager& pool, SampleCacheSettings settings, FreeSpaceFunction freeSpace = {});
    ~HousekeepingThread() override;

    void run() override;

    /** Deletes the files of the older naming scheme and unfinished writes in the cache
        folder. */
    void removeLegacyFiles();

    /** One tick of the once-a-second rhythm: runs a pass on a request, else every 300th
        tick starting with the first. Returns whether a pass ran. */
    bool tick();

    /** One pass; returns how many deletions it queued. */
    int runPass();

    void parameterChanged (const tvnControllableAPI::Parameter::Ptr& parameter) override;

    /** Bytes available to the user on a folder's volume; nothing when unreadable. */
    static std::optional<std::uint64_t> readFreeSpace (const juce::File& folder);

private:
    SamplePoolManager& pool;
    const SampleCacheSettings settings;
    const FreeSpaceFunction freeSpace;
    juce::String cacheDirectoryName; // message thread only
    std::atomic<std::uint64_t> maxCacheBytes { 4294967296ull };
    std::atomic<std::uint64_t> minFreeBytes { 1073741824ull };
    std::atomic<bool> passRequested { false };
    std::uint64_t tickCount = 0;

    JUCE_DECLARE_NON_COPYABLE (HousekeepingThread)
};
