// One hop of the first-generation Pro engine: band split, PSOLA analysis, the vocoder on the
// low band, PSOLA synthesis on the high band, the mix and the resampling by the pitch factor.
#include "dsp/stretch1/CdurmixProDirect.h"

#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"
#include "dsp/psola/CFFTSplit.h"
#include "dsp/psola/CPSOLAAnalysisIf.h"
#include "dsp/psola/CPSOLASynthesisIf.h"
#include "dsp/psola/CPitchMarksIf.h"
#include "dsp/resample/CResampleIf.h"
#include "dsp/stretch1/CDurmixMC.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int CdurmixProDirect::getMaxInputPerHop()
{
    expectedInput = static_cast<int> (halfFrame / 2.0f + frameSize / timeFactor + frameSize);
    return expectedInput;
}

int CdurmixProDirect::leastVocoderFrames() const
{
    // Every hop takes H/2 input frames (or a multiple) and the vocoder runs every analysis
    // its queue then holds: at least (H/2) / a of them.
    return std::max (1, (halfFrame / 2) / mc->getAnalysisHop()) * mc->getSynthesisHop();
}

double CdurmixProDirect::outputDrift() const
{
    return producedMinusExpected + actualOutPos - targetOutPos;
}

float CdurmixProDirect::nextResampleFactor() const
{
    if (static_cast<long long> (actualOutPos - targetOutPos) == 0)
        return pitchFactor;
    const double d = outputDrift();
    const double L = std::max (static_cast<double> (frameSize), 1.5 * std::fabs (d));
    return static_cast<float> (pitchFactor * (d + L) / L);
}

int CdurmixProDirect::leastHopOutput()
{
    return resampler->getNumOutputFrames (leastVocoderFrames(), nextResampleFactor(), 1.0f);
}

int CdurmixProDirect::vocoderHopNeed()
{
    const int a = mc->getAnalysisHop();
    const int half = halfFrame / 2;
    if (mc->getLatency() >= 0)
        return std::max (a, half);
    const int c = std::max (mc->getFramesNeeded (leastVocoderFrames()) + halfFrame, half);
    return std::max (c, static_cast<int> (mc->getInputPosition()));
}

int CdurmixProDirect::getInputFramesNeeded()
{
    const int half = halfFrame / 2;
    const int need = std::max (1, vocoderHopNeed());
    expectedInput = (need + half - 1) / half * half;
    return expectedInput;
}

int CdurmixProDirect::splitInput (float** in, int numFrames)
{
    if (in != nullptr && numFrames != expectedInput)
        return tvnfErrArgument;
    outputFrames = 0;
    stage = 0;
    float* lowRows[maxChannels];
    float* highRows[maxChannels];
    for (int c = 0; c < numChannels; ++c)
    {
        lowRows[c] = bandA[c] + bandFrames;
        highRows[c] = bandB[c] + bandFrames;
    }
    int written = split->process (in, lowRows, highRows, in != nullptr ? numFrames : 0, 0.0f);
    if (! splitDelayDropped)
    {
        splitDelayDropped = true;
        // The splitter's half frame of delay: band frame 0 is input frame 0.
        const int drop = std::min (written, halfFrame / 2);
        for (int c = 0; c < numChannels; ++c)
        {
            std::memmove (lowRows[c], lowRows[c] + drop, sizeof (float) * static_cast<std::size_t> (written - drop));
            std::memmove (highRows[c], highRows[c] + drop, sizeof (float) * static_cast<std::size_t> (written - drop));
        }
        written -= drop;
    }
    bandFrames += written;
    bandFramesAnalysed = bandFrames;
    return tvnfOk;
}

void CdurmixProDirect::clearHighBand (int numFrames)
{
    for (int c = 0; c < numChannels; ++c)
        tvnfSetZero (bandB[c], numFrames);
}

int CdurmixProDirect::processStage()
{
    const int H = halfFrame;
    if (stage == 0)
    {
        if (! analysisFlushed && bandFramesAnalysed > 0)
            analysis->analyse (bandB, std::min (bandFramesAnalysed, analysis->getFreeSpace()));
        // Keep the mark list short once the synthesis has moved past its oldest marks.
        if (marks->getNumMarks() >= 257 && synthesis->getCurrentMarkIndex() >= 129)
        {
            marks->keepLastMarks (marks->getNumMarks() - 128);
            synthesis->shiftMarkIndex (-128);
        }
        stage = 1;
        return 0;
    }
    if (stage == 1)
    {
        // After the first hop the vocoder runs every analysis its queue holds, so its queue
        // never keeps more than one analysis hop: asked for a fixed share of output per hop
        // instead, it fell behind its input wherever the factor changed between hops (the
        // output left over from a frame is worth another input span at the new factor), and
        // once the queue was full it refused all input for good.
        resampledHop = hopCount == 0 ? mc->getSynthesisHop() : mc->getOutputReady (bandFrames);
        mc->getFramesNeeded (resampledHop);
        synthesis->getInputFramesNeededFor (resampledHop);
        // The high band takes a new time factor only where the vocoder holds no surplus, so
        // both bands change at the same output frame.
        if (mc->getLatency() < resampledHop)
        {
            synthesis->setStretchFactor (timeFactor);
            synthTimeFactor = timeFactor;
        }
        resampleFactor = nextResampleFactor();
        expectedOutPos += resampledHop / static_cast<double> (pitchFactor);
        targetOutPos += resampledHop / static_cast<double> (pitchFactor);
        actualOutPos += resampledHop / static_cast<double> (resampleFactor);

        pvInputPosition = static_cast<double> (mc->getInputPosition());
        float x = synthTimeFactor;
        if (x < 1.0f)
            x = 1.0f / x;
        synthesis->alignInputPosition (pvInputPosition + positionLead * std::min (1.0f, x - 1.0f));

        if (mc->process (bandA, bandFrames, bandA) != tvnfOk)
        {
            // The high band still goes to the synthesis, so it stays in step with the marks.
            synthesis->setBlockSize (0);
            synthesis->process (bandB, bandFramesAnalysed, bandB);
            bandFrames = bandFramesAnalysed = 0;
            return -1;
        }
        stage = 2;
        return 0;
    }

    int status = synthesis->process (bandB, bandFramesAnalysed, bandB);
    if (status < 0 && ! analysisFlushed)
    {
        // The marks ran out: this is the end of the input. Complete them and try again.
        analysis->flush();
        analysisFlushed = true;
        status = synthesis->process (bandB, 0, bandB);
    }
    if (status != tvnfOk)
        clearHighBand (resampledHop);

    const int nch = numChannels;
    const int capacity = halfFrame / 2 + 2 * bufferLength;
    const int offset = outputFrames;
    const int expected = resampler->getNumOutputFrames (resampledHop, resampleFactor, 1.0f);
    int g = 0;
    // A hop whose output would not fit is dropped rather than written past the buffers.
    if (offset + std::max (resampledHop, expected) <= capacity && offset + expected <= outputRoom)
    {
        float* dst = interleaved + static_cast<std::ptrdiff_t> (offset) * nch;
        // While the vocoder is still priming, its output lies before the PSOLA band's start.
        const bool withHigh = pvInputPosition >= -H;
        for (int j = 0; j < resampledHop; ++j)
            for (int c = 0; c < nch; ++c)
                dst[j * nch + c] = bandA[c][j] + (withHigh ? bandB[c][j] : 0.0f);
        g = CResampleIf::process (resampler, dst, dst, nch, resampledHop, resampleFactor, 1.0f);
    }
    outputFrames += g;
    producedMinusExpected += g - resampledHop / static_cast<double> (resampleFactor);
    bandFrames = bandFramesAnalysed = 0;
    stage = 0;
    return outputFrames == 0 ? -1 : 0;
}

int CdurmixProDirect::collectOutput (float** out)
{
    const int nch = numChannels;
    for (int c = 0; c < nch; ++c)
    {
        float* o = out[c];
        const float* src = interleaved + c;
        for (int j = 0; j < outputFrames; ++j)
            o[j] = src[j * nch];
    }
    notStarted = false;
    ++hopCount;
    return outputFrames;
}

int CdurmixProDirect::runHop (float** in, int numFrames, float** out)
{
    if (splitInput (in, numFrames) != tvnfOk)
        return -1;
    for (int i = 0; i < getNumStages(); ++i)
        if (processStage() < 0)
            return -1;
    return collectOutput (out);
}

int CdurmixProDirect::processFirstHop (float** in, int numFrames, float** out)
{
    // The vocoder's own latency deficit is not used: the block adapter keeps the delay.
    mc->restartOutput (-frameSize);
    getMaxInputPerHop();
    const int r = runHop (in, numFrames, out);
    // The vocoder's window spans F / timeFactor input frames at small time factors as well,
    // so the flush may need that much beyond the first hop's input.
    flushBudget = static_cast<int> ((getMaxInputPerHop() + frameSize + frameSize / timeFactor)
                                    * std::max (1.0f / pitchFactor, 1.0f));
    return r;
}

int CdurmixProDirect::flushBuffer (float** out)
{
    expectedInput = 0;
    if (flushBudget <= 0)
        return -1;
    flushBudget -= getInputFramesNeeded();
    // A flushing hop that yields nothing is not the end: only the spent budget is.
    return std::max (0, runHop (nullptr, 0, out));
}
