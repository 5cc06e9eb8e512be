#pragma once

#include "engine/samples/SamplePreparationJob.h"

/** Writes one prepared sample (its result) to the disk cache, or only touches the file when
    it is there already; then drops the sample. Weight 20. Result: the pool's cache result.

    Lifecycle and threads: as every preparation job; queued at the back by the pool's
    deferred save.
*/
class SaveSampleToCacheJob : public SamplePreparationJob
{
public:
    explicit SaveSampleToCacheJob (PreparedSample::Ptr sample);

    int run (SamplePoolManager* pool) override;
    int getProgressWeight() const override { return 20; }
};

/** Deletes one disk-cache file. Weight 20. Result 0 when the file is gone afterwards, else
    SamplePoolManager::cacheDeleteFailed.

    Lifecycle and threads: as every preparation job; queued at the front by housekeeping, so
    it never overlaps a cache read or write.
*/
class RemoveSampleFromDiskCacheJob : public SamplePreparationJob
{
public:
    explicit RemoveSampleFromDiskCacheJob (const juce::File& file);

    int run (SamplePoolManager* pool) override;
    int getProgressWeight() const override { return 20; }

    const juce::File file;
};
