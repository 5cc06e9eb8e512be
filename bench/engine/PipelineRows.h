#pragma once

#include <juce_core/juce_core.h>

namespace engineBench
{
/** The wait after a tempo change with real-time master stretching off, wall clock from the
    change until each of 8 and 72 loops (each with a sample file of its own) plays its new
    rendering, with the preparation thread and its helpers (one per available core: run under
    taskset to give it fewer) and the processor time they used meanwhile; the offline render
    speed per stretch mode in multiples of real time; and a disk-cache hit against rendering
    the same sample again. The sample files go into folder. */
void printPipeline (const juce::File& folder);

/** One loop's offline rendering (2 s at 120 bpm stretched to 125 bpm) done again and again on
    this thread, as the preparation does it: processor time, wall time and page faults of each
    pass. For profiling the rendering on its own. */
void printRenderings (const juce::File& folder, int times);
} // namespace engineBench
