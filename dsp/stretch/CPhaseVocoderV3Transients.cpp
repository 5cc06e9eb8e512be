// Transient classification of CPhaseVocoderV3: per-region flux and time centroid, the four
// states, the onset offset and the external transient position.

#include "dsp/stretch/CPhaseVocoderV3.h"

#include <algorithm>
#include <cmath>

// Decides from channel 0 alone how the peak regions of a frame are rendered in all channels. Each
// region's change against an older magnitude frame and its time centroid choose a state. Then
// either an external position or a vote by energy share may convert states across the frame.
// States are written at peak bins and read through the region map, so peaks and map must already
// describe this frame, while previousState and previousFactor still describe the last one.
void CPhaseVocoderV3::classifyTransients()
{
    if (mobile)
    {
        classifyTransientsMobile();
        return;
    }
    const int N = fftSize;
    const int B = N / 2;
    const int L = frameLength;
    const int Ha = analysisHop;
    const int M = processedBins;
    const int P = numPeaks;
    const float* m = magnitude[0];
    const int F = analysedFrames;
    const int r = F >= 4 ? F : 3;
    // Looks back about a quarter of the frame overlap: L 2048 and Ha 256 give 8 / 4 + 1 = 3. Until
    // the fourth frame the lag is capped at 2.
    const int lag = std::min (r - 1, (L / std::max (1, Ha)) / 4 + 1);
    const float* q = magnitudeHistory[lag];
    const float* tw = timeWeighted[0];
    const int n = std::max (1, N / 256);
    const float hf = std::min (1.0f, static_cast<float> (Ha) / static_cast<float> (std::max (1, L / 8)));
    const int* peaks = peakList[0];
    const int* map = regionMap[0];
    auto* state = transientState[0];
    const auto* previous = previousState[0];
    float* S = flux[0];
    float* E = regionEnergy[0];
    float* R = timeCentroid[0];

    state[0] = kTransientNone;
    // Squared differences up to 1e-14 count as zero, so tiny fluctuations in near silence add no
    // flux.
    auto fluxTerm = [] (float a, float b) { const float d = (a - b) * (a - b); return d > 1e-14f ? d : 0.0f; };

    double num = 0.0, den = 1e-24, twSum = 0.0, m2 = 1e-24, low = 0.0, high = 1e-24, highT = 0.0;
    for (int k = 1; k < n; ++k)
    {
        num += fluxTerm (m[k], q[k]);
        den += static_cast<double> (q[k]) * q[k];
        twSum += tw[k];
        m2 += static_cast<double> (m[k]) * m[k];
        if (k <= n / 2)
            low += static_cast<double> (m[k]) * m[k];
        else
        {
            high += static_cast<double> (m[k]) * m[k];
            highT -= tw[k];
        }
    }
    const float F0 = static_cast<float> (num / den);
    const float R0 = static_cast<float> (-twSum / m2);
    for (int j = 0; j <= n - 3 && j < P; ++j)
    {
        S[j] = F0;
        R[peaks[j]] = R0;
        E[j] = static_cast<float> (low / (n - 1));
    }

    const int end = std::min (M, B);
    int cursor = std::max (0, n - 2);
    for (int j = std::max (0, n - 2); j < P; ++j)
    {
        const int p = peaks[j];
        if (cursor >= end)
        {
            S[j] = 0.0f;
            R[p] = 0.0f;
            E[j] = 1e-24f;
            continue;
        }
        double rn = 0.0, rq = 1e-24, rt = 0.0, rm = 1e-24;
        // Regions ascend with the bins, so one cursor serves all peaks and stops at the first bin
        // that maps to a higher peak.
        while (cursor < end && map[cursor] <= p)
        {
            rn += fluxTerm (m[cursor], q[cursor]);
            rq += static_cast<double> (q[cursor]) * q[cursor];
            rt -= tw[cursor];
            rm += static_cast<double> (m[cursor]) * m[cursor];
            ++cursor;
        }
        S[j] = static_cast<float> (rn / rq);
        R[p] = static_cast<float> (rt / rm);
        E[j] = static_cast<float> (rm);
        high += rm;
        highT += rt;
    }
    const double G = highT / (1e-24 + high);

    // The centroid limits shrink with small hops: L 2048 and Ha 128 give hf 0.5, hence A -0.1 and
    // Bth 0.05 outside per-bin mode.
    const float A = perBinMode ? -0.5f * hf : -0.2f * hf;
    const float Bth = perBinMode ? 0.5f * hf : 0.1f * hf;
    const float Eth = perBinMode ? -0.5f : (timeFactor >= 1.5f ? -0.25f : -0.225f);

    double holdEnergy = 0.0, onsetEnergy = 0.0, afterEnergy = 0.0;
    bool onsetFound = false;
    for (int j = 0; j < P; ++j)
    {
        const int p = peaks[j];
        // Indexed by bin, so this is the state of whichever region covered p last frame, even if
        // the peak has moved.
        const auto prev = previous[p];
        if (S[j] <= 0.75f)
            state[p] = kTransientNone;
        else if (R[p] <= A || G <= Eth)
        {
            // The first frame has no predecessor whose magnitudes could be held, so it starts as
            // an onset.
            state[p] = F == 1 ? kTransientOnset : kTransientHold;
            holdEnergy += E[j];
        }
        else if (R[p] < Bth || prev == kTransientHold)
        {
            // A region held last frame passes at either flux level, so a hold can end in an onset.
            // Otherwise the flux must exceed 5, and not directly after an onset.
            const bool strong = (S[j] > 5.0f && prev != kTransientOnset) || (S[j] <= 5.0f && prev == kTransientHold);
            if (F > Ha / std::max (1, L / 4) && strong)
            {
                state[p] = kTransientOnset;
                onsetEnergy += E[j];
                onsetFound = true;
            }
            else
                state[p] = kTransientNone;
        }
        else if (timeFactor != previousFactor && prev == kTransientOnset)
        {
            state[p] = kTransientHold;
            holdEnergy += E[j];
        }
        else if (previousFactor < 0.5f)
        {
            // Synthesis renders this state like kTransientNone, but the region no longer qualifies
            // as steady for the side input.
            state[p] = kTransientAfter;
            afterEnergy += E[j];
        }
        else
            state[p] = F == 1 ? kTransientOnset : kTransientNone;
    }

    transientOffset = 0;
    if (onsetFound)
    {
        float* frame = work[1];
        tvnfAbs (frame, L);
        float maxValue = 0.0f;
        int32_t index = 0;
        tvnfFindMax (frame, &maxValue, &index, L);
        const int i = index;
        // Indices near the end wrap to negative offsets: with L 2048 and Ha 256, 2000 gives -48,
        // 100 stays 100 and 700 gives 0.
        transientOffset = i > Ha ? (i > L - Ha ? i - L : 0) : i;
    }

    auto convert = [&] (tvnfTransientState from, tvnfTransientState to)
    {
        for (int j = 0; j < P; ++j)
            if (state[peaks[j]] == from)
                state[peaks[j]] = to;
    };

    const int W = externalReduced;
    const int position = externalPosition;
    if (externalPositionEnabled && W - Ha / 2 <= position && position <= L / 2)
    {
        // Within half a hop of W the onset is due now; a later position, up to L / 2, keeps it
        // held. Either way the energy vote below is skipped.
        if (position <= W + Ha / 2)
        {
            transientOffset = W;
            convert (kTransientHold, kTransientOnset);
        }
        else
        {
            convert (kTransientOnset, kTransientHold);
            if (timeFactor == 1.0f)
                bypass = true;
        }
        return;
    }

    const double T = low + high;
    bool wantBypass = false;
    if (onsetEnergy / T > 0.2)
    {
        convert (kTransientHold, kTransientOnset);
        wantBypass = timeFactor == 1.0f && externalPosition > -L / 2;
    }
    // Uses the energies tallied before any conversion, so shares of 0.3 hold and 0.25 onset, with
    // G below A, end with every onset held and no bypass.
    if (holdEnergy / T > 0.2 && G < A && holdEnergy > onsetEnergy)
    {
        convert (kTransientOnset, kTransientHold);
        return;
    }
    if (afterEnergy / T > 0.4)
        convert (kTransientNone, kTransientAfter);
    if (wantBypass)
        bypass = true;
}
