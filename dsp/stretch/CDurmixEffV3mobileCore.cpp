/*
 * Picks hop sizes for the mobile vocoder and restores it after a reset. The repeat count is read
 * as well as the ratio, so it must be set before hops are chosen.
 */
#include "dsp/stretch/CDurmixEffV3mobileCore.h"

#include "dsp/basics/tvnfHopPair.h"

CDurmixEffV3mobileCore::CDurmixEffV3mobileCore (int channels, float rate, float minFactor)
    : CDurmixEfficientCoreT<CPhaseVocoderV3mobile> (channels, rate, minFactor, true)
{
}

void CDurmixEffV3mobileCore::resetInternal()
{
    vocoder.reset();
    vocoder.setParameters (frameSize, analysisHop, synthesisHop, 1.0f);
}

int CDurmixEffV3mobileCore::chooseHops (float* r)
{
    if (repeatCount > 1 || *r > repeatThreshold)
        analysisHop = frameSize / 32;
    else if (*r <= 1.5f)
        analysisHop = frameSize / 4;
    else if (*r <= 2.2f)
        analysisHop = frameSize / 8;
    else if (*r <= 3.2f)
        analysisHop = frameSize / 16;
    else if (*r <= 5.2f)
        analysisHop = frameSize / 32;
    else
        analysisHop = frameSize / 64;
    const tvnfHopPair pair = tvnfChooseHopPair (*r, analysisHop, frameSize);
    analysisHop = pair.analysis;
    synthesisHop = pair.synthesis;
    *r = static_cast<float> (synthesisHop) / static_cast<float> (analysisHop);
    // Made current at once, because getMaxFramesNeeded reads the current hops straight after a
    // trial choice.
    currentAnalysisHop = analysisHop;
    currentSynthesisHop = synthesisHop;
    return 0;
}
