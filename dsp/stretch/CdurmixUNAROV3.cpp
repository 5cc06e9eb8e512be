#include "dsp/stretch/CdurmixUNAROV3.h"
#include "dsp/basics/tvnfFactorRange.h"

#include "dsp/basics/tvnfStatus.h"

#include <algorithm>

CdurmixUNAROV3::CdurmixUNAROV3 (int maxFramesPerBlock, int numChannels, int engineMode, float rate, float minFactor)
    : core (maxFramesPerBlock, numChannels, rate), mode (engineMode), minCombinedFactor (minFactor)
{
}

int CdurmixUNAROV3::attachCore()
{
    const bool tracking = mode == 3;
    // Sized for the minimum combined factor, plus two frames, and at least for what the
    // synthesis holds: the minimum combined factor at pitch 4 is a quarter of it in stretch,
    // and the input two blocks read ahead grows with one over the stretch.
    const int bufferSize = getMaxFramesNeeded (1.0f, 1.0f) + 2 * core.c;
    return core.create (tracking ? 2048 : 0, tracking, ! tracking, 0.0f, bufferSize, true);
}

int CdurmixUNAROV3::releaseCore()
{
    core.destroy();
    return tvnfOk;
}

int CdurmixUNAROV3::getFramesNeeded (int numOutFrames)
{
    core.setRequested (numOutFrames);
    return getFramesNeededNow();
}

int CdurmixUNAROV3::getFramesNeededNow()
{
    const float estimate = static_cast<float> (core.c + core.requested) + core.c / std::min (1.0f, core.stretch);
    return core.framesNeeded (static_cast<int> (estimate));
}

int CdurmixUNAROV3::getMaxFramesNeeded (float, float)
{
    return std::max (static_cast<int> (2.0f * (core.c + core.requested) + core.c / minCombinedFactor), core.minNeed);
}

int CdurmixUNAROV3::setStretchRefPitchFactor (float* stretch, bool, float pitch)
{
    if (! tvnfFactorsServed (*stretch, pitch) || ! (*stretch * pitch >= minCombinedFactor)
        || ! core.serves (*stretch, pitch))
        return 2;
    core.setFactors (*stretch, pitch);
    return tvnfOk;
}

int CdurmixUNAROV3::setPitchRefStretchFactor (float* pitch, bool, float stretch)
{
    if (! tvnfFactorsServed (stretch, *pitch) || ! (stretch * *pitch >= minCombinedFactor)
        || ! core.serves (stretch, *pitch))
        return 2;
    core.setFactors (stretch, *pitch);
    return tvnfOk;
}

int CdurmixUNAROV3::reset()
{
    core.reset();
    return tvnfOk;
}

int CdurmixUNAROV3::flushBuffer (float** out)
{
    return core.process (nullptr, 0, out) == -1 ? -1 : core.requested;
}
