/*
 * Follows spectral peaks from frame to frame as regions and turns each region's history into a
 * pitch ratio for its peak and the harmonics above it. track runs once per new frame and writes
 * one slot per region into a ring indexed by the frame's analysisSlot. decide works on an earlier
 * frame, whose slot must still be in the ring along with the slots after it, since it reads up to
 * delay frames ahead. Both rely on peaks being sorted by rising frequency, and both use claims for
 * different purposes, so its contents do not carry over between them.
 */
#include "dsp/intonix/NoteTracker.h"

#include <algorithm>
#include <cmath>
#include <limits>

void NoteTracker::configure (const Settings& s)
{
    history = std::max (1, s.historyLength);
    delay = s.decisionDelay;
    peakCapacity = std::max (1, s.peakCapacity);
    // Ended regions stay allocated for the decision delay, so the pool is larger than one frame's
    // candidates: a hold base of 23, a delay of 4 and 10 candidates give 270 regions.
    regionCapacity = std::max (1, (s.holdBaseFrames + s.decisionDelay) * s.candidateCapacity);
    const int R = regionCapacity;
    for (auto* v : { &inUse, &active, &age, &endAge, &missStart, &matchRegions, &matchedPeak, &triedIndex, &selected })
        v->resize (R);
    for (auto* v : { &predicted, &previousFrequency, &gain, &triedCost, &selectedFrequency })
        v->resize (R);
    slotPeak.resize (R * history);
    slotState.resize (R * history);
    slotFrequency.resize (R * history);
    slotAmplitude.resize (R * history);
    slotRatio.resize (R * history);
    peakOwner.resize (peakCapacity);
    ownerCost.resize (peakCapacity);
    otherPeaks.resize (peakCapacity);
    claims.resize (peakCapacity);
    median.resize (history);
    reset();
}

void NoteTracker::reset()
{
    // Only the allocation marks need clearing, because track rewrites a region's fields and all
    // its slots when it hands the region out.
    inUse.setZero();
    numActive = 0;
    claims.setZero();
    peakOwner.setZero();
}

void NoteTracker::writeSlot (int region, int slot, int peak, float frequency, float amplitude, int state)
{
    const int i = at (region, slot);
    slotPeak[i] = peak;
    slotFrequency[i] = frequency;
    slotAmplitude[i] = amplitude;
    slotState[i] = state;
}

void NoteTracker::match (const SpectralFrame& frame, const int* peakList, int numPeaks, int numRegions, int prevSlot)
{
    // Converts cents to a relative width: 50 cents give about 0.0293, so a prediction of 440 Hz
    // accepts roughly 427.1 to 452.9 Hz.
    const float b = std::pow (2.0f, toleranceCents / 1200.0f) - 1.0f;
    for (int j = 0; j < numPeaks; ++j)
        peakOwner[j] = -1;
    for (int i = 0; i < numRegions; ++i)
    {
        const int r = matchRegions[i];
        matchedPeak[r] = -1;
        // Costs are never negative, so -1 lets the first proposal consider every peak in the
        // window.
        triedCost[r] = -1.0f;
        triedIndex[r] = -1;
    }

    // Each region proposes its eligible peaks in order of (cost, position); a peak held at a
    // higher cost changes hands and the loser proposes its next peak. Every proposal moves
    // the proposer's (cost, position) pair forward, so the loop ends.
    for (int i = 0; i < numRegions; ++i)
    {
        int r = matchRegions[i];
        while (r >= 0)
        {
            const float a = predicted[r];
            const float a0 = slotAmplitude[at (r, prevSlot)];
            const float lo = std::min ((1.0f - b) * a, maxFrequency);
            const float hi = std::min ((1.0f + b) * a, maxFrequency);
            int best = -1;
            float bestCost = std::numeric_limits<float>::infinity();
            for (int j = 0; j < numPeaks; ++j)
            {
                const SpectralPeak& p = frame.peaks[peakList[j]];
                if (p.frequency < lo)
                    continue;
                // Ending the scan here is valid only because peakList is in ascending frequency
                // order.
                if (p.frequency > hi)
                    break;
                // A prediction of 440 Hz with previous amplitude 0.5 and a peak at 442 Hz with 0.4
                // cost 0.2. After a held frame the previous amplitude is 0, so the peak's full
                // amplitude counts.
                const float cost = std::fabs ((p.frequency - a) * (p.amplitude - a0));
                const bool afterTried = cost > triedCost[r] || (cost == triedCost[r] && j > triedIndex[r]);
                if (afterTried && cost < bestCost)
                {
                    bestCost = cost;
                    best = j;
                }
            }
            if (best < 0)
                break; // unmatched
            triedCost[r] = bestCost;
            triedIndex[r] = best;
            // On equal cost the holder keeps the peak, and the same region goes round again for
            // its next choice.
            const int holder = peakOwner[best];
            if (holder < 0)
            {
                peakOwner[best] = r;
                ownerCost[best] = bestCost;
                matchedPeak[r] = best;
                r = -1;
            }
            else if (ownerCost[best] > bestCost)
            {
                peakOwner[best] = r;
                ownerCost[best] = bestCost;
                matchedPeak[r] = best;
                matchedPeak[holder] = -1;
                // The displaced region continues from its own last tried pair, so it does not
                // propose this peak again.
                r = holder;
            }
        }
    }
}

void NoteTracker::track (const SpectralFrame& frame, const int* candidates, int numCandidates)
{
    const int n = frame.analysisSlot;
    // Adding history before the modulo keeps the index valid at slot 0: with 8 slots, 0 wraps to
    // 7.
    const int prev = (n - 1 + history) % history;

    for (int i = 0; i < numActive; ++i)
        age[active[i]] += 1;
    // Walking backwards lets a removal close the gap without skipping an entry. The shift also
    // preserves list order, which decide uses to order equal frequencies.
    for (int i = numActive - 1; i >= 0; --i)
    {
        const int r = active[i];
        if (endAge[r] < 0)
            continue;
        // An ended region must outlive the delay because decide still reads its earlier slots.
        // With a delay of 3, a region ended at age 10 is kept through age 13 and freed at 14.
        if (age[r] - endAge[r] > delay)
        {
            inUse[r] = 0;
            for (int k = i; k + 1 < numActive; ++k)
                active[k] = active[k + 1];
            --numActive;
        }
        else
        {
            // The slot is overwritten even without a peak; otherwise it would still show data from
            // the previous turn of the ring.
            writeSlot (r, n, -1, 0.0f, 0.0f, 4);
        }
    }

    // Pass 1: candidates against living regions.
    int numRegions = 0;
    for (int i = 0; i < numActive; ++i)
        if (endAge[active[i]] < 0)
            matchRegions[numRegions++] = active[i];
    match (frame, candidates, numCandidates, numRegions, prev);
    for (int j = 0; j < numCandidates; ++j)
        claims[j] = 0; // claims doubles as "candidate taken" here
    for (int i = 0; i < numRegions; ++i)
    {
        const int r = matchRegions[i];
        const int m = matchedPeak[r];
        if (m >= 0)
        {
            const SpectralPeak& p = frame.peaks[candidates[m]];
            writeSlot (r, n, candidates[m], p.frequency, p.amplitude, 1);
            missStart[r] = -1;
            claims[m] = 1;
        }
        else
        {
            // Records the age at the first miss only. With holdFrames 3, misses at ages 5, 6 and 7
            // are held and one at age 8 ends the region; with 0 the first miss ends it.
            if (holdFrames > 0 && missStart[r] < 0)
                missStart[r] = age[r];
            if (missStart[r] >= 0 && age[r] - missStart[r] < holdFrames)
            {
                writeSlot (r, n, -1, 0.0f, 0.0f, 2);
            }
            else
            {
                writeSlot (r, n, -1, 0.0f, 0.0f, 4);
                endAge[r] = age[r];
            }
        }
    }

    // Pass 2: the other peaks against regions in a miss run; the miss run goes on.
    int numOther = 0;
    {
        int c = 0;
        for (int p = 0; p < frame.peaks.size() && numOther < otherPeaks.size(); ++p)
        {
            // The merge walk needs candidates in ascending peak index, so that c never has to move
            // back.
            while (c < numCandidates && candidates[c] < p)
                ++c;
            if (c < numCandidates && candidates[c] == p)
                continue;
            otherPeaks[numOther++] = p;
        }
    }
    numRegions = 0;
    for (int i = 0; i < numActive; ++i)
    {
        const int r = active[i];
        if (endAge[r] < 0 && missStart[r] >= 0)
            matchRegions[numRegions++] = r;
    }
    if (numRegions > 0)
    {
        match (frame, otherPeaks.data(), numOther, numRegions, prev);
        for (int i = 0; i < numRegions; ++i)
        {
            const int r = matchRegions[i];
            if (matchedPeak[r] >= 0)
            {
                const int peak = otherPeaks[matchedPeak[r]];
                // State 3 replaces the held state but missStart stays set, so only a candidate
                // match stops the hold from running out.
                writeSlot (r, n, peak, frame.peaks[peak].frequency, frame.peaks[peak].amplitude, 3);
            }
        }
    }

    for (int i = 0; i < numActive; ++i)
    {
        const int r = active[i];
        const int state = slotState[at (r, n)];
        if (state != 1 && state != 3)
            continue;
        const float f = slotFrequency[at (r, n)];
        const float p = previousFrequency[r];
        // One-tap predictor whose correction is normalised by the previous frequency; the small
        // constant avoids 0/0 while p is still 0. A region born at 440 Hz and then seen at 442
        // keeps gain 1 and predicts 442; at 444 the gain becomes about 1.0045 and the prediction
        // about 446 Hz.
        gain[r] += p / (p * p + 2.2204e-16f) * (f - predicted[r]);
        previousFrequency[r] = f;
        predicted[r] = gain[r] * f;
    }

    // New regions are created after the predictor update, so their first frame does not pass
    // through it.
    for (int j = 0; j < numCandidates; ++j)
    {
        if (claims[j] != 0)
            continue;
        int r = 0;
        while (r < regionCapacity && inUse[r] != 0)
            ++r;
        if (r >= regionCapacity)
            break; // pool exhausted: no further regions this frame
        inUse[r] = 1;
        active[numActive++] = r;
        age[r] = 0;
        endAge[r] = -1;
        missStart[r] = -1;
        const SpectralPeak& p = frame.peaks[candidates[j]];
        predicted[r] = p.frequency;
        previousFrequency[r] = 0.0f;
        gain[r] = 1.0f;
        // A reused region must not expose its predecessor's slots. State 0 makes decide skip
        // frames before the birth, and ratio 0 marks that there is nothing to smooth from yet.
        for (int s = 0; s < history; ++s)
        {
            writeSlot (r, s, -1, 0.0f, 0.0f, 0);
            slotRatio[at (r, s)] = 0.0f;
        }
        writeSlot (r, n, candidates[j], p.frequency, p.amplitude, 1);
    }
}

void NoteTracker::decide (SpectralFrame& due, const Decision& d)
{
    const int t = due.analysisSlot;
    int count = 0;
    for (int i = 0; i < numActive; ++i)
    {
        const int r = active[i];
        const int state = slotState[at (r, t)];
        if (state != 1 && state != 3)
            continue;
        // Insertion by frequency at t keeps equal frequencies in list order.
        const float f = slotFrequency[at (r, t)];
        int k = count++;
        while (k > 0 && selectedFrequency[k - 1] > f)
        {
            selected[k] = selected[k - 1];
            selectedFrequency[k] = selectedFrequency[k - 1];
            --k;
        }
        selected[k] = r;
        selectedFrequency[k] = f;
    }

    for (int i = 0; i < count; ++i)
    {
        const int r = selected[i];
        // With the due frame delay frames behind the newest, age minus delay is the region's age
        // at that frame, so the window does not reach back before its birth. A delay of 4 and an
        // age of 6 give 2 frames before and 4 after.
        const int before = std::min (delay, std::max (0, age[r] - delay));
        int m = 0;
        for (int s = -before; s <= delay; ++s)
        {
            const float f = slotFrequency[at (r, ((t + s) % history + history) % history)];
            // Frequency 0 marks a slot without a peak and is left out of the median.
            if (f != 0.0f && m < median.size())
            {
                int k = m++;
                while (k > 0 && median[k - 1] > f)
                {
                    median[k] = median[k - 1];
                    --k;
                }
                median[k] = f;
            }
        }
        // An even count averages the middle pair: 438, 440, 441 and 445 give 440.5.
        const float centre = m == 0 ? 0.0f : (m % 2 == 1 ? median[m / 2] : 0.5f * (median[m / 2 - 1] + median[m / 2]));
        const float ft = selectedFrequency[i];
        float ratio = 1.0f;
        for (int k = 0; k < d.numTargets; ++k)
        {
            const PitchRegion& target = d.targets[k];
            // Targets must ascend for this exit to hold. A median between two windows matches no
            // target and keeps ratio 1.
            if (centre < target.lower)
                break;
            if (centre < target.upper)
            {
                // The median picks the target, but the ratio is taken from this frame's own
                // frequency. For a 440 Hz target, a peak at 435 Hz and target ratio 1, amount 1
                // gives about 1.0115 and amount 0.5 about 1.0057. A disabled target applies its
                // ratio alone.
                ratio = ((target.frequency / ft - 1.0f) * d.amount * (target.enabled ? 1.0f : 0.0f) + 1.0f) * target.ratio;
                break;
            }
        }
        const float q = slotRatio[at (r, (t - 1 + history) % history)];
        // The first decided ratio is taken as it is; later ones move gradually. Smoothing 0.9 from
        // 1.0 towards 1.01 gives 1.001.
        slotRatio[at (r, t)] = q == 0.0f ? ratio : d.smoothing * q + (1.0f - d.smoothing) * ratio;
    }

    const int numPeaks = std::min (due.peaks.size(), claims.size());
    // From here claims holds the lowest harmonic number that has claimed a peak, with -1 for none.
    for (int p = 0; p < numPeaks; ++p)
        claims[p] = -1;
    // Regions with a ratio of exactly 1 go first, so their entries are placed before those of
    // shifted regions when a peak's limited entries fill up.
    for (int group = 0; group < 2; ++group)
        for (int i = 0; i < count; ++i)
        {
            const int r = selected[i];
            const float x = slotRatio[at (r, t)];
            if ((x == 1.0f) != (group == 0))
                continue;
            const int h = slotPeak[at (r, t)];
            if (h >= 0 && h < numPeaks)
                assign (due.peaks.begin(), numPeaks, h, x, d);
        }

    for (int p = 0; p < numPeaks; ++p)
    {
        SpectralPeak& peak = due.peaks[p];
        if (peak.entryCount < 1)
            continue;
        float sum = 0.0f;
        for (int e = 0; e < peak.entryCount; ++e)
            sum += std::fabs (peak.weights[e]);
        // Weights end up summing to 1, so 0.5 and 0.125 become 0.8 and 0.2. A zero sum is left
        // alone to avoid dividing by it.
        if (sum > 0.0f)
            for (int e = 0; e < peak.entryCount; ++e)
                peak.weights[e] /= sum;
    }
}

void NoteTracker::assign (SpectralPeak* peaks, int numPeaks, int h, float x, const Decision& d)
{
    const float a0 = peaks[h].amplitude;
    const float f0 = peaks[h].frequency;
    peaks[h].append (x, a0);
    const float down = std::pow (2.0f, -d.harmonicToleranceCents / 1200.0f);
    const float up = std::pow (2.0f, d.harmonicToleranceCents / 1200.0f);
    // The cursor starts at the fundamental and only moves forward, so one region adds to a peak at
    // most once as a harmonic, at the lowest harmonic whose window reaches it.
    int s = h;
    for (int n = 2; n <= d.maxHarmonic; ++n)
    {
        const float b = static_cast<float> (n) * f0;
        if (b > d.highestHarmonicFrequency)
            continue;
        while (s < numPeaks && peaks[s].frequency < b * down)
            ++s;
        while (s < numPeaks && peaks[s].frequency < b * up)
        {
            // A peak claimed by a lower harmonic number refuses higher ones, while equal numbers
            // share it. Entries appended earlier by a higher number remain.
            if (claims[s] == -1 || claims[s] >= n)
            {
                claims[s] = n;
                // Influence falls with the square of the harmonic number: a fundamental of
                // amplitude 0.5 weighs 0.125 at its second harmonic.
                peaks[s].append (x, a0 / static_cast<float> (n * n));
            }
            ++s;
        }
    }
}
