#include "dsp/stretch/CDurmixEffV3Core.h"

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
    // Whole-frame hops cannot give every ratio; of the analysis hops down to 7/8 of the
    // table's, take the pair whose ratio comes nearest the asked one (a truncated synthesis
    // hop alone is up to 0.8 % off, audible as a pitch error when the pitch is derived).
    const double wanted = *r;
    const int largest = analysisHop;
    double bestError = -1.0;
    for (int a = largest; a >= largest - largest / 8 && a >= 1; --a)
    {
        const int s = std::max (1, static_cast<int> (std::lround (wanted * a)));
        const double error = std::fabs (static_cast<double> (s) / a - wanted);
        if (bestError < 0.0 || error < bestError - 1e-12)
        {
            bestError = error;
            analysisHop = a;
            synthesisHop = s;
        }
    }
    *r = static_cast<float> (synthesisHop) / static_cast<float> (analysisHop);
    return 0;
}

void CDurmixEffV3Core::setSplitFrequency (float hz)
{
    vocoder.setSplitBin (static_cast<int> (frameSize * std::clamp (hz / sampleRate, 0.0f, 1.0f)));
}
