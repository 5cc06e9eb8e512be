/*
 * Remembers the output block size asked for, lets the follower steer the vocoder before each later
 * request, and reports blocks back once process succeeds.
 */
#include "dsp/stretch1/CdurmixClassic.h"

#include "dsp/basics/tvnfStatus.h"
#include "dsp/stretch1/CDurmixMC.h"

int CdurmixClassic::getFramesNeeded (int numOut)
{
    blockSize = numOut;
    if (started)
    {
        const auto* mc = static_cast<const CDurmixMC*> (vocoder);
        follower.follow (*vocoder, static_cast<double> (vocoder->getInputPosition()), mc->getAnalysisHop(),
                         mc->getFrameSize(), numOut);
    }
    return vocoder->getFramesNeeded (numOut);
}

int CdurmixClassic::process (float** in, int n, float** out)
{
    const int status = vocoder->process (in, n, out);
    if (status == tvnfOk)
    {
        // Failed calls are not counted, so a retry leaves the follower's output position right.
        follower.delivered (blockSize);
        started = true;
    }
    return status;
}

int CdurmixClassic::reset()
{
    follower.handBack (*vocoder);
    follower.reset();
    started = false;
    return vocoder->reset();
}
