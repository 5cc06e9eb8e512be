#pragma once

#include "engine/samples/SamplePreparationJob.h"

#include <array>
#include <atomic>

/** Carries samples that a loop stopped playing off the audio thread: the audio thread hands
    a sample over with hold (taking no lock and allocating nothing) and queues the job at the
    front; run, on the preparation thread, saves each held sample to the disk cache when the
    job holds its last reference, then drops it. Weight 1; no callback; result 0.

    The slots are atomic pointers that each own one reference, so holding and running may
    overlap: run passes over the slots until it finds them all empty, and a sample handed over
    after its last pass (the queue still held the job, so it was not queued again) waits in
    its slot for the next hand-over's run or the job's destruction. Several hand-overs before
    the job runs (a loop that swaps twice in a row) take one slot each; none of them drops a
    sample on the audio thread.

    Lifecycle: one job per loop, owned by its replace event and reused for every hand-over;
    the destructor drops whatever it still holds.
    Threads: hold from any thread (the audio thread); run on the preparation thread.
*/
class ReleaseSampleJob : public SamplePreparationJob
{
public:
    static constexpr int numSlots = 8;

    ReleaseSampleJob() = default;
    ~ReleaseSampleJob() override;

    /** Takes over the sample's reference (the pointer is cleared); false, leaving the
        reference with the caller, when every slot is taken. A null sample is accepted. */
    bool hold (PreparedSample::Ptr& sample) noexcept;

    int run (SamplePoolManager* pool) override;
    int getProgressWeight() const override { return 1; }

    /** Samples currently held. */
    int getNumHeld() const noexcept;

private:
    std::array<std::atomic<PreparedSample*>, numSlots> slots {};

    JUCE_DECLARE_NON_COPYABLE (ReleaseSampleJob)
};
