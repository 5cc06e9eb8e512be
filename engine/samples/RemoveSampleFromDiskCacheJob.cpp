#include "engine/samples/RemoveSampleFromDiskCacheJob.h"

#include "engine/samples/PreparedSampleKey.h"
#include "engine/samples/SamplePoolManager.h"

RemoveSampleFromDiskCacheJob::RemoveSampleFromDiskCacheJob (const juce::File& f) : file (f)
{
}

int RemoveSampleFromDiskCacheJob::run (SamplePoolManager*)
{
    // Only the cache's own files: whatever else shares the folder is the user's.
    if (! isRawSampleFileName (file.getFileName()))
        return SamplePoolManager::cacheDeleteFailed;
    return file.deleteFile() ? 0 : SamplePoolManager::cacheDeleteFailed;
}
