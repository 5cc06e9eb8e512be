#include "dsp/stretch/CMonoPsola.h"

#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"
#include "dsp/psola/CPSOLAAnalysisIf.h"
#include "dsp/psola/CPSOLASynthesisIf.h"
#include "dsp/psola/CPSOLASynthesisV3If.h"
#include "dsp/psola/CPitchMarksIf.h"

#include <algorithm>
#include <new>

namespace
{
/** The synthesis of each generation; only the second takes the sample rate. */
int makeSynthesis (PSOLASynthForDurmixPro::CPSOLASynthesisIf*& out, CPitchMarksIf* marks, int block, int channels,
                   float)
{
    return PSOLASynthForDurmixPro::CPSOLASynthesisIf::CreateInstance (out, marks, block, channels, 0);
}

int makeSynthesis (PSOLASynthForDurmixProV3::CPSOLASynthesisIf*& out, CPitchMarksIf* marks, int block, int channels,
                   float sampleRate)
{
    return PSOLASynthForDurmixProV3::CPSOLASynthesisIf::CreateInstance (out, marks, block, channels, 0, sampleRate);
}
} // namespace

template <typename SynthesisIf>
int CMonoPsola<SynthesisIf>::frameSizeFor (float rate)
{
    if (rate < 64000.0f)
        return 2048;
    if (rate < 128000.0f)
        return 4096;
    if (rate < 256000.0f)
        return 8192;
    return 16384;
}

template <typename SynthesisIf>
CMonoPsola<SynthesisIf>::CMonoPsola (int maxFramesPerBlock, int channels, float rate)
    : requested (maxFramesPerBlock), minNeed (0), c (frameSizeFor (rate)), block (c / 128), numChannels (channels),
      maxBlock (maxFramesPerBlock), sampleRate (rate)
{
    tvnfInit (-1);
    setRequested (maxFramesPerBlock);
}

template <typename SynthesisIf>
CMonoPsola<SynthesisIf>::~CMonoPsola()
{
    destroy();
}

template <typename SynthesisIf>
void CMonoPsola<SynthesisIf>::setRequested (int numOut)
{
    requested = numOut;
    minNeed = std::max ({ 2 * numOut, static_cast<int> (1.5 * c), static_cast<int> (2.5 * c) });
}

template <typename SynthesisIf>
int CMonoPsola<SynthesisIf>::create (int blockMode, bool tracking, bool grainResampling, float transientThreshold,
                                     int bufferSize, bool toSynthesisReach)
{
    if (numChannels < 1 || numChannels > maxChannels)
        return tvnfErrMemory;
    try
    {
        block = requested;
        if (CPitchMarksIf::CreateInstance (marks) != tvnfOk || marks->allocate (2048) != tvnfOk
            || makeSynthesis (synthesis, marks, requested, numChannels, sampleRate) != tvnfOk)
        {
            destroy();
            return tvnfErrMemory;
        }
        analysisBufferSize = toSynthesisReach ? std::max (bufferSize, synthesis->getInputReach()) : bufferSize;
        if (CPSOLAAnalysisIf::CreateInstance (analysis, marks, blockMode, numChannels, tracking, 1, sampleRate,
                                              analysisBufferSize)
            != tvnfOk)
        {
            destroy();
            return tvnfErrMemory;
        }
    }
    catch (const std::bad_alloc&)
    {
        destroy();
        return tvnfErrMemory;
    }
    synthesis->setGrainResamplingDisabled (! grainResampling);
    if (transientThreshold > 0.0f)
        synthesis->setTransientThreshold (transientThreshold);
    synthesis->setStartPosition (0);
    markReach = analysis->getLongestMarkDistance();
    // After analyse, less than two mark distances of input wait in the analysis buffer.
    inputRoom = std::min (analysisBufferSize - 2 * markReach, synthesis->getInputReach());
    return tvnfOk;
}

template <typename SynthesisIf>
bool CMonoPsola<SynthesisIf>::serves (float s, float p) const
{
    // Grains are laid a period over the pitch apart, and the synthesis keeps one of them
    // before its mark as well.
    const double grain = markReach * std::max (1.0, 1.0 / p);
    const double ahead = 2.0 * maxBlock / s + markReach + grain * std::max (1.0, 1.0 / s);
    return ahead + grain <= inputRoom;
}

template <typename SynthesisIf>
void CMonoPsola<SynthesisIf>::destroy()
{
    delete marks;
    delete analysis;
    delete synthesis;
    marks = nullptr;
    analysis = nullptr;
    synthesis = nullptr;
}

template <typename SynthesisIf>
int CMonoPsola<SynthesisIf>::framesNeeded (int estimate)
{
    block = requested;
    if (started && ! flushed)
    {
        // No hop and no frame: the tolerance is that of an eighth of the engine's frame.
        SynthesisFactors factors { *synthesis };
        follower.follow (factors, synthesis->getNextOutputInputPosition(), c / 8.0, 0.0, requested);
    }
    // Ask for what two blocks need, so that the marks the next block uses are placed in time.
    // While the marks do not reach that far the synthesis cannot tell (-1): then enough input
    // for the analysis to place them, whatever the factors (at least two of its longest mark
    // distances: it places a mark once it holds a window, and with tracking the tracker's
    // look-ahead, past the last one; the minimum need alone left the first block of a bass
    // tone below 45 Hz without a second mark under the tracking of a 2048-frame base), but
    // never more than the analysis and the synthesis can take (process would refuse it, and
    // then every block after it).
    const int r = synthesis->getInputFramesNeededFor (2 * requested);
    const int room = std::min (analysis->getFreeSpace(), synthesis->getInputRoom());
    const int need = std::min (r < 0 ? std::max ({ estimate, minNeed, 2 * markReach }) : r, room);
    lastNeed = need;
    synthesis->getInputFramesNeededFor (block);
    return need;
}

template <typename SynthesisIf>
void CMonoPsola<SynthesisIf>::setFactors (float s, float p)
{
    synthesis->setStretchFactor (s);
    synthesis->setPitchFactor (p);
    stretch = s;
    pitch = p;
    follower.setCallerFactors (s, p, true, s, p);
}

template <typename SynthesisIf>
int CMonoPsola<SynthesisIf>::process (float** in, int n, float** out)
{
    if (! flushed)
        dropPassedMarks();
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

    follower.delivered (requested);
    started = true;
    return tvnfOk;
}

template <typename SynthesisIf>
void CMonoPsola<SynthesisIf>::dropPassedMarks()
{
    // Before new marks come, those the synthesis has read past go (two before the one it
    // reads at stay), in batches, as the list moves down each time. Dropping a fixed number
    // per block fell behind where a block passes more marks than that (short periods at small
    // stretches): the list filled up and the synthesis ran out of marks for good.
    const int passed = synthesis->getCurrentMarkIndex() - 2;
    if (passed >= 128)
    {
        marks->keepLastMarks (marks->getNumMarks() - passed);
        synthesis->shiftMarkIndex (-passed);
    }
}

template <typename SynthesisIf>
void CMonoPsola<SynthesisIf>::reset()
{
    flushed = false;
    started = false;
    follower.reset();
    analysis->reset();
    synthesis->reset();
    synthesis->setStartPosition (0);
    // The synthesis's reset returns it to factors 1; the engine keeps its factors.
    setFactors (stretch, pitch);
}

template <typename SynthesisIf>
int CMonoPsola<SynthesisIf>::getReadyFrames() const
{
    return synthesis->getReadyFrames();
}

template <typename SynthesisIf>
double CMonoPsola<SynthesisIf>::getSynthesisInputPosition() const
{
    return synthesis != nullptr ? synthesis->getInputPosition() : 0.0;
}

template class CMonoPsola<PSOLASynthForDurmixPro::CPSOLASynthesisIf>;
template class CMonoPsola<PSOLASynthForDurmixProV3::CPSOLASynthesisIf>;
