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
