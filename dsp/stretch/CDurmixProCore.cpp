/*
 * Builds, resets and tears down a chain of band splitter, PSOLA analysis and synthesis and phase
 * vocoder, and does the bookkeeping that keeps their hop sizes in step. The splitter and the
 * vocoder may advance by unequal hops, so a queue sits between them, and recomputeHops works out
 * how many vocoder frames and steps make up one cycle. Calls that change the vocoder's hops or
 * freeze state are followed by recomputeHops, because the cached values drive both the step
 * schedule and the input accounting. Calls forwarded to the vocoder or the splitter need a
 * successful init first.
 */
#include "dsp/stretch/CDurmixProCore.h"

#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"
#include "dsp/psola/CFFTSplitV3.h"
#include "dsp/psola/CPSOLAAnalysisIf.h"
#include "dsp/psola/CPSOLASynthesisV3If.h"
#include "dsp/psola/CPitchMarksIf.h"
#include "dsp/stretch/CDurmixEffV3Core.h"
#include "dsp/stretch/CDurmixV3Direct.h"

#include <algorithm>
#include <cmath>
#include <new>

CDurmixProCore::CDurmixProCore (int channels, float rate, float minFactor)
    : CDurmixCoreBase (channels, rate, minFactor), resampler (channels, 4096, 1)
{
}

CDurmixProCore::~CDurmixProCore()
{
    release();
}

// Also runs on the failure paths of init, so it has to cope with parts that were never created.
// Synthesis and analysis go before the marks because both were created on that mark object.
void CDurmixProCore::release()
{
    CDurmixCoreBase::release();
    delete synthesis;
    synthesis = nullptr;
    delete analysis;
    analysis = nullptr;
    delete marks;
    marks = nullptr;
    if (split != nullptr)
        CFFTSplitV3::DestroyInstance (split);
    delete vocoder; // deletes the vocoder core
    vocoder = nullptr;
    vocoderCore = nullptr;
    if (sidePointers != nullptr)
        tvnfFree (sidePointers);
    if (outPointers != nullptr)
        tvnfFree (outPointers);
    sidePointers = outPointers = nullptr;
}

int CDurmixProCore::initInternal()
{
    CDurmixCoreBase::reset();
    return 0;
}

// Returns 0 on success, tvnfErrMemory when a part cannot be built, and 1 when the base or the
// resampler fails. Failures after the base init go through release, which frees the parts already
// built.
int CDurmixProCore::init()
{
    if (CDurmixCoreBase::init() != 0)
        return 1;
    try
    {
        vocoderCore = new CDurmixEffV3Core (numChannels, sampleRate, minCombinedFactor);
        vocoder = new CDurmixV3Direct (vocoderCore, numChannels);
        if (vocoder->init() != tvnfOk)
        {
            release();
            return tvnfErrMemory;
        }
        // Integer divisions of the frame size: 4096 gives a quarter of 1024 and a splitter hop of
        // 512. They must be set before recomputeHops and getMaxFramesNeeded, which depend on them.
        splitQuarter = frameSize / 4;
        splitHop = splitQuarter / 2;
        bandA.init (numChannels, frameSize, true);
        bandB.init (numChannels, frameSize, true);
        queue.init (numChannels, frameSize / 2, 0, true);
        sidePointers = static_cast<float**> (tvnfMalloc (sizeof (float*) * static_cast<std::size_t> (numChannels), 16));
        outPointers = static_cast<float**> (tvnfMalloc (sizeof (float*) * static_cast<std::size_t> (numChannels), 16));
        recomputeHops();
        // Has to be known before the analysis, the synthesis and the splitter are created, since
        // it sizes all three.
        bufferLength = getMaxFramesNeeded();
        if (CPitchMarksIf::CreateInstance (marks) != tvnfOk || marks->allocate (2048) != tvnfOk)
        {
            release();
            return tvnfErrMemory;
        }
        if (resampler.init (frameSize) != 0)
        {
            release();
            return 1;
        }
        // Evaluation stops at the first failure, so the later objects are not created. The marks
        // must exist by now because analysis and synthesis share them.
        if (CPSOLAAnalysisIf::CreateInstance (analysis, marks, -1, numChannels, false, 1, sampleRate, bufferLength) != tvnfOk
            || PSOLASynthForDurmixProV3::CPSOLASynthesisIf::CreateInstance (synthesis, marks, vocoderCore->getSynthesisHop(),
                                                                            numChannels, 4 * bufferLength, sampleRate)
                   != tvnfOk
            || CFFTSplitV3::CreateInstance (split, static_cast<int> (sampleRate), numChannels, splitQuarter, bufferLength,
                                            baseSplitFrequency)
                   != tvnfOk)
        {
            release();
            return tvnfErrMemory;
        }
        synthesis->setGrainResamplingDisabled (true);
        synthesis->setTransientThreshold (0.7f);
    }
    catch (const std::bad_alloc&)
    {
        release();
        return tvnfErrMemory;
    }
    internalReset();
    return 0;
}

// Puts the whole chain back to the start of a stream. It uses the parts without testing them, so
// reset calls it only once the vocoder exists. The split frequency lives both in the vocoder core
// and in splitFrequency, and the two have to change together.
void CDurmixProCore::internalReset()
{
    resampler.reset();
    vocoder->reset();
    marks->reset();
    analysis->reset();
    split->reset();
    synthesis->reset();
    synthesis->setStartPosition (0);
    queue.reset (false);
    bandA.clear();
    bandB.clear();
    // The pitch is applied by resampleOutput on the finished band, so the vocoder core hands over
    // its frames without resampling them.
    vocoderCore->setBypassResampling (true);
    vocoderCore->setSplitFrequency (baseSplitFrequency);
    splitFrequency = baseSplitFrequency;
    repeatRatio = 1.0f;
    bandFrames = stepOffset = stepsDone = framePhase = frameSteps = 0;
    starved = false;
    recomputeHops();
}

void CDurmixProCore::reset()
{
    CDurmixCoreBase::reset();
    if (vocoder != nullptr)
        internalReset();
}

// Refreshes the cached hops and the step count of a cycle from the vocoder's present state. It
// leaves cycleTotal alone, so a cycle already running keeps its length.
void CDurmixProCore::recomputeHops()
{
    analysisHop = vocoderCore->getAnalysisHop();
    synthesisHop = vocoderCore->getSynthesisHop();
    // A cycle covers the larger hop. With a splitter hop of 512, an analysis hop of 128 and a
    // synthesis hop of 256, it holds four vocoder frames and yields 1024 frames before resampling.
    currentAnalysisHop = std::max (splitHop, analysisHop);
    currentSynthesisHop = std::max (1, currentAnalysisHop / std::max (1, analysisHop)) * synthesisHop;
    vocoderSteps = vocoder->getNumSteps();
    const int frames = std::max (currentAnalysisHop, analysisHop) / std::max (1, analysisHop);
    const int count = std::max (1, vocoderCore->getRepeatCount());
    const int index = vocoderCore->getRepeatIndex();
    cycleSteps = 0;
    for (int f = 0; f < frames; ++f)
    {
        // A frame that starts a repeat group costs the full step count, the others the repeat
        // count: at index 0 and a count of 2, four frames go full, repeat, full, repeat. The extra
        // 1 is the closing step in which vocoderStep collects the output.
        const bool first = vocoderCore->getFreeze() ? f == -index : (index + f) % count == 0;
        cycleSteps += 1 + (first ? vocoderCore->getFullCycleSteps() : vocoderCore->getRepeatCycleSteps());
    }
}

// Zero means that the queue can still serve the coming cycle, so the caller has no new input to
// supply.
int CDurmixProCore::getCycleInputFrames()
{
    return consumesInput (0) ? std::max (analysisHop, currentAnalysisHop) : 0;
}

int CDurmixProCore::getRepeatIndex()
{
    return vocoderCore->getRepeatIndex();
}

int CDurmixProCore::getRepeatCount()
{
    return vocoderCore->getRepeatCount();
}

bool CDurmixProCore::getKeepReadingInput()
{
    return vocoderCore->getKeepReadingInput();
}

// Cycle 0 is the present one; later cycles continue the same run of frames. With four frames per
// cycle, a repeat count of 3 and index 1, cycle 0 tests 1, 2, 3 and 4 and finds one frame that
// reads.
int CDurmixProCore::getConsumingFrames (int cycle)
{
    // A core cycle spans several vocoder frames; count those that read an analysis hop.
    const int frames = std::max (1, currentAnalysisHop / std::max (1, analysisHop));
    if (vocoderCore->getKeepReadingInput())
        return frames;
    const int index = vocoderCore->getRepeatIndex();
    const int first = cycle * frames;
    if (vocoderCore->getFreeze())
        return index == 0 && cycle == 0 ? 1 : 0; // only the frame the freeze started on
    const int count = std::max (1, vocoderCore->getRepeatCount());
    int consuming = 0;
    for (int f = first; f < first + frames; ++f)
        if ((index + f) % count == 0)
            ++consuming;
    return consuming;
}

bool CDurmixProCore::consumesInput (int cyclesAhead)
{
    // Follow the queue through the coming cycles: a cycle splits new input only when the
    // queue cannot serve the vocoder frames of that cycle that read input.
    int fill = queue.getNumFramesAvailable();
    const int hop = std::max (1, analysisHop);
    for (int i = 0;; ++i)
    {
        const int need = getConsumingFrames (i) * hop;
        const bool feed = need > 0 && fill < need;
        if (i >= cyclesAhead)
            return feed;
        // Only the local fill level moves, not the queue. With hops of 512 and 128, a repeat count
        // of 2 and an empty queue, each cycle needs 256: the first feeds 512 and leaves 256, the
        // second lives on that, and the third feeds again.
        fill += (feed ? currentAnalysisHop : 0) - need;
    }
}

void CDurmixProCore::setTransientPosition (int position, bool enabled)
{
    vocoderCore->setTransientPosition (position, enabled);
}

bool CDurmixProCore::isTransientPositionReached()
{
    return vocoderCore->isTransientPositionReached();
}

int64_t CDurmixProCore::getInputPosition()
{
    return vocoderCore->getInputPosition() - splitHop;
}

int64_t CDurmixProCore::getCorrectedInputPosition()
{
    return vocoderCore->getCorrectedInputPosition() - splitHop;
}

int CDurmixProCore::setFormantFactor (float q)
{
    split->setFormantFactor (q);
    return 0;
}

float CDurmixProCore::getFormantFactor()
{
    return split->getFormantFactor();
}

int CDurmixProCore::setEnvelopeOrder (int order)
{
    split->setEnvelopeOrder (order);
    return 0;
}

int CDurmixProCore::getEnvelopeOrder()
{
    return split->getEnvelopeOrder();
}

// The scale is kept in repeatRatio because splitStep picks the split mode and the side input from
// it. outputStep lifts a value below 1 back to 1 at the end of the cycle.
void CDurmixProCore::scaleHops (float f)
{
    vocoderCore->scaleHops (f);
    repeatRatio = f;
    recomputeHops();
}

int CDurmixProCore::chooseHops (float* ratio)
{
    const int status = vocoderCore->chooseHops (ratio);
    recomputeHops();
    return status;
}

int CDurmixProCore::getRepeatCycleSteps()
{
    return cycleTotal + vocoderCore->getFullCycleSteps() + 1;
}

// Adds the cost of as many full vocoder frames as fit into a splitter hop at the vocoder's
// smallest hop. With 512, 64 and 3 steps per frame, that is 8 times 4, or 32 more steps.
int CDurmixProCore::getFullCycleSteps()
{
    const int v = vocoderCore->getFullCycleSteps();
    return cycleTotal + (v + 1) * (splitHop / std::max (1, vocoderCore->getMinAnalysisHop()));
}

void CDurmixProCore::setCutoffFrequency (bool, float hz)
{
    vocoder->setCutoffFrequency (hz);
}

int CDurmixProCore::setFreeze (bool on, bool keep)
{
    if (vocoder->setFreeze (on, keep) != 0)
        return tvnfErrArgument;
    // Freezing changes which vocoder frames count as full, so the steps of a cycle must be counted
    // again.
    recomputeHops();
    return 0;
}

int CDurmixProCore::resampleOutput (float** in, int numFrames, float** out, float factor)
{
    return resampler.process (in, numFrames, out, factor);
}

// The first branch applies while actual and expected output agree exactly. Once they differ, the
// estimate drops expectedOutput and the queue terms and only takes off the splitter hop, scaled to
// output frames.
int CDurmixProCore::getLatency()
{
    const double d = expectedOutput - actualOutput;
    const int t = vocoderCore->getLatency();
    const int s = splitHop == analysisHop ? 0 : splitHop;
    if (d == 0.0)
    {
        // A core cycle takes a splitter hop of input, but the vocoder behind the band queue
        // analyses only its own hop of it at once: the queue holds back the difference,
        // which reaches the output stretched by the hop ratio and resampled by the pitch.
        // (The vocoder's hop may lie just under the splitter's, chosen for an exact ratio;
        // then the queue holds back next to nothing.)
        const double queued = s > 0 ? (s - analysisHop) * hopRatio * invPitchFactor : 0.0;
        // The vocoder's first frame sits on the first input frame only where its hop divides
        // the half frame that primes it; otherwise its output comes by the remainder later.
        const int late = analysisHop > 0 ? (frameSize / 2) % analysisHop : 0;
        // With a frame size of 4096 and a hop of 300, 2048 leaves 248 input frames over; a hop
        // ratio of 2 at pitch 1 turns them into 496 output frames.
        const double remainder = late * hopRatio * invPitchFactor;
        return static_cast<int> (
            std::floor ((t - expectedOutput) + queued + remainder + CFastResample::delayFrames));
    }
    return static_cast<int> (std::floor (t - s * hopRatio * invPitchFactor)) + CFastResample::delayFrames;
}

// Input frames needed, at the smallest allowed factor, to cover the priming frames plus one
// synthesis hop, with one analysis hop on top. For 2560 priming frames, hops of 1024 in and 512
// out and a factor of 0.5, this gives 3072 / 0.5 + 1024 = 7168.
int CDurmixProCore::getMaxFramesNeeded()
{
    const HopState saved = vocoderCore->getHopState();
    const HopState own = getHopState();
    float r = minCombinedFactor;
    vocoderCore->chooseHops (&r);
    recomputeHops();
    const double a = currentAnalysisHop;
    const double s = currentSynthesisHop;
    const int result = static_cast<int> (a * ((getPrimingFrames() + s) / (a * minCombinedFactor) + 1.0));
    // The trial hops must not outlive this call: both saved states go back first, then the cached
    // values are derived again from the restored vocoder.
    vocoderCore->setHopState (saved);
    setHopState (own);
    recomputeHops();
    return result;
}
