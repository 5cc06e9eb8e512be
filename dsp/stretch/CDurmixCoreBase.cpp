/*
 * Keeps the state that outlasts a single cycle: factors, hops, repeats, the input position and
 * three running counts of output frames. The gap between actual and expected output is the drift,
 * which is turned into a changed resampling factor that closes it over later cycles. Channel
 * coupling is a pair of inverse in-place transforms, encode on input and decode on a synthesised
 * hop.
 */
#include "dsp/stretch/CDurmixCoreBase.h"

#include "dsp/basics/tvnfRoutines.h"

#include <algorithm>
#include <cmath>

CDurmixCoreBase::CDurmixCoreBase (int channels, float rate, float minFactor)
    : minCombinedFactor (minFactor), sampleRate (rate), cutoffHz (rate * 0.5f), numChannels (channels)
{
    tvnfInit (-1);
    frameSize = frameSizeFor (rate);
    analysisHop = firstAnalysisHop = synthesisHop = frameSize / 8;
    currentAnalysisHop = currentSynthesisHop = frameSize / 8;
}

int CDurmixCoreBase::frameSizeFor (float rate)
{
    if (rate < 32000.0f)
        return 1024;
    if (rate < 64000.0f)
        return 2048;
    if (rate < 128000.0f)
        return 4096;
    if (rate < 256000.0f)
        return 8192;
    return 16384;
}

int CDurmixCoreBase::init()
{
    frameSize = frameSizeFor (sampleRate);
    analysisHop = firstAnalysisHop = synthesisHop = frameSize / 8;
    currentAnalysisHop = currentSynthesisHop = frameSize / 8;
    return initInternal();
}

void CDurmixCoreBase::reset()
{
    hopRatio = pitchFactor = outputResampleFactor = invPitchFactor = invHopRatio = 1.0f;
    analysisHop = synthesisHop = currentAnalysisHop = currentSynthesisHop = frameSize / 8;
    repeatCount = 1;
    repeatIndex = 0;
    stepIndex = stepsNeeded = restartStep = positionCorrection = initialOffset = 0;
    // Half a frame before zero, because a frame is centred on its position.
    inputPosition = -frameSize / 2;
    isFirst = true;
    bypassResampling = false;
    driftPeak = 0.0f;
    idealOutput = actualOutput = expectedOutput = 0.0;
    freeze = keepReadingInput = false;
    resetInternal();
}

int64_t CDurmixCoreBase::getInputPosition()
{
    const int count = std::max (1, repeatCount);
    // Spreads one analysis hop over its repeats. With hop 256 and count 4, repeatIndex 1 adds 0,
    // and index 0, reached after the last repeat, adds 192.
    return static_cast<int64_t> (inputPosition
                                 + static_cast<double> (currentAnalysisHop) * ((repeatIndex + count - 1) % count) / count);
}

int CDurmixCoreBase::getRepeatCountFor (float factor)
{
    if (factor <= repeatThreshold)
        return 1;
    // The smallest count that brings the factor to 4 or below without a whole-number ratio.
    for (int n = 2;; ++n)
    {
        // Factor 8 gives 4.0 for n = 2, which is whole and skipped, then 2.67 for n = 3, so 3 is
        // returned.
        const float r = factor / static_cast<float> (n);
        if (r <= 4.0f && r != std::floor (r))
            return n;
        if (n > 100000)
            return n;
    }
}

void CDurmixCoreBase::encodeChannels (float** io, int numFrames)
{
    if (numChannels == 2 && stereoInputMode == 0)
    {
        float* a = io[0];
        float* b = io[1];
        for (int i = 0; i < numFrames; ++i)
        {
            const float l = a[i];
            const float r = b[i];
            a[i] = 0.6f * l + 0.4f * r;
            b[i] = 0.6f * l - 0.4f * r;
        }
    }
    else if (numChannels > 2)
    {
        // Channel c holds the sum of channels c ... last.
        for (int c = numChannels - 2; c >= 0; --c)
            tvnfAdd (io[c], io[c + 1], numFrames);
    }
}

void CDurmixCoreBase::decodeChannels (float** io)
{
    // The count is the synthesis hop, as decoding runs on output before it is resampled.
    const int n = synthesisHop;
    if (numChannels == 2 && stereoInputMode == 0)
    {
        float* a = io[0];
        float* b = io[1];
        for (int i = 0; i < n; ++i)
        {
            const float x = a[i];
            const float y = b[i];
            // x + y is 1.2 l and x - y is 0.8 r, which undoes the encoding weights.
            a[i] = (x + y) / 1.2f;
            b[i] = (x - y) / 0.8f;
        }
    }
    else if (numChannels > 2)
    {
        // Ascending order matters: io[c + 1] must still hold its undecoded sum when it is
        // subtracted.
        for (int c = 0; c < numChannels - 1; ++c)
            tvnfSub (io[c], io[c + 1], n);
    }
}

float CDurmixCoreBase::driftCorrectedFactorFor (double d, float peak) const
{
    // Output ahead of plan (d > 0) raises the factor, which yields fewer frames. With hop 256 and
    // no larger peak, M is 768, so a drift of 384 gives 1.5 times the pitch factor.
    const double M = std::max (3.0 * currentSynthesisHop, static_cast<double> (peak));
    return static_cast<float> (pitchFactor * std::clamp ((d + M) / M, 0.5, 2.0));
}

float CDurmixCoreBase::getDriftCorrectedFactor (double d)
{
    // Less than one whole frame of drift counts as none and ends the episode, so the peak starts
    // afresh.
    if (static_cast<int> (d) == 0)
    {
        driftPeak = 0.0f;
        return pitchFactor;
    }
    driftPeak = std::max (driftPeak, static_cast<float> (1.25 * std::fabs (d)));
    return driftCorrectedFactorFor (d, driftPeak);
}

int CDurmixCoreBase::getNextCycleOutputFrames()
{
    const int h = currentSynthesisHop;
    if (bypassResampling)
        return h;
    // Repeats the choice of getDriftCorrectedFactor without storing the peak, so asking does not
    // alter the next cycle.
    const double d = actualOutput - expectedOutput;
    float f = pitchFactor;
    if (static_cast<int> (d) != 0)
        f = driftCorrectedFactorFor (d, std::max (driftPeak, static_cast<float> (1.25 * std::fabs (d))));
    return getResampledFrames (h, f);
}
