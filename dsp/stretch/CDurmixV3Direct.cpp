/*
 * Runs a core cycle by cycle between queues. Caller input enters inRing, one cycle of it moves to
 * the work rows, the core's steps replace those rows with output, and collectOutput hands the
 * result on through outRing. Buffers exist only after init, and the first hop must prime the core
 * before ordinary blocks follow. A running transition diverts input, output and frame counts to
 * its own methods, and the factor setters refuse until it ends. Flushing feeds the remaining input
 * and then silence through the same steps.
 */
#include "dsp/stretch/CDurmixV3Direct.h"
#include "dsp/basics/tvnfFactorRange.h"

#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"

#include <algorithm>
#include <new>

CDurmixV3Direct::CDurmixV3Direct (CDurmixCoreBase* c, int channels) : numChannels (channels), core (c)
{
    tvnfInit (-1);
}

CDurmixV3Direct::~CDurmixV3Direct()
{
    delete core;
}

int CDurmixV3Direct::init()
{
    // The core comes first because the buffer sizes below are asked from it.
    if (core->init() != 0)
        return tvnfErrMemory;
    try
    {
        const int capacity = core->getMaxFramesNeeded();
        inputCapacity = capacity;
        const int cycle = core->getCycleInputFrames();
        // Room for the silence that may go before the priming input (less than a cycle).
        inRing.init (numChannels, capacity + core->getFrameSize() / 2, 0, false);
        sideRing.init (numChannels, capacity, 0, false);
        outRing.init (numChannels,
                      std::max (1, static_cast<int> (cycle * core->getRepeatThreshold() / core->getMinCombinedFactor())),
                      0, false);
        // These rows carry a cycle's input and then its output, so they take the longer of the two
        // lengths.
        work.init (numChannels, std::max (capacity, static_cast<int> (cycle * core->getMinCombinedFactor() * 1000.0f)), true);
        sideWork.init (numChannels, capacity, true);
        fade.init (numChannels, core->getFrameSize(), true);
    }
    catch (const std::bad_alloc&)
    {
        return tvnfErrMemory;
    }
    resetState();
    return tvnfOk;
}

// Resets the driver's own state and leaves the core alone. It reads hop and latency from the core,
// so the core must already be initialised or reset.
void CDurmixV3Direct::resetState()
{
    inRing.reset (false);
    sideRing.reset (false);
    outRing.reset (false);
    fadeLength = core->getAnalysisHop() / 4;
    work.clear();
    outputSkip = pendingPositionOffset = pendingAdvance = positionOffset = lastOutputFrames = 0;
    // With flushStart set, the next flushBuffer call works out how much is left; a negative count
    // alone would mean the flush is over.
    flushRemaining = -1;
    sideActive = transition = transitionInputDue = primed = advancePending = false;
    flushStart = true;
    speedUp = 1.0f;
    startAnalysisHop = core->getAnalysisHop();
    // Starts below zero so that the position reaches 0 once the latency has been put out.
    outputPosition = -getOutputLatency();
}

void CDurmixV3Direct::reset()
{
    core->reset();
    resetState();
}

int CDurmixV3Direct::getFramesNeeded (int cyclesAhead)
{
    // A cycle that repeats earlier input asks for none.
    if (! core->consumesInput (cyclesAhead))
        return 0;
    if (! transition)
        return core->getCurrentAnalysisHop();
    return getTransitionFramesNeeded();
}

int CDurmixV3Direct::queuePrimingInput (float** in, int numFrames)
{
    // The core's first analysis frame must be centred on the first input frame: it is once
    // the priming frames have gone in, which takes whole cycles. A cycle that does not divide
    // them gets silence before the input, so that whole cycles end where the priming ends.
    const int cycle = std::max (1, core->getCycleInputFrames());
    const int priming = core->getPrimingFrames();
    // With a cycle of 300 and 1024 priming frames, 1024 % 300 is 124, so 176 frames of silence go
    // first and 1200 / 300 gives 4 cycles. The outer remainder turns a full cycle of silence into
    // none.
    const int lead = (cycle - priming % cycle) % cycle;
    if (lead > 0)
    {
        for (int c = 0; c < numChannels; ++c)
            tvnfSetZero (work.getRows()[c], lead);
        inRing.write (work.getRows(), lead);
    }
    inRing.write (in, numFrames);
    return (priming + lead) / cycle;
}

bool CDurmixV3Direct::readCycleInput()
{
    return inRing.read (work.getRows(), core->getCycleInputFrames());
}

int CDurmixV3Direct::processFirstHop (float** in, int numFrames, float** out)
{
    const int latency = getOutputLatency();
    // Priming happens once per stream; a repeated call leaves the input untouched.
    if (primed)
        return 0;
    startAnalysisHop = core->getAnalysisHop();
    outputPosition = -latency;
    const int hops = queuePrimingInput (in, numFrames);
    // All cycles but the last only fill the core; the last one is read below and run through its
    // steps to make output.
    for (int i = 0; i < hops - 1; ++i)
        if (readCycleInput())
            core->preRoll (work.getRows());
    readCycleInput();
    inRing.compact();
    const int steps = getNumSteps();
    for (int i = 0; i < steps; ++i)
        runStep();
    flushStart = true;
    const int produced = out != nullptr ? collectOutput (out) : 0;

    // The input position of the next output frame, as a correction of the analysis position.
    const double s = core->getSynthesisHop() * core->getInvPitchFactor();
    const double a = static_cast<double> (core->getAnalysisHop()) / std::max (1, core->getRepeatCount());
    // Latency 1024, nothing produced, s 256 and a 128 give -1024 / 256 * 128 = -512. Subtracting
    // the core's present position makes the reported raw position start at -512, ahead of the
    // stream's first frame.
    positionOffset = static_cast<int> (-(latency - produced) / s * a - static_cast<double> (core->getInputPosition()));
    primed = true;
    return produced;
}

int CDurmixV3Direct::setInput (float** in, int numFrames)
{
    // Input given directly also counts as priming, so processFirstHop does nothing afterwards.
    primed = true;
    inRing.write (in, numFrames);
    readCycleInput();
    inRing.compact();
    return 0;
}

bool CDurmixV3Direct::queueInput (float** in, int numFrames)
{
    // Queue leftovers before the first flushBuffer call, which counts the queued frames once to
    // decide how long to run.
    const bool queued = inRing.write (in, numFrames);
    inRing.compact();
    return queued;
}

int CDurmixV3Direct::setInputWithSide (float** in, float** side, int numFrames)
{
    // The side signal is taken by synthesis hop, whatever numFrames says, so its rows must hold
    // that many frames.
    const int hop = core->getSynthesisHop();
    sideRing.write (side, hop);
    sideRing.read (sideWork.getRows(), hop);
    sideRing.compact();
    // Stays set for later cycles too; setInput does not clear it, resetState does.
    sideActive = true;
    return setInput (in, numFrames);
}

int CDurmixV3Direct::runStep()
{
    if (advancePending)
    {
        outputSkip += pendingAdvance;
        advancePending = false;
    }
    if (transition && transitionInputDue)
    {
        readTransitionInput();
        transitionInputDue = false;
    }
    // Input and output share the work rows, and each step overwrites the frame count of the one
    // before.
    lastOutputFrames = core->processStep (work.getRows(), sideActive ? sideWork.getRows() : nullptr, work.getRows(),
                                          core->getStepIndex());
    // Queued at once, because the next step writes over the work rows.
    if (transition && lastOutputFrames > 0)
        queueTransitionOutput (lastOutputFrames);
    return 0;
}

int CDurmixV3Direct::collectOutput (float** out)
{
    if (transition)
        return collectTransitionOutput (out);
    const int frames = lastOutputFrames;
    if (frames > 0)
    {
        // Passing through the queue keeps the order: frames already waiting there leave first.
        outRing.write (work.getRows(), frames);
        outRing.read (out, frames);
        outRing.compact();
    }
    outputPosition += frames;
    return frames;
}

int CDurmixV3Direct::getNumSteps()
{
    return core->getNumStepsNeeded (transition ? fadeLength - outputSkip : 0);
}

int CDurmixV3Direct::getNumOutputFrames()
{
    if (! transition)
        return lastOutputFrames;
    const int s = core->getSynthesisHop();
    // With a synthesis hop of 256, speedUp 2 and pitch 1, the count is lowered by 256 - 128 = 128
    // frames.
    return lastOutputFrames - static_cast<int> ((s - static_cast<int> (s / speedUp)) / core->getPitchFactor());
}

int CDurmixV3Direct::processBlock (float** in, int numFrames, float** out)
{
    setInput (in, numFrames);
    const int steps = getNumSteps();
    for (int i = 0; i < steps; ++i)
        runStep();
    // With a null out the output is not collected and outputPosition stands still.
    return out != nullptr ? collectOutput (out) : 0;
}

bool CDurmixV3Direct::factorsServed (float stretch, float pitch)
{
    // The combined factor is what the vocoder runs at (repeats take it beyond 6).
    return tvnfFactorsServed (stretch, pitch) && stretch * pitch <= tvnfMaxStretchFactor;
}

int CDurmixV3Direct::setStretchRefPitchFactor (float* stretch, bool adjustLatency, float pitch)
{
    // Refused before the core is called, so the caller's factor keeps its value.
    if (transition || ! factorsServed (*stretch, pitch))
        return 2;
    return core->setStretchPitchFactor (stretch, &pitch, false, adjustLatency);
}

int CDurmixV3Direct::setPitchRefStretchFactor (float* pitch, bool adjustLatency, float stretch)
{
    if (transition || ! factorsServed (stretch, *pitch))
        return 2;
    // Here the stretch is the local copy and the pitch is the one written back.
    return core->setStretchPitchFactor (&stretch, pitch, true, adjustLatency);
}

int64_t CDurmixV3Direct::getRawInputPosition()
{
    // Uses the core's plain position, where getInputPosition uses the corrected one.
    return core->getInputPosition() + positionOffset;
}

int CDurmixV3Direct::flushBuffer (float** out)
{
    if (flushStart)
    {
        // Frame size 2048, synthesis hop 256, analysis hop 128 and empty queues give 1024 + 128 *
        // (4 + 1) = 1664. At 128 frames a call, the fourteenth takes the count below zero and the
        // next returns -1.
        const int half = core->getFrameSize() / 2;
        // Input a core holds ahead of its analysis (the Pro core's queue) must come out too.
        flushRemaining = inRing.getNumFramesAvailable() + half + core->getHeldInputFrames()
                         + core->getAnalysisHop() * (half / std::max (1, core->getSynthesisHop()) + 1);
        flushStart = false;
        if (flushRemaining < 0)
            return -1;
    }
    else if (flushRemaining < 0)
        return -1;

    const int need = getFramesNeeded (0);
    // Repeating cycles need 0 frames and so do not shorten the flush.
    flushRemaining -= need;
    // Buffered input first, then silence.
    const int buffered = std::min (need, inRing.getNumFramesAvailable());
    float** rows = work.getRows();
    if (buffered > 0)
        inRing.read (rows, buffered);
    // If 128 frames are needed and 50 were buffered, the last 78 are cleared; otherwise old output
    // left in these rows would be taken as input.
    for (int c = 0; c < numChannels; ++c)
        tvnfSetZero (rows[c] + buffered, need - buffered);

    const int steps = getNumSteps();
    for (int i = 0; i < steps; ++i)
        runStep();
    return collectOutput (out);
}

int CDurmixV3Direct::setStereoInputMode (int mode)
{
    core->setStereoInputMode (mode);
    return 0;
}

int CDurmixV3Direct::setCutoffFrequency (float hz)
{
    core->setCutoffFrequency (false, hz);
    return 0;
}

void CDurmixV3Direct::getPositions (int* input, int* output)
{
    // Both positions are moved one frame size ahead, and either pointer may be null.
    const int frameSize = core->getFrameSize();
    if (input != nullptr)
        *input = static_cast<int> (core->getInputPosition() + positionOffset + frameSize);
    if (output != nullptr)
        *output = outputPosition + frameSize;
}
