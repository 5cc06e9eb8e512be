#pragma once

#include "plugin/actions/AbstractLoopAction.h"

/** Makes a key play its sound faster or slower by a distance in semitones, as a sampler does:
    the key follows the tempo by playback speed ("Pitch Speed"), in free mode, at the
    resampling ratio 2^(semitones / 12). Parameters the key lacks are left out. Threads and
    lifecycle: see AbstractLoopAction. */
class SamplerMapAction : public AbstractLoopAction
{
public:
    SamplerMapAction (SonivoEngine* engine, int targetLoopIndex, int semitones);

    bool performAction () override;

private:
    const int semitones;
};
