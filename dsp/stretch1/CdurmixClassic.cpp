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
        follower.delivered (blockSize);
        started = true;
    }
    return status;
}

int CdurmixClassic::setStretchRefPitchFactor (float* stretch, bool adjust, float pitch)
{
    const float asked = *stretch;
    const int status = vocoder->setStretchRefPitchFactor (stretch, adjust, pitch);
    if (status == tvnfOk)
        follower.setCallerFactors (asked, pitch, false, *stretch, pitch);
    return status;
}

int CdurmixClassic::setPitchRefStretchFactor (float* pitch, bool adjust, float stretch)
{
    const float asked = *pitch;
    const int status = vocoder->setPitchRefStretchFactor (pitch, adjust, stretch);
    if (status == tvnfOk)
        follower.setCallerFactors (stretch, asked, true, stretch, *pitch);
    return status;
}

int CdurmixClassic::reset()
{
    follower.handBack (*vocoder);
    follower.reset();
    started = false;
    return vocoder->reset();
}
