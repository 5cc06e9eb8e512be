/*
 * Chooses hops for the full vocoder and sets its split options. Smaller analysis hops go with
 * larger ratios, so that the synthesis hop stays a modest part of the frame.
 */
#include "dsp/stretch/CDurmixEffV3Core.h"

#include "dsp/basics/tvnfHopPair.h"

#include <algorithm>
#include <cmath>

CDurmixEffV3Core::CDurmixEffV3Core (int channels, float rate, float minFactor)
    : CDurmixEfficientCoreT<CPhaseVocoderV3> (channels, rate, minFactor, false)
{
    vocoder.setSplitMode (false);
}

void CDurmixEffV3Core::resetInternal()
{
    vocoder.reset();
    // Split mode for the call, so that the side window is rebuilt at once.
    vocoder.setSplitMode (true);
    vocoder.setParameters (frameSize, analysisHop, synthesisHop, 1.0f);
    vocoder.setSplitMode (false);
}

int CDurmixEffV3Core::chooseHops (float* r)
{
    if (repeatCount <= 1 && *r <= repeatThreshold)
    {
        if (*r <= 2.2f)
            analysisHop = frameSize / 8;
        else if (*r <= 3.2f)
            analysisHop = frameSize / 16;
        else if (*r <= 5.2f)
            analysisHop = frameSize / 32;
        else
            analysisHop = frameSize / 64;
    }
    else
        analysisHop = frameSize / 32;
    // The pair may differ from the requested hop, so both are read back, and the ratio really
    // achieved is returned through r for the caller to work with.
    const tvnfHopPair pair = tvnfChooseHopPair (*r, analysisHop, frameSize);
    analysisHop = pair.analysis;
    synthesisHop = pair.synthesis;
    *r = static_cast<float> (synthesisHop) / static_cast<float> (analysisHop);
    return 0;
}

void CDurmixEffV3Core::setSplitFrequency (float hz)
{
    // Clamping keeps the bin within 0 to frameSize: a quarter of the sample rate at frame size
    // 2048 gives 512.
    vocoder.setSplitBin (static_cast<int> (frameSize * std::clamp (hz / sampleRate, 0.0f, 1.0f)));
}
