/*
 * Runs a vocoder in small steps and turns each finished hop into resampled output.
 * setStretchPitchFactor splits the wanted factor into a repeat count, a hop ratio and an output
 * resampling factor; processStep then walks the channels, and on the last step of a cycle updates
 * the output accounts, decodes the channels and resamples. The accounts link the two: a factor
 * change may shift the expected output, and later cycles work the difference off.
 * getNumStepsNeeded replays the same arithmetic on copies to predict the work. init must come
 * first, then a factor, then steps.
 */
#pragma once

#include "dsp/basics/tvnfStatus.h"
#include "dsp/resample/CFastResample.h"
#include "dsp/stretch/CDurmixCoreBase.h"
#include "dsp/stretch/CPhaseVocoderV3.h"
#include "dsp/stretch/CPhaseVocoderV3mobile.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

/** What the efficient and the mobile core share: a phase vocoder run at stretch × pitch in
    cycles of 5 steps per channel, repeats and freeze, drift-corrected output resampling by
    the pitch factor with CFastResample, and the output accounts. The two cores differ in
    their vocoder, their hop choice and a few rules of the factor setting (`mobileRules`).

    Lifecycle and threading as CDurmixCoreBase. Internal to dsp/stretch: use
    CDurmixEffV3Core or CDurmixEffV3mobileCore.
*/
template <class Vocoder>
class CDurmixEfficientCoreT : public CDurmixCoreBase
{
public:
    CDurmixEfficientCoreT (int channels, float rate, float minFactor, bool mobile)
        : CDurmixCoreBase (channels, rate, minFactor), resampler (channels, 4096, 1), mobileRules (mobile)
    {
    }

    int init() override
    {
        // The base picks the frame size and, through initInternal, sets up the vocoder; the
        // resampler follows because it needs that frame size.
        if (CDurmixCoreBase::init() != 0)
            return 1;
        if (resampler.init (frameSize) != 0)
            return 1;
        resampler.reset();
        cutoffHz = sampleRate * 0.5f;
        stepsNeeded = 5 * numChannels;
        return 0;
    }

    int initInternal() override
    {
        if (vocoder.init (frameSize, analysisHop, synthesisHop, numChannels, 1.0f) != 0)
            return 1;
        reset();
        return 0;
    }

    void reset() override
    {
        CDurmixCoreBase::reset();
        resampler.reset();
        cutoffHz = sampleRate * 0.5f;
        stepsNeeded = 5 * numChannels;
    }

    int process (float** in, float** out, int step) override { return processStep (in, nullptr, out, step); }

    // Does one step and returns 0 until the cycle ends, then the number of output frames. A full
    // cycle has five steps per channel. A repeat enters each channel at step 3, so stereo runs
    // steps 3, 4, 8 and 9.
    int processStep (float** in, float** sideIn, float** out, int step) override
    {
        const int S = 5 * numChannels;
        stepIndex = step;
        if (step == 0)
        {
            // The position moves by the current hop once per full cycle, not once per channel or
            // step.
            inputPosition += currentAnalysisHop;
            encodeChannels (in, analysisHop);
            if (sideIn != nullptr)
                encodeChannels (sideIn, synthesisHop);
        }
        if (keepReadingInput && repeatIndex != 0 && stepIndex == restartStep)
        {
            // A frozen or repeated cycle restarts: the input keeps flowing without analysis.
            encodeChannels (in, analysisHop);
            inputPosition += currentAnalysisHop;
            // Negative steps hand channel c its new input as -(c + 1), since the step that would
            // normally take it is skipped.
            for (int c = 0; c < numChannels; ++c)
                runVocoder (in, sideIn, out, -(c + 1));
        }
        runVocoder (in, sideIn, out, stepIndex);

        const int s = stepIndex;
        // Frozen cycles hold the index at 1, so they never come back to step 0.
        if (s % S == S - 1)
            repeatIndex = freeze ? 1 : (repeatIndex + 1) % std::max (1, repeatCount);
        if (repeatIndex == 0)
            restartStep = 0;
        else
        {
            // At the end of a channel, jumps over the first three steps of the next. In mono, step
            // 4 becomes 7, and 8 modulo 5 is 3, which equals restartStep and ends the cycle.
            if (s % 5 == 4)
                stepIndex += repeatRestartStep;
            restartStep = repeatRestartStep;
        }
        stepIndex = (stepIndex + 1) % S;
        if (stepIndex != restartStep)
            return 0;

        stepsNeeded = (5 - restartStep) * numChannels;
        // The drift is taken before this hop is booked. The expected count then grows at the
        // nominal pitch factor and the actual one at the corrected factor, which is how the gap
        // shrinks.
        outputResampleFactor = getDriftCorrectedFactor (actualOutput - expectedOutput);
        const int h = currentSynthesisHop;
        expectedOutput += h / static_cast<double> (pitchFactor);
        idealOutput += h / static_cast<double> (pitchFactor);
        actualOutput += h / static_cast<double> (outputResampleFactor);
        isFirst = false;
        decodeChannels (out);
        if (bypassResampling)
            return h;
        // The decoded hop is resampled in place: out is both source and destination.
        return resampleOutput (out, h, out, outputResampleFactor);
    }

    int resampleOutput (float** in, int numFrames, float** out, float factor) override
    {
        return resampler.process (in, numFrames, out, factor);
    }

    int getResampledFrames (int numFrames, float factor) override { return resampler.getOutputCount (numFrames, factor); }

    // Feeds one analysis hop to each channel through the negative steps, with no output buffers,
    // so only the input side and its position advance.
    void preRoll (float** in) override
    {
        encodeChannels (in, analysisHop);
        inputPosition += currentAnalysisHop;
        for (int c = 0; c < numChannels; ++c)
            runVocoder (in, nullptr, nullptr, -(c + 1));
    }

    // Predicts the steps needed for n output frames by running the drift correction forward on
    // local copies. Zero asks only for the cycle at hand, and a negative count needs nothing.
    int getNumStepsNeeded (int n) override
    {
        if (n == 0)
            return stepsNeeded;
        if (n < 0)
            return 0;
        double actual = actualOutput, expected = expectedOutput, t = -n;
        float peak = driftPeak;
        int steps = 0;
        const int count = std::max (1, repeatCount);
        const int h = currentSynthesisHop;
        for (int k = 0; k < 100000; ++k)
        {
            // A cycle whose index wraps to 0 needs all five steps per channel, a repeat only two.
            steps += (repeatIndex + k) % count == 0 ? getFullCycleSteps() : getRepeatCycleSteps();
            const double d = actual - expected;
            float f = pitchFactor;
            if (static_cast<int> (d) == 0)
                peak = 0.0f;
            else if (mobileRules)
            {
                const double M = std::max (frameSize / 2.0, 1.25 * std::fabs (d));
                f = static_cast<float> (pitchFactor * std::clamp ((d + M) / M, 0.5, 2.0));
            }
            else
            {
                peak = std::max (peak, static_cast<float> (1.25 * std::fabs (d)));
                f = driftCorrectedFactorFor (d, peak);
            }
            actual += h / static_cast<double> (f);
            expected += h / static_cast<double> (pitchFactor);
            t += h / static_cast<double> (f);
            // Stops once the output exceeds n by at least one whole frame. With hop 256, pitch 1,
            // no drift and n = 512, two cycles reach exactly 0, so a third is counted.
            if (static_cast<int> (t) > 0)
                break;
        }
        return steps;
    }

    int getStepIndex() override { return stepIndex; }

    // Returns 2 and changes nothing when the combined factor is too small. Otherwise one of
    // stretch and pitch is written back with the value the whole-frame hops really give.
    int setStretchPitchFactor (float* stretch, float* pitch, bool adjustPitch, bool adjustLatency) override
    {
        const float combined = *stretch * *pitch;
        // Written as a negated comparison so that NaN is refused too.
        if (! (combined >= minCombinedFactor))
            return 2;
        if (combined > repeatThreshold)
        {
            const int n = getRepeatCountFor (combined);
            if (n != repeatCount)
                restartCycles();
            repeatCount = n;
        }
        else
        {
            // A freeze holds repeatCount at 2 by itself, so that value does not mean a real change
            // of repeats here.
            if (! freeze && repeatCount != 1)
                restartCycles();
            repeatCount = 1;
        }
        pitchFactor = *pitch;
        invPitchFactor = 1.0f / pitchFactor;
        // The repeats carry part of the factor: stretch 8 at pitch 1 gives 3 repeats and a ratio
        // of about 2.67. chooseHops then replaces the ratio by one its hops can reach.
        hopRatio = *pitch * *stretch / static_cast<float> (repeatCount);
        chooseHops (&hopRatio);
        invHopRatio = 1.0f / hopRatio;
        if (adjustPitch)
        {
            // The rounding of the hops goes into the pitch here and into the stretch in the other
            // branch, so that repeats times ratio still equals stretch times pitch.
            pitchFactor = hopRatio * static_cast<float> (repeatCount) / *stretch;
            invPitchFactor = 1.0f / pitchFactor;
            *pitch = pitchFactor;
        }
        else
            *stretch = static_cast<float> (repeatCount) * hopRatio * invPitchFactor;
        if (isFirst)
        {
            inputPosition = -frameSize / 2;
            firstAnalysisHop = analysisHop;
        }
        vocoder.setParameters (frameSize, analysisHop, synthesisHop, hopRatio);
        // Raising the pitch would push high bins past half the sample rate. Pitch 2 at 48000 Hz
        // limits them to 12000 Hz; the internal flag leaves the caller's own cutoff stored.
        setCutoffFrequency (true, std::min (cutoffHz, sampleRate * 0.5f * invPitchFactor));
        vocoder.setPerBinMode (repeatCount > 6 || (! mobileRules && freeze));
        currentAnalysisHop = analysisHop;
        currentSynthesisHop = synthesisHop;
        updateOutputAccounts (adjustLatency);
        // Comes last, because the hop choice and the accounts above must use the count that
        // belongs to the factor.
        if (freeze)
            repeatCount = 2;
        return 0;
    }

    void setCutoffFrequency (bool internal, float hz) override
    {
        if (! internal)
            cutoffHz = hz;
        vocoder.setNumBins (static_cast<int> (frameSize * std::clamp (hz / sampleRate, 0.0f, 1.0f)));
    }

    // Freezing is refused while repeats are running, since both use repeatCount and repeatIndex.
    // Calling again with the same state only updates whether input keeps flowing.
    int setFreeze (bool on, bool keep) override
    {
        if (on != freeze)
        {
            freeze = on;
            if (on && repeatCount >= 2)
            {
                freeze = keepReadingInput = false;
                return tvnfErrArgument;
            }
            if (on)
            {
                vocoder.setPerBinMode (true);
                repeatCount = 2;
            }
            else
            {
                vocoder.setPerBinMode (false);
                repeatCount = 1;
                // Back to step 0, so that the first cycle after the freeze analyses fresh input.
                repeatIndex = restartStep = stepIndex = 0;
            }
            stepsNeeded = (5 - restartStep) * numChannels;
        }
        keepReadingInput = freeze && keep;
        return 0;
    }

    int setFormantFactor (float) override { return 0; }
    float getFormantFactor() override { return 0.0f; }
    int setEnvelopeOrder (int) override { return 0; }
    int getEnvelopeOrder() override { return 0; }

    void scaleHops (float x) override
    {
        // Both hops are cut to whole frames separately, while hopRatio stays as set and is passed
        // on unchanged.
        synthesisHop = static_cast<int> (static_cast<float> (synthesisHop) * x);
        analysisHop = static_cast<int> (static_cast<float> (analysisHop) * x);
        currentAnalysisHop = analysisHop;
        currentSynthesisHop = synthesisHop;
        vocoder.setParameters (frameSize, analysisHop, synthesisHop, hopRatio);
    }

    int getPrimingFrames() override { return frameSize / 2; }

    int getLatency() override
    {
        // With no drift pending, half a frame is measured after resampling: frame size 2048 at
        // pitch 2 gives 512. While drift is being worked off, the unscaled half frame is reported.
        const int base = expectedOutput == actualOutput ? static_cast<int> (frameSize / 2 * invPitchFactor) : frameSize / 2;
        return base + (bypassResampling ? 0 : CFastResample::delayFrames);
    }

    int getMaxFramesNeeded() override
    {
        // Choose the hops of the smallest factor, measure, and put every hop back.
        const HopState saved = getHopState();
        float r = minCombinedFactor;
        chooseHops (&r);
        const double a = currentAnalysisHop;
        const double s = currentSynthesisHop;
        // Counts the cycles that fill half a frame plus one synthesis hop, adds one, and converts
        // to input. With a = 512, s = 128 and factor 0.25, that is 9 + 1 cycles, or 5120 frames.
        const int result = static_cast<int> (a * ((frameSize / 2 + s) / (a * minCombinedFactor) + 1.0));
        setHopState (saved);
        return result;
    }

    int getRepeatCycleSteps() override { return (5 - repeatRestartStep) * numChannels; }
    int getFullCycleSteps() override { return 5 * numChannels; }

    bool consumesInput (int cyclesAhead) override
    {
        // Only a cycle with repeat index 0 analyses new input, unless reading goes on through the
        // repeats.
        return (repeatIndex + cyclesAhead) % std::max (1, repeatCount) == 0 || keepReadingInput;
    }

    Vocoder& getVocoder() { return vocoder; }

protected:
    // An index counted against the old number of repeats has no meaning under a new one, so the
    // next cycle begins as a first pass.
    void restartCycles()
    {
        repeatIndex = 0;
        stepIndex = 0;
        stepsNeeded = 5 * numChannels;
    }

    // Moves the expected output to suit a new pitch factor. With adjustLatency on a running stream
    // only the expected count moves, and the resulting drift is made up gradually; otherwise the
    // actual count moves with it and no drift remains.
    void updateOutputAccounts (bool adjustLatency)
    {
        if (mobileRules)
        {
            const double D = frameSize / 2.0;
            // Half a frame lasts a different time once resampled: 2048 at pitch 2 gives 512 - 1024
            // = -512, so 512 more output frames are expected.
            const double shift = D / pitchFactor - D;
            if (adjustLatency && ! isFirst)
            {
                expectedOutput = idealOutput - shift;
                const double d = actualOutput - expectedOutput;
                const double M = std::max (D, 1.25 * std::fabs (d));
                outputResampleFactor = static_cast<float> (pitchFactor * std::clamp ((d + M) / M, 0.5, 2.0));
            }
            else
            {
                outputResampleFactor = pitchFactor;
                actualOutput = expectedOutput = idealOutput - shift;
            }
            return;
        }
        // Half a frame, corrected by how far the analysis hop has moved from the one the stream
        // began with.
        const double X = analysisHop - firstAnalysisHop + frameSize / 2;
        const double Y = X - (frameSize / 2) * static_cast<double> (invHopRatio);
        const double shift = X * invPitchFactor - X;
        if (! adjustLatency || isFirst)
        {
            expectedOutput = actualOutput = idealOutput - shift;
            if (isFirst)
            {
                // The offset at the start becomes the reference, so positionCorrection reports
                // only later changes.
                initialOffset = static_cast<int> (Y);
                positionCorrection = 0;
            }
            else
                positionCorrection = static_cast<int> (Y - initialOffset);
            outputResampleFactor = pitchFactor;
        }
        else
        {
            expectedOutput = idealOutput - shift;
            positionCorrection = static_cast<int> (Y - initialOffset);
            outputResampleFactor = getDriftCorrectedFactor (actualOutput - expectedOutput);
        }
    }

    void runVocoder (float** in, float** sideIn, float** out, int step)
    {
        // The mobile vocoder's call takes no side input, so sideIn is dropped for it. The choice
        // is made at compile time, as each branch fits only its own vocoder's signature.
        if constexpr (std::is_same_v<Vocoder, CPhaseVocoderV3>)
            vocoder.process (in, sideIn, out, step);
        else
            vocoder.process (in, out, step);
    }

    Vocoder vocoder;
    CFastResample resampler;
    // First step of a repeated pass within each channel; the cycle lengths and the jump in
    // processStep both derive from it.
    int32_t repeatRestartStep = 3;
    const bool mobileRules;
};
