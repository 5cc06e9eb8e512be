#pragma once

#include <juce_core/juce_core.h>

/** The one rule that makes a sample a one-shot (played once, never looped, never in the
    trigger-sync list): without its extension (the part after the last "."), the last path
    component of the sample's URL or path contains "_s_" or ends in "_s". The loop's sample
    source and the loop's isOneShot both answer by it.

    Threads: any (pure function).
*/
bool isOneShotSampleName (const juce::String& urlOrPath);
