#include "dsp/stretch1/CdurmixUNARO.h"

#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"
#include "dsp/psola/CPSOLAAnalysisIf.h"
#include "dsp/psola/CPSOLASynthesisIf.h"
#include "dsp/psola/CPitchMarksIf.h"

#include <algorithm>
#include <new>

namespace
{
int monoFrameSizeFor (float rate)
{
    if (rate < 64000.0f)
        return 2048;
    if (rate < 128000.0f)
        return 4096;
    if (rate < 256000.0f)
        return 8192;
    return 16384;
}

int minimumNeed (int numOut, int c)
{
    return std::max ({ 2 * numOut, static_cast<int> (1.5 * c), static_cast<int> (2.5 * c) });
}
} // namespace

CdurmixUNARO::CdurmixUNARO (int maxFramesPerBlock, int channels, int engineMode, float rate)
    : requested (maxFramesPerBlock), c (monoFrameSizeFor (rate)), block (c / 128), numChannels (channels),
      sampleRate (rate), mode (engineMode)
{
    tvnfInit (-1);
    minNeed = minimumNeed (maxFramesPerBlock, c);
}

CdurmixUNARO::~CdurmixUNARO()
{
    delete marks;
    delete analysis;
    delete synthesis;
}

int CdurmixUNARO::init()
{
    if (numChannels < 1 || numChannels > maxChannels)
        return tvnfErrMemory;
    try
    {
        if (CPitchMarksIf::CreateInstance (marks) != tvnfOk || marks->allocate (2048) != tvnfOk)
            return tvnfErrMemory;
        block = requested;
        if (PSOLASynthForDurmixPro::CPSOLASynthesisIf::CreateInstance (synthesis, marks, requested, numChannels, 0)
            != tvnfOk)
            return tvnfErrMemory;
        analysisBufferSize = getMaxFramesNeeded (0.1f, 4.0f);
        const bool tracking = mode == 4;
        if (CPSOLAAnalysisIf::CreateInstance (analysis, marks, tracking ? 1024 : 0, numChannels, tracking, 1, sampleRate,
                                              analysisBufferSize)
            != tvnfOk)
            return tvnfErrMemory;
    }
    catch (const std::bad_alloc&)
    {
        return tvnfErrMemory;
    }
    // Mode 5 resamples each grain by the pitch factor; mode 4 only spaces the grains.
    synthesis->setGrainResamplingDisabled (mode == 4);
    synthesis->setTransientThreshold (0.7f);
    synthesis->setStartPosition (0);
    return tvnfOk;
}

int CdurmixUNARO::getFramesNeeded (int numOutFrames)
{
    requested = numOutFrames;
    minNeed = minimumNeed (numOutFrames, c);
    return getFramesNeededNow();
}

int CdurmixUNARO::getFramesNeededNow()
{
    block = requested;
    const int r = synthesis->getInputFramesNeededFor (2 * requested);
    int need = r;
    if (r < 0)
    {
        // The marks do not reach two blocks ahead yet: enough input for the analysis to place
        // them, whatever the pitch and stretch.
        const float estimate = static_cast<float> (c + requested) + c * std::max (1.0f, pitch) / std::min (1.0f, stretch);
        need = std::max (static_cast<int> (estimate), minNeed);
    }
    lastNeed = need;
    synthesis->getInputFramesNeededFor (block);
    return need;
}

int CdurmixUNARO::getMaxFramesNeeded (float stretchFactor, float pitchFactor)
{
    const float need = static_cast<float> (c) + c / (stretchFactor * std::min (1.0f, 1.0f / pitchFactor));
    return std::max (static_cast<int> (need), minNeed);
}

void CdurmixUNARO::setFactors (float stretchFactor, float pitchFactor)
{
    synthesis->setStretchFactor (stretchFactor);
    synthesis->setPitchFactor (pitchFactor);
    stretch = stretchFactor;
    pitch = pitchFactor;
}

int CdurmixUNARO::setStretchRefPitchFactor (float* stretchFactor, bool, float pitchFactor)
{
    setFactors (*stretchFactor, pitchFactor);
    return tvnfOk;
}

int CdurmixUNARO::setPitchRefStretchFactor (float* pitchFactor, bool, float stretchFactor)
{
    setFactors (stretchFactor, *pitchFactor);
    return tvnfOk;
}

int CdurmixUNARO::process (float** in, int n, float** out)
{
    if (in != nullptr)
    {
        // The analysis buffer is sized at init; more input than it can take is refused whole.
        if (n > analysis->getFreeSpace())
            return tvnfErrArgument;
        analysis->analyse (in, n);
    }
    else
    {
        if (! flushed)
        {
            analysis->flush();
            flushed = true;
        }
        n = 0;
    }

    int produced = 0;
    bool firstChunk = true;
    while (produced < requested)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            outputPointers[ch] = out[ch] + produced;
        if (synthesis->process (in, firstChunk ? n : 0, outputPointers) != tvnfOk)
            return produced > 0 ? produced : -1;
        firstChunk = false;
        produced += std::max (1, block);
    }

    if (! flushed && marks->getNumMarks() >= 1025)
    {
        marks->keepLastMarks (marks->getNumMarks() - 128);
        synthesis->shiftMarkIndex (-128);
    }
    return tvnfOk;
}

int CdurmixUNARO::reset()
{
    flushed = false;
    analysis->reset();
    synthesis->reset();
    synthesis->setStartPosition (0);
    // The synthesis's reset returns it to factors 1; the engine keeps its factors.
    setFactors (stretch, pitch);
    return tvnfOk;
}

int CdurmixUNARO::flushBuffer (float** out)
{
    return process (nullptr, 0, out) == -1 ? -1 : requested;
}

int CdurmixUNARO::getLatency()
{
    return synthesis->getReadyFrames();
}
