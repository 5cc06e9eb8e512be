#pragma once

#include "dsp/psola/CPSOLAAnalysis.h"

/** The cheap PSOLA analysis: marks at the period the pitch tracker reports (mode 0), without
    correlation; a mark's energy field holds the tracker's RMS. */
class CPSOLAAnalysisRT : public CPSOLAAnalysis
{
public:
    CPSOLAAnalysisRT (CPitchMarksIf* marks, int numChannels, float sampleRate);

    /** 0 or 1000001. */
    int initRT();
    int analyse (float** in, int numFrames) override;
    int reset() override;

private:
    double nextMark = 0.0;
};
