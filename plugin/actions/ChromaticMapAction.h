#pragma once

#include "plugin/actions/AbstractLoopAction.h"

/** Transposes a key by whole semitones (its "pitchSemitones.xyMode") and lets its sample be
    prepared again: one key of a chromatic map. Performed on its own (a loop dragged in the
    chromatic mode) or as the follow-up of a sample load. Threads and lifecycle: see
    AbstractLoopAction. */
class ChromaticMapAction : public AbstractLoopAction
{
public:
    ChromaticMapAction (SonivoEngine* engine, int targetLoopIndex, int semitones);

    bool performAction () override;

private:
    const int semitones;
};
