/*
 * Trims the disk cache to a size limit and a free-space limit from a background thread. After one
 * clean-up of leftover files, the thread ticks about once a second, and a tick that is due scans
 * the folder and hands deletions to the pool's preparation thread as jobs. A changed setting only
 * raises a flag, which the next tick picks up. A change of cache folder is the exception: the old
 * folder's cache files are deleted directly within the callback.
 */
#include "engine/samples/HousekeepingThread.h"

#include "engine/samples/PreparedSampleKey.h"
#include "engine/samples/RemoveSampleFromDiskCacheJob.h"
#include "engine/samples/SamplePoolManager.h"
#include "engine/samples/SamplePreparationThread.h"

#include <algorithm>
#include <cmath>
#include <sys/statvfs.h>

namespace
{
constexpr double bytesPerGigabyte = 1073741824.0;

std::uint64_t gigabytesToBytes (double gigabytes)
{
    // Written as a negation so that NaN, which fails every comparison, also gives 0 along with
    // zero and negative values.
    if (! (gigabytes > 0.0))
        return 0;
    // The cap sits just below 2^64 (about 1.845e19), since converting a larger double to a 64-bit
    // integer is undefined.
    return (std::uint64_t) std::min (gigabytes * bytesPerGigabyte, 1.8e19);
}

juce::Array<juce::File> cacheFilesIn (const juce::File& folder)
{
    juce::Array<juce::File> files;
    if (folder == juce::File() || ! folder.isDirectory())
        return files;
    // The wildcard only preselects: a file such as "notes.rawsample" matches it but fails the name
    // check, so it is neither counted nor deleted.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + rawSampleExtension))
        if (isRawSampleFileName (file.getFileName()))
            files.add (file);
    return files;
}
} // namespace

HousekeepingThread::HousekeepingThread (SamplePoolManager& owner, SampleCacheSettings s, FreeSpaceFunction f)
    : juce::Thread ("HousekeepingThread"),
      pool (owner),
      settings (std::move (s)),
      freeSpace (f ? std::move (f) : FreeSpaceFunction (&HousekeepingThread::readFreeSpace)),
      cacheDirectoryName (settings.directory->getValue()->toString())
{
    for (auto* parameter : { settings.maxSizeGb.get(), settings.minAvailableGb.get(), settings.directory.get() })
        parameter->addListener (this, false);
}

HousekeepingThread::~HousekeepingThread()
{
    // Waits however long the current tick takes (see SamplePreparationThread): never killed by
    // force.
    stopThread (-1);
    for (auto* parameter : { settings.maxSizeGb.get(), settings.minAvailableGb.get(), settings.directory.get() })
        parameter->removeListener (this, false);
}

void HousekeepingThread::run()
{
    removeLegacyFiles();
    while (! threadShouldExit())
    {
        if (wait (1000))
            continue; // woken to exit
        tick();
    }
}

void HousekeepingThread::removeLegacyFiles()
{
    const auto folder = pool.getCacheFolder();
    if (folder == juce::File() || ! folder.isDirectory())
        return;
    // Files of the older naming scheme, and writes that a crash left unfinished.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
        if (isRenderedSampleKey (file.getFileName()) || isUnfinishedRawSampleFileName (file.getFileName()))
            file.deleteFile();
}

bool HousekeepingThread::tick()
{
    // The flag is cleared before the pass, so a request arriving during it is kept for the next
    // tick. A requested pass skips the counter, leaving the regular passes on counts 0, 300, 600.
    if (! passRequested.exchange (false))
        if (tickCount++ % ticksPerPass != 0)
            return false;
    runPass();
    return true;
}

int HousekeepingThread::runPass()
{
    maxCacheBytes = gigabytesToBytes (settings.maxSizeGb->getValue()->getAsDouble());
    minFreeBytes = gigabytesToBytes (settings.minAvailableGb->getValue()->getAsDouble());

    const auto folder = pool.getCacheFolder();
    auto files = cacheFilesIn (folder);
    struct Entry
    {
        juce::File file;
        std::uint64_t size;
        juce::int64 modifiedMs;
    };
    std::vector<Entry> entries;
    std::uint64_t total = 0;
    for (const auto& file : files)
    {
        const auto size = (std::uint64_t) juce::jmax ((juce::int64) 0, file.getSize());
        entries.push_back ({ file, size, file.getLastModificationTime().toMilliseconds() });
        total += size;
    }
    // Files with equal times keep their listing order.
    std::stable_sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.modifiedMs < b.modifiedMs; });

    auto free = entries.empty() ? std::optional<std::uint64_t>() : freeSpace (folder);
    const auto maxBytes = maxCacheBytes.load();
    const auto minFree = minFreeBytes.load();
    int queued = 0;
    for (const auto& entry : entries)
    {
        const bool tooBig = total > maxBytes;
        const bool tooFull = free.has_value() && *free < minFree; // unknown free space deletes nothing
        if (! tooBig && ! tooFull)
            break;
        pool.getPreparationThread().addJob (new RemoveSampleFromDiskCacheJob (entry.file), true);
        // The file still exists while its job waits, so the totals are adjusted as if it were
        // gone; otherwise the loop would queue far too much. With a limit of 10 and files of 4, 5
        // and 6, the total goes 15, 11, 6 and two deletions are queued.
        total -= entry.size;
        if (free.has_value())
            *free += entry.size;
        ++queued;
    }
    return queued;
}

void HousekeepingThread::parameterChanged (const tvnControllableAPI::Parameter::Ptr& parameter)
{
    passRequested = true;
    if (parameter != settings.directory)
        return;
    const auto newName = parameter->getValue()->toString();
    if (newName == cacheDirectoryName)
        return;
    const auto oldFolder = SamplePoolManager::folderFromText (cacheDirectoryName);
    cacheDirectoryName = newName;
    // Different texts can name the same folder, and deleting then would empty the cache still in
    // use.
    if (oldFolder == juce::File() || oldFolder == SamplePoolManager::folderFromText (newName))
        return;
    for (const auto& file : cacheFilesIn (oldFolder))
        file.deleteFile();
    oldFolder.deleteFile(); // only succeeds once nothing else is left in it
}

std::optional<std::uint64_t> HousekeepingThread::readFreeSpace (const juce::File& folder)
{
    struct statvfs info {};
    if (folder == juce::File() || statvfs (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;
    // Block counts are in units of f_frsize; both factors are widened first so that the product is
    // computed in 64 bits.
    return (std::uint64_t) info.f_bavail * (std::uint64_t) info.f_frsize;
}
