// Restarting the stream under a cross-fade, and steering the stretch so that an input
// position meets an output position. Both work on the buffers sized in init and allocate
// nothing.

#include "dsp/stretch/CDurmixV3Direct.h"

#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int maxAlignIterations = 257;
constexpr double alignTolerance = 0.001;
// Bounds loops that wait for the core's output; a cycle always yields output, so they end
// long before this.
constexpr int maxTransitionCycles = 64;
} // namespace

int CDurmixV3Direct::processTransition (float** in, int numFrames, float** out, int mode)
{
    if (in == nullptr || out == nullptr || mode < 0 || mode > 2)
        return tvnfErrArgument;
    if (numFrames < core->getPrimingFrames() || numFrames > inputCapacity)
        return tvnfErrArgument;

    captureFadeTail();
    restartCoreKeepingFactors();
    resetState();

    // Prime the new stream as the first hop does.
    const int latency = getOutputLatency();
    startAnalysisHop = core->getAnalysisHop();
    const int primingCycles = queuePrimingInput (in, numFrames);
    for (int i = 0; i < primingCycles - 1; ++i)
        if (readCycleInput())
            core->preRoll (work.getRows());

    // Larger hops reach the fade position in fewer cycles; collectOutput scales them back.
    speedUp = chooseSpeedUp (mode);
    if (speedUp != 1.0f)
        core->scaleHops (speedUp);
    readTransitionInput();

    // The new stream's first output frame after its latency belongs to its first input frame.
    const double s = core->getSynthesisHop() * core->getInvPitchFactor();
    const double a = static_cast<double> (core->getAnalysisHop()) / std::max (1, core->getRepeatCount());
    pendingPositionOffset = static_cast<int> (-latency / s * a - static_cast<double> (core->getInputPosition()));

    transition = true;
    outputSkip = -latency;
    outputPosition = 0;
    for (int guard = 0; outputSkip <= fadeLength && guard < maxTransitionCycles; ++guard)
    {
        const int steps = getNumSteps();
        if (steps <= 0)
            break;
        for (int i = 0; i < steps; ++i)
            runStep();
    }
    const int produced = collectOutput (out);
    inRing.compact();
    primed = true;
    flushStart = true;
    return produced;
}

void CDurmixV3Direct::captureFadeTail()
{
    fade.clear();
    if (! primed)
        return; // nothing is playing: the new stream fades in from silence
    const int length = fade.getLength();
    const int wanted = std::min (length, std::max (1, core->getAnalysisHop() / 4));
    int filled = 0;
    // The old stream goes on for a cycle or two on silent input: the overlap of its last
    // frames is what would have been heard next.
    sideWork.clear();
    for (int cycle = 0; cycle < maxTransitionCycles && filled < wanted; ++cycle)
    {
        work.clear();
        const int steps = core->getNumStepsNeeded (0);
        int produced = 0;
        for (int i = 0; i < steps; ++i)
            produced = core->processStep (work.getRows(), sideActive ? sideWork.getRows() : nullptr, work.getRows(),
                                          core->getStepIndex());
        const int take = std::min (std::max (produced, 0), length - filled);
        for (int c = 0; c < numChannels; ++c)
            std::memcpy (fade[c] + filled, work[c], sizeof (float) * static_cast<std::size_t> (take));
        filled += take;
        if (steps <= 0)
            break;
    }
}

void CDurmixV3Direct::restartCoreKeepingFactors()
{
    const auto hops = core->getHopState();
    const bool frozen = core->getFreeze();
    const bool keepReading = core->getKeepReadingInput();
    // Freezing forces two repeats that the factors themselves do not ask for.
    const int repeats = frozen ? 1 : core->getRepeatCount();
    float pitch = core->getPitchFactor();
    float stretch = static_cast<float> (repeats) * core->getHopRatio() * core->getInvPitchFactor();
    core->reset();
    core->setStretchPitchFactor (&stretch, &pitch, false, false);
    if (frozen)
        core->setFreeze (true, keepReading);
    const auto now = core->getHopState();
    if (now.analysis != hops.analysis || now.synthesis != hops.synthesis)
    {
        // Rounding of the factor product may pick a neighbouring hop: keep the old ones.
        core->setHopState ({ hops.analysis, hops.synthesis, hops.analysis, hops.synthesis });
        core->scaleHops (1.0f);
    }
}

float CDurmixV3Direct::chooseSpeedUp (int mode)
{
    if ((mode != 0 && mode != 2) || core->getRepeatCount() != 1)
        return 1.0f;
    float up = mode == 0 ? 2.0f : 4.0f;
    // The scaled hops stay within a quarter frame, the largest hop any core uses.
    const int largest = std::max (core->getAnalysisHop(), core->getSynthesisHop());
    const int limit = core->getFrameSize() / 4;
    while (up > 1.0f && static_cast<float> (largest) * up > static_cast<float> (limit))
        up *= 0.5f;
    return up;
}

int CDurmixV3Direct::getTransitionFramesNeeded()
{
    if (outputSkip > fadeLength)
        return 0;
    const double f = 1.0 / std::max (core->getOutputResampleFactor(), core->getPitchFactor());
    double l = outputSkip - fadeLength;
    int sum = 0;
    for (int i = 0; i < maxTransitionCycles * 64; ++i)
    {
        if (core->consumesInput (i))
            sum += core->getCycleInputFrames();
        l += core->getCurrentSynthesisHop() * f;
        if (static_cast<int> (l) > 0)
            break;
    }
    return sum;
}

void CDurmixV3Direct::readTransitionInput()
{
    // Input the caller did not give is fed as silence, as the flush does.
    if (! readCycleInput())
    {
        const int frames = std::min (core->getCycleInputFrames(), work.getLength());
        const int buffered = std::min (frames, inRing.getNumFramesAvailable());
        if (buffered > 0)
            inRing.read (work.getRows(), buffered);
        for (int c = 0; c < numChannels; ++c)
            tvnfSetZero (work[c] + buffered, frames - buffered);
    }
}

void CDurmixV3Direct::queueTransitionOutput (int produced)
{
    const int old = outputSkip;
    outputSkip += produced;
    transitionInputDue = core->consumesInput (0);
    if (outputSkip <= 0)
        return; // still within the new stream's latency: the fade covers it
    outRing.write (work.getRows(), produced);
    if (old < 0)
        outRing.skip (produced - outputSkip);
    outRing.compact();
    lastOutputFrames = outRing.getNumFramesAvailable();
    positionOffset = pendingPositionOffset;
}

int CDurmixV3Direct::collectTransitionOutput (float** out)
{
    int discarded = 0;
    if (speedUp != 1.0f)
    {
        // The first scaled cycle read (speedUp - 1) analysis hops more input than a plain
        // start; the analysis position already holds them, and dropping the matching
        // synthesis hops here puts the output back in line with it.
        const int synthesisBefore = core->getSynthesisHop();
        core->scaleHops (1.0f / speedUp);
        const int ds = synthesisBefore - core->getSynthesisHop();
        discarded = std::min (static_cast<int> (ds / core->getPitchFactor()), outRing.getNumFramesAvailable());
        discarded = std::max (discarded, 0);
        lastOutputFrames -= discarded;
        if (discarded > 0)
            outRing.skip (discarded);
        speedUp = 1.0f;
    }
    const int frames = std::max (0, std::min (lastOutputFrames, outRing.getNumFramesAvailable()));
    if (frames > 0)
        outRing.read (out, frames);
    outRing.compact();
    transition = false;
    transitionInputDue = false;

    const int n = std::min (frames, fadeLength);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < n; ++i)
            out[c][i] = (out[c][i] * static_cast<float> (i) + fade[c][i] * static_cast<float> (n - i)) / static_cast<float> (n);

    lastOutputFrames = frames;
    // The discarded frames count as output time, so that the positions keep their relation.
    outputPosition += frames + discarded;
    return frames;
}

double CDurmixV3Direct::predictOutputShift (double stretch, float pitch)
{
    // After a factor change the core works its output towards a new expected total, moved
    // by (X / pitch - X) with X its delay in vocoder frames; X follows the analysis hop.
    const auto saved = core->getHopState();
    const float combined = static_cast<float> (stretch) * pitch;
    const int repeats = std::max (1, core->getRepeatCountFor (combined));
    float ratio = combined / static_cast<float> (repeats);
    core->chooseHops (&ratio);
    const int newAnalysis = core->getAnalysisHop();
    core->setHopState (saved);
    const double newPitch = static_cast<double> (ratio) * repeats / stretch;
    const double half = core->getFrameSize() / 2;
    const double delayBefore = saved.analysis - startAnalysisHop + half;
    const double delayAfter = newAnalysis - startAnalysisHop + half;
    const double before = delayBefore * (core->getInvPitchFactor() - 1.0);
    const double after = delayAfter * (1.0 / newPitch - 1.0);
    return -(after - before);
}

int CDurmixV3Direct::alignPositions (int inputTarget, int outputTarget, float* pitch, bool flag)
{
    if (! primed)
        return tvnfErrConfig;
    if (pitch == nullptr || ! (*pitch > 0.0f))
        return tvnfErrArgument;
    int input = 0, output = 0;
    getPositions (&input, &output);
    const int frameSize = core->getFrameSize();
    const double inputSpan = static_cast<double> (inputTarget) - input;
    const double outputSpan = static_cast<double> (outputTarget) - output;
    if (inputSpan < frameSize || outputSpan < frameSize)
        return tvnfErrArgument;

    double stretch = outputSpan / inputSpan;
    for (int i = 0; i < maxAlignIterations; ++i)
    {
        const double next = (outputSpan - predictOutputShift (stretch, *pitch)) / inputSpan;
        if (! (next > 0.0))
            break;
        const bool settled = std::abs (next - stretch) <= alignTolerance;
        stretch = next;
        if (settled)
            break;
    }
    if (transition || stretch * *pitch < core->getMinCombinedFactor())
        return 2;
    core->setTransientPosition (static_cast<int> (inputSpan), flag);
    return setPitchRefStretchFactor (pitch, true, static_cast<float> (stretch));
}
