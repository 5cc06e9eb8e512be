// The Pro core's factor setting and its step schedule: split, PSOLA analysis, PSOLA
// synthesis, the vocoder's steps and the output of one cycle.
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

// Returns 2 when the combined factor is too small, the vocoder's own status when it refuses, and 0
// otherwise. The caller's stretch or pitch is rewritten to match the ratio the vocoder could
// really set.
int CDurmixProCore::setStretchPitchFactor (float* stretch, float* pitch, bool adjustPitch, bool adjustLatency)
{
    const float combined = *stretch * *pitch;
    // The negated comparison also turns away a NaN, which a plain less-than test would let
    // through.
    if (! (combined >= minCombinedFactor))
        return 2;
    float newPitch = *pitch;
    float invPitch = 1.0f / newPitch;
    float ratio = combined;

    // The vocoder takes the combined factor as a pure time factor; split mode on for the call
    // so that its side window follows the new hops.
    const bool splitWas = vocoderCore->getSplitMode();
    vocoderCore->setSplitMode (true);
    const int status = vocoder->setStretchRefPitchFactor (&ratio, false, 1.0f);
    vocoderCore->setSplitMode (splitWas);
    if (status != 0)
        return status;

    recomputeHops();
    hopRatio = ratio;
    invHopRatio = 1.0f / ratio;
    // The vocoder may have moved the ratio, and one factor has to absorb the change. If 1.5 times
    // 1.2 asks for 1.8 and the vocoder settles on 1.75, the pitch becomes about 1.167, or else the
    // stretch becomes about 1.458.
    if (adjustPitch)
    {
        newPitch = ratio / *stretch;
        invPitch = 1.0f / newPitch;
        *pitch = newPitch;
    }
    else
    {
        *stretch = ratio * invPitch;
    }
    pitchFactor = newPitch;
    invPitchFactor = invPitch;
    // PSOLA gets the same ratio as the vocoder, so that the upper band stays as long as the signal
    // it is merged into.
    synthesis->setStretchFactor (ratio);
    // Resampling by the pitch would fold content above this limit back into the band; at 48000 and
    // a pitch of 2 the limit is 12000.
    setCutoffFrequency (false, sampleRate * 0.5f * invPitch);

    // The cube meets the base value at a stretch of 2, so there is no jump. A stretch of 3 gives
    // 12000, and at a sample rate of 48000 a stretch of 4 is capped at 24000.
    const float s = *stretch;
    splitFrequency = s > 2.0f ? std::min (baseSplitFrequency * (s - 1.0f) * (s - 1.0f) * (s - 1.0f), sampleRate * 0.5f)
                              : baseSplitFrequency;
    vocoderCore->setSplitFrequency (splitFrequency);

    if (isFirst)
        firstAnalysisHop = analysisHop;
    // D is the half frame, shifted by how far the analysis hop has moved since the first cycle.
    // For a half frame of 2048, an unchanged hop and a pitch of 2, delta is -1024, so
    // expectedOutput lies 1024 above idealOutput.
    const double D = frameSize / 2.0 - firstAnalysisHop + analysisHop;
    const double delta = invPitch * D - D;
    // In a running stream only the expected position moves, and the gap to the actual one is
    // worked off through the resampling factor. Otherwise both are set equal and there is no drift
    // to correct.
    if (adjustLatency && ! isFirst)
    {
        expectedOutput = idealOutput - delta;
        outputResampleFactor = getDriftCorrectedFactor (actualOutput - expectedOutput);
    }
    else
    {
        actualOutput = expectedOutput = idealOutput - delta;
        outputResampleFactor = newPitch;
    }
    recomputeHops();
    hopRatio = vocoderCore->getHopRatio();
    return 0;
}

int CDurmixProCore::processStep (float** in, float**, float** out, int step)
{
    return process (in, out, step);
}

void CDurmixProCore::splitStep (float** in)
{
    // A cycle that reads no input (the queue still serves its vocoder frames) splits
    // nothing: its input buffer holds nothing new.
    cycleHasInput = consumesInput (0);
    bandFrames = cycleHasInput ? split->process (in, bandB.getRows(), bandA.getRows(), currentAnalysisHop, 0.0f) : 0;
    if (bandFrames > 0)
    {
        queue.write (bandB.getRows(), bandFrames);
        queue.compact();
    }
    // When neither condition holds, the split mode stays as it was.
    if (vocoderCore->getRepeatCount() > 1 || vocoderCore->getKeepReadingInput() || repeatRatio > 1.0f)
        vocoderCore->setSplitMode (false);
    else if (vocoderCore->getRepeatIndex() == 0 && repeatRatio == 1.0f)
        vocoderCore->setSplitMode (true);
    // Step 2 of process may have switched the side input off for one cycle, so it is switched on
    // again here.
    if (repeatRatio <= 1.0f)
        vocoderCore->enableSideInput (true);
    stepOffset = 0;
}

// Runs one step of the current vocoder frame. A frame that needs 3 steps takes four calls: the
// first reads input and runs a step, two more run steps, and the last collects the output.
void CDurmixProCore::vocoderStep (float** in, int)
{
    if (starved)
        return;
    if (framePhase == 0)
    {
        const int need = vocoder->getFramesNeeded (0);
        // The caller's input buffer is reused to hold the queued frames, which works because
        // splitStep has already consumed it. A repeated frame needs 0 and reads nothing. If the
        // queue runs short, the rest of the cycle idles until step 2 of the next one clears
        // starved.
        if (need > 0 && ! queue.read (in, need))
        {
            starved = true;
            return;
        }
        for (int c = 0; c < numChannels; ++c)
            sidePointers[c] = bandA[c] + stepOffset;
        frameSteps = vocoder->getNumSteps();
        vocoder->setInputWithSide (in, sidePointers, need);
        vocoder->runStep();
        framePhase = 1;
    }
    else if (framePhase < frameSteps)
    {
        vocoder->runStep();
        ++framePhase;
    }
    else
    {
        // The closing step: the vocoder's output (with the PSOLA band in the upper bins it
        // selects) goes into band A where the side input came from.
        for (int c = 0; c < numChannels; ++c)
            outPointers[c] = bandA[c] + stepOffset;
        vocoder->collectOutput (outPointers);
        stepsDone += frameSteps + 1;
        // With a synthesis hop of 256, four frames fill band A at 0, 256, 512 and 768, which
        // together make the block that outputStep resamples.
        stepOffset += synthesisHop;
        framePhase = 0;
    }
}

// The factor is taken from the drift before the counters move. For a hop of 1024 and a pitch of 2,
// expectedOutput grows by 512; a corrected factor of 2.048 makes actualOutput grow by 500 and so
// removes 12 frames of drift.
int CDurmixProCore::outputStep (float** out)
{
    queue.compact();
    isFirst = false;
    const float f = getDriftCorrectedFactor (actualOutput - expectedOutput);
    outputResampleFactor = f;
    const int h = currentSynthesisHop;
    expectedOutput += h / static_cast<double> (pitchFactor);
    idealOutput += h / static_cast<double> (pitchFactor);
    actualOutput += h / static_cast<double> (f);
    repeatRatio = std::max (repeatRatio, 1.0f);
    if (cycleHasInput)
        inputPosition += currentAnalysisHop;
    const int produced = resampleOutput (bandA.getRows(), h, out, f);
    // Comes last, since the lines above still need the hops of the cycle just finished; the new
    // values describe the next one.
    recomputeHops();
    return produced;
}

// Runs one numbered step of a cycle and returns the frames produced, which is 0 except at the last
// step. Steps must come in order, because each works on what the earlier ones left in band A and
// the queue.
int CDurmixProCore::process (float** in, float** out, int step)
{
    int produced = 0;
    if (step == 0)
    {
        // Fixed for the whole cycle, so that recomputeHops in the middle cannot shift the output
        // step. The 4 stands for split, analysis, synthesis and output.
        cycleTotal = cycleSteps + 4;
        splitStep (in);
    }
    else if (step == 1)
    {
        analysis->analyse (bandA.getRows(), bandFrames);
        // Keep the mark list short: drop the oldest 128 once the synthesis has moved past them.
        if (marks->getNumMarks() >= 257 && synthesis->getCurrentMarkIndex() >= 129)
        {
            // Both calls belong together: with 257 marks and the index at 129, 129 marks remain
            // and the index becomes 1, still on the same mark.
            marks->keepLastMarks (marks->getNumMarks() - 128);
            synthesis->shiftMarkIndex (-128);
        }
    }
    else if (step == 2)
    {
        synthesis->alignInputPosition (static_cast<double> (vocoderCore->getInputPosition() + vocoderCore->getAnalysisHop()));
        synthesis->getInputFramesNeededFor (currentSynthesisHop);
        // Works in place: the stretched upper band replaces the split one in band A, where
        // vocoderStep then picks it up as side input.
        if (synthesis->process (bandA.getRows(), bandFrames, bandA.getRows()) != 0)
        {
            // No grain yet (the marks are still behind): the vocoder keeps its own upper bins
            // for this cycle instead of taking the unprocessed band.
            vocoderCore->enableSideInput (false);
            for (int c = 0; c < numChannels; ++c)
                tvnfSetZero (bandA[c], currentSynthesisHop);
        }
        bandFrames = 0;
        starved = false;
        stepsDone = 3;
        framePhase = 0;
    }
    else if (step < cycleTotal - 1)
    {
        vocoderStep (in, step);
    }
    else
    {
        produced = outputStep (out);
    }
    stepIndex = (step + 1) % std::max (1, cycleTotal);
    if (stepIndex == 0)
        cycleTotal = cycleSteps + 4;
    return produced;
}

// Sends input through the splitter, the PSOLA parts and the vocoder without producing output; the
// block size of 0 asks PSOLA for none.
void CDurmixProCore::preRoll (float** in)
{
    bandFrames = split->process (in, bandB.getRows(), bandA.getRows(), currentAnalysisHop, 0.0f);
    analysis->analyse (bandA.getRows(), bandFrames);
    synthesis->setBlockSize (0);
    synthesis->process (bandA.getRows(), bandFrames, bandA.getRows());
    if (bandFrames > 0)
    {
        queue.write (bandB.getRows(), bandFrames);
        queue.compact();
    }
    // Band B is free to serve as scratch space, as its frames are already in the queue. Only whole
    // hops are taken: 512 queued frames at a hop of 200 give two reads and leave 112 for later.
    float** rows = bandB.getRows();
    const int hop = vocoderCore->getAnalysisHop();
    while (queue.getNumFramesAvailable() >= hop && queue.read (rows, hop))
        vocoderCore->preRoll (rows);
    queue.compact();
    inputPosition += currentAnalysisHop;
}

// Plays the coming cycles through on local copies, so the drift state of the stream is untouched.
// Zero asks for the length of one cycle, and a negative count needs no steps.
int CDurmixProCore::getNumStepsNeeded (int n)
{
    if (n == 0)
        return cycleSteps + 4;
    if (n < 0)
        return 0;
    double actual = actualOutput, expected = expectedOutput, produced = 0.0;
    float peak = driftPeak;
    int steps = 0;
    // The loop goes on until the output exceeds n. At 512 frames per cycle, n = 1024 takes three
    // cycles, or 60 steps if each has 20. The fixed limit bounds the search.
    for (int k = 0; k < 100000 && produced <= n; ++k)
    {
        steps += cycleSteps + 4;
        const double d = actual - expected;
        peak = std::max (peak, static_cast<float> (1.25 * std::fabs (d)));
        const float f = static_cast<int> (d) == 0 ? pitchFactor : driftCorrectedFactorFor (d, peak);
        actual += currentSynthesisHop / static_cast<double> (f);
        expected += currentSynthesisHop / static_cast<double> (pitchFactor);
        produced += currentSynthesisHop / static_cast<double> (f);
    }
    return steps;
}
