// Factor setters of the multichannel phase vocoder: the hop table, the written-back factors
// and the latency set-up while the first frame is pending.

#include "dsp/stretch1/CDurmixMC.h"
#include "dsp/basics/tvnfFactorRange.h"
#include "dsp/basics/tvnfHopPair.h"

#include "dsp/basics/tvnfStatus.h"

#include <algorithm>
#include <cmath>

// Shared by both setters, which then read pitch and timeFactor back as the values in effect. Both
// range checks come before the first assignment, so a rejected call leaves the engine as it was.
int CDurmixMC::applyFactors (float stretch, float pitchValue, bool pitchIsReference, bool adjustLatency)
{
    if (! tvnfFactorsServed (stretch, pitchValue, tvnfWideMinPitchFactor, tvnfWideMaxPitchFactor))
        return tvnfErrArgument;
    const float c = pitchValue * stretch;
    // The negated range also rejects a NaN product, which a plain out-of-range test would let
    // through.
    if (! (c >= 0.1f && c <= 10.0f))
        return tvnfErrArgument;

    // The hop shrinks as the total factor grows: c = 2.0 picks N / 8 and c = 3.0 picks N / 16.
    // Band mode differs only up to 1.5.
    int hop;
    if (c <= 1.5f)
        hop = bandMode ? N / 8 : N / 4;
    else if (c <= 2.2f)
        hop = N / 8;
    else if (c <= 3.2f)
        hop = N / 16;
    else if (c <= 4.2f)
        hop = N / 32;
    else
        hop = N / 64;
    const tvnfHopPair pair = tvnfChooseHopPair (c, hop, N);
    anaHopSet = pair.analysis;
    synHopSet = pair.synthesis;
    // Taken from the whole-sample hops, not from c. Hops of 512 and 614 give 1.19921875; with
    // stretch fixed at 1.2, the reference pitch then becomes about 0.99935.
    timeFactor = static_cast<float> (synHopSet) / static_cast<float> (anaHopSet);
    invTimeFactor = 1.0 / timeFactor;
    // The rounding to the hop grid goes into the reference factor's partner.
    pitch = pitchIsReference ? timeFactor / stretch : pitchValue;
    invPitch = 1.0f / pitch;

    // The counters may restart only while the first frame is pending; later this would lose the
    // running stream's position. With N = 4096 and pitch 2, the output deficit is 2048 frames with
    // adjustLatency and 1024 without.
    if (first)
    {
        surplus = adjustLatency ? -N / 2 : static_cast<int> (std::floor (-(N / 2.0) / pitch));
        inputPosition = -N / 2;
        latencyOffset = -N / 2;
        positionCorrection = 0;
        synHop = synHopSet;
    }
    kernel->setHops (synHopSet, anaHopSet, timeFactor);
    anaHop = anaHopSet;
    synHop = synHopSet;
    // With N = 4096 and pitch 2, the adjusted target lies 1024 frames after expectedPos.
    targetPos = adjustLatency ? expectedPos - ((N / 2.0) / pitch - N / 2.0) : expectedPos;
    forceResample = true;
    return tvnfOk;
}

int CDurmixMC::setPitchRefStretchFactor (float* pitchFactor, bool adjustLatency, float stretch)
{
    const int status = applyFactors (stretch, *pitchFactor, true, adjustLatency);
    if (status == tvnfOk)
        *pitchFactor = pitch;
    return status;
}

int CDurmixMC::setStretchRefPitchFactor (float* stretch, bool adjustLatency, float pitchValue)
{
    const int status = applyFactors (*stretch, pitchValue, false, adjustLatency);
    if (status == tvnfOk)
        *stretch = timeFactor / pitch;
    return status;
}

int CDurmixMC::getMaxFramesNeeded (float stretch, float pitchValue)
{
    if (! tvnfFactorsServed (stretch, pitchValue, tvnfWideMinPitchFactor, tvnfWideMaxPitchFactor))
        return -1;
    // Saves everything the setters touch, measures at both references and puts it back.
    const float savedPitch = pitch, savedInvPitch = invPitch, savedTime = timeFactor, savedEff = effectivePitch;
    const double savedInvTime = invTimeFactor, savedInputPosition = inputPosition, savedTarget = targetPos;
    const int savedAna = anaHop, savedSyn = synHop, savedAnaSet = anaHopSet, savedSynSet = synHopSet;
    const int savedSurplus = surplus, savedOffset = latencyOffset, savedCorrection = positionCorrection;
    const bool savedForce = forceResample;

    int result = -1;
    float p = pitchValue;
    if (setPitchRefStretchFactor (&p, true, stretch) == tvnfOk)
    {
        // Measured before the second trial, which overwrites the hops and factors this result
        // depends on.
        const int a = getFramesNeededNow();
        float s = stretch;
        if (setStretchRefPitchFactor (&s, true, pitchValue) == tvnfOk)
            result = std::max (a, getFramesNeededNow());
    }

    pitch = savedPitch;
    invPitch = savedInvPitch;
    timeFactor = savedTime;
    effectivePitch = savedEff;
    invTimeFactor = savedInvTime;
    inputPosition = savedInputPosition;
    targetPos = savedTarget;
    anaHop = savedAna;
    synHop = savedSyn;
    anaHopSet = savedAnaSet;
    synHopSet = savedSynSet;
    surplus = savedSurplus;
    latencyOffset = savedOffset;
    positionCorrection = savedCorrection;
    forceResample = savedForce;
    // A trial that passed the checks also moved the kernel to its hops, so the kernel has to be
    // brought back along with the members above.
    kernel->setHops (synHop, anaHop, timeFactor);
    return result;
}
