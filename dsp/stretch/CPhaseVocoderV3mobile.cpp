// What the mobile vocoder does differently from CPhaseVocoderV3: its output gain table and its
// flux-only transient classifier.

#include "dsp/stretch/CPhaseVocoderV3mobile.h"

#include <algorithm>
#include <cstring>

// Sums, for each output sample, the window products that overlap it at the current synthesis hop.
// With L = 4096 and Hs = 1024, i = 1024 reaches index 4096 at n = 3, which the modulo wraps to 0.
// A hop of 0 or less leaves one product per sample.
void CPhaseVocoderV3::rebuildGainTable()
{
    const int L = frameLength;
    const int Hs = synthesisHop;
    const float* product = windows[2];
    float* fresh = normaliser[1];
    const int K = Hs > 0 ? static_cast<int> (static_cast<float> (L) / static_cast<float> (Hs) + 0.5f) : 0;
    for (int i = 0; i < L; ++i)
    {
        // The sum of the window products that overlap output sample i.
        double f = 0.0;
        if (K <= 0)
            f = product[i];
        else
            for (int n = 0; n <= K && i <= L - n * Hs; ++n)
                f += product[(i + n * Hs) % L];
        if (i <= L / 2)
            fresh[i] = f > 0.0 ? static_cast<float> (1.0 / f) : 1.0f;
        else
            fresh[i] = f < 1e-6 ? 1.0f : static_cast<float> (product[i] / f);
    }
    float* gains = normaliser[0];
    if (analysedFrames > 0)
        for (int c = 0; c < numChannels; ++c)
        {
            // Overlap still pending was built for the old table. Old gain over new gain makes the
            // new table give it the old level, so this must run before the copy overwrites the old
            // gains.
            tvnfMul (accumulator[c], gains, L);
            tvnfDiv (accumulator[c], fresh, L);
        }
    std::memcpy (gains, fresh, sizeof (float) * static_cast<std::size_t> (L));
}

void CPhaseVocoderV3::classifyTransientsMobile()
{
    const int L = frameLength;
    const int Ha = std::max (1, analysisHop);
    const int P = numPeaks;
    const int F = analysedFrames;
    const int* peaks = peakList[0];
    auto* state = transientState[0];
    // Example: with L = 4096 and Ha = 128 the threshold is 4, so frame counts 2 to 4 skip the flux
    // test and clear every peak's state.
    const bool due = F < 2 || F > (L / 8) / Ha;
    if (! due)
    {
        for (int j = 0; j < P; ++j)
            state[peaks[j]] = kTransientNone;
        return;
    }
    const int lag = (L / Ha) < 8 ? (L / Ha) / 4 : 2;
    const float* m = magnitude[0];
    const float* q = magnitudeHistory[std::clamp (lag, 0, 31)];
    const int* map = regionMap[0];
    const int end = processedBins;
    int cursor = 0;
    for (int j = 0; j < P; ++j)
    {
        const int p = peaks[j];
        double num = 0.0, den = 1e-24;
        // One cursor serves all peaks, so peaks must ascend and each region must be contiguous.
        while (cursor < end && map[cursor] <= p)
        {
            const double d = static_cast<double> (m[cursor]) - q[cursor];
            if (d * d > 1e-14)
                num += d * d;
            den += static_cast<double> (q[cursor]) * q[cursor];
            ++cursor;
        }
        flux[0][j] = static_cast<float> (num / den);
        // A region falling silent reaches at most 1 and is no onset; a uniform one must more than
        // double.
        state[p] = num / den > 1.0 ? kTransientOnset : kTransientNone;
    }
}
