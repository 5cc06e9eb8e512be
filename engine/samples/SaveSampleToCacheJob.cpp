/*
 * Passes the job's sample to the pool's disk cache; without a pool or sample it returns
 * cacheDisabled.
 */
#include "engine/samples/SaveSampleToCacheJob.h"

#include "engine/samples/SamplePoolManager.h"

SaveSampleToCacheJob::SaveSampleToCacheJob (PreparedSample::Ptr sample)
{
    result = std::move (sample);
}

int SaveSampleToCacheJob::run (SamplePoolManager* pool)
{
    const int code = pool != nullptr && result != nullptr ? pool->saveToDiskCache (result, false)
                                                          : SamplePoolManager::cacheDisabled;
    // Releases the sample now, not when the job dies.
    result = nullptr;
    return code;
}
