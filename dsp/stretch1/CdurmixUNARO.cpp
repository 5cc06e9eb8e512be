/*
 * Passes the engine interface's calls on to one PSOLA core that holds the buffers and both
 * factors. init has to run first, since it turns the mode into the core's set-up. A caller then
 * sets factors and asks for the input need, which also records the block size that flushBuffer
 * later returns.
 */
#include "dsp/stretch1/CdurmixUNARO.h"
#include "dsp/basics/tvnfFactorRange.h"

#include "dsp/basics/tvnfStatus.h"

#include <algorithm>

CdurmixUNARO::CdurmixUNARO (int maxFramesPerBlock, int channels, int engineMode, float rate)
    : core (maxFramesPerBlock, channels, rate), mode (engineMode)
{
}

int CdurmixUNARO::init()
{
    // Mode 4 tracks the pitch and only spaces its grains; mode 5 resamples each grain by the
    // pitch factor. The analysis is sized for stretch 0.1 with pitch 4.
    const bool tracking = mode == 4;
    // The last argument comes to about 41 * core.c, from c + c / (0.1 * 0.25), unless minNeed is
    // larger.
    return core.create (tracking ? 1024 : 0, tracking, ! tracking, 0.7f, getMaxFramesNeeded (0.1f, 4.0f));
}

int CdurmixUNARO::getFramesNeeded (int numOutFrames)
{
    core.setRequested (numOutFrames);
    return getFramesNeededNow();
}

int CdurmixUNARO::getFramesNeededNow()
{
    // Stretch 0.5 with pitch 2 gives requested + 5 * c. The max and min keep a pitch below 1 or a
    // stretch above 1 from lowering the estimate.
    const float estimate = static_cast<float> (core.c + core.requested)
                           + core.c * std::max (1.0f, core.pitch) / std::min (1.0f, core.stretch);
    return core.framesNeeded (static_cast<int> (estimate));
}

int CdurmixUNARO::getMaxFramesNeeded (float stretch, float pitch)
{
    if (! tvnfFactorsServed (stretch, pitch))
        return -1;
    const float need = static_cast<float> (core.c) + core.c / (stretch * std::min (1.0f, 1.0f / pitch));
    return std::max (static_cast<int> (need), core.minNeed);
}

int CdurmixUNARO::setStretchRefPitchFactor (float* stretch, bool, float pitch)
{
    // Both tests come before setFactors, so a refused pair leaves the factors in use as they were.
    if (! tvnfFactorsServed (*stretch, pitch) || ! core.serves (*stretch, pitch))
        return tvnfErrArgument;
    core.setFactors (*stretch, pitch);
    return tvnfOk;
}

int CdurmixUNARO::setPitchRefStretchFactor (float* pitch, bool, float stretch)
{
    if (! tvnfFactorsServed (stretch, *pitch) || ! core.serves (stretch, *pitch))
        return tvnfErrArgument;
    core.setFactors (stretch, *pitch);
    return tvnfOk;
}

int CdurmixUNARO::reset()
{
    core.reset();
    return tvnfOk;
}

int CdurmixUNARO::flushBuffer (float** out)
{
    return core.process (nullptr, 0, out) == -1 ? -1 : core.requested;
}
