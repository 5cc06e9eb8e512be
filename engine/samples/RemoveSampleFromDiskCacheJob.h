#pragma once

#include "engine/samples/SamplePreparationJob.h"

/** Deletes one disk-cache file. Weight 20. Result 0 when the file is gone afterwards, else
    SamplePoolManager::cacheDeleteFailed (also for a file not named as a cache file, which is
    left alone).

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
