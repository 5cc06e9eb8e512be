/*
 * Checks the arguments, builds one of two analysis variants and hands it out only after its init
 * succeeds.
 */
#include "dsp/psola/CPSOLAAnalysisIf.h"

#include "dsp/basics/tvnfStatus.h"
#include "dsp/psola/CPSOLAAnalysis.h"
#include "dsp/psola/CPSOLAAnalysisRT.h"

#include <memory>
#include <new>

int CPSOLAAnalysisIf::CreateInstance (CPSOLAAnalysisIf*& out, CPitchMarksIf* marks, int blockMode, int numChannels,
                                      bool pitchTracking, int type, float sampleRate, int bufferSize)
{
    out = nullptr;
    // The negated comparisons also reject a NaN rate, which plain >= and <= tests would let
    // through.
    if (marks == nullptr || ! (sampleRate < 512000.0f) || ! (sampleRate > 0.0f) || numChannels < 1 || bufferSize < 0)
        return tvnfErrArgument;
    try
    {
        if (type == 1)
        {
            // Until release, the unique_ptr deletes the object on an early return, so out stays
            // null.
            std::unique_ptr<CPSOLAAnalysis> a (new CPSOLAAnalysis (marks, numChannels, pitchTracking, sampleRate));
            const int status = a->init (blockMode, bufferSize);
            if (status != tvnfOk)
                return status;
            out = a.release();
        }
        else
        {
            // This variant ignores blockMode, pitchTracking and bufferSize, though a negative
            // bufferSize is still refused above.
            std::unique_ptr<CPSOLAAnalysisRT> a (new CPSOLAAnalysisRT (marks, numChannels, sampleRate));
            if (a->initRT() != tvnfOk)
                return tvnfErrMemory;
            out = a.release();
        }
    }
    catch (const std::bad_alloc&)
    {
        out = nullptr;
        return tvnfErrMemory;
    }
    return tvnfOk;
}
