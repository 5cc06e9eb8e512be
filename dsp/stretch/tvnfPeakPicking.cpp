#include "dsp/stretch/tvnfPeakPicking.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
bool forcesPeak (const tvnfPeakInput& in, int bin)
{
    if (in.simpleRules)
        return false;
    const auto s = in.previousState[bin];
    return s == kTransientOnset || s == kTransientAfter;
}

// A bin belongs to candidate g rather than to its neighbour f when its target lies nearer to
// g; equal distance goes to the neighbour.
bool belongsTo (int target, int g, int f)
{
    return std::abs (g - target) < std::abs (f - target);
}
} // namespace

int tvnfPickPeaks (const tvnfPeakInput& in, int* peaks, int* map, int* cand)
{
    const int N = in.fftSize;
    const int half = N / 2;
    const int M = in.numBins;
    if (M <= 0)
        return 0;

    if (in.perBinMode)
    {
        for (int k = 0; k < M; ++k)
            peaks[k] = map[k] = k;
        return M;
    }

    const int n = std::max (1, N / 256);
    const double scale = static_cast<double> (N) / (2.0 * 3.14159265358979323846 * in.analysisHop);
    for (int k = 0; k < M; ++k)
    {
        int t = static_cast<int> (std::floor (in.instFrequency[k] * scale + 0.5));
        if (t <= 0)
            t = k;
        if (t >= half)
            t = half - 1;
        map[k] = t;
    }

    // Candidates: where the frequency map turns from pointing up to pointing down.
    int numCandidates = 0;
    for (int k = 1; k < std::min (n, M); ++k)
        cand[numCandidates++] = k;
    for (int k = n; k < M; ++k)
    {
        const int d = map[k] - k;
        bool leftPointsUp;
        if (in.simpleRules)
            leftPointsUp = k > 0 && map[k - 1] - (k - 1) > 0;
        else if (k == n)
            leftPointsUp = true;
        else if (k < 2 * n)
            leftPointsUp = map[k - 1] - (k - 1) >= 0;
        else
            leftPointsUp = map[k - 1] - (k - 1) > 0;
        if ((d <= 0 && leftPointsUp) || forcesPeak (in, k))
            cand[numCandidates++] = k;
    }

    int kept = 0;
    if (numCandidates == 0)
    {
        peaks[kept++] = M - 1;
    }
    else
    {
        const float* mag = in.magnitude;
        int i = 0;
        while (i < numCandidates && cand[i] < N / 64)
            peaks[kept++] = cand[i++];
        if (kept <= 1 && numCandidates >= 3)
        {
            if (mag[cand[1]] >= mag[cand[2]] || mag[cand[1]] < mag[cand[0]])
                peaks[kept++] = cand[1];
            i = 2;
        }

        // Low band: keep a candidate that dominates its own region.
        const int bandStart = i;
        int previousRight = 0;
        const int limit = std::min (half - 1, M - 1);
        for (; i < numCandidates && cand[i] < N / 8; ++i)
        {
            const int g = cand[i];
            int left = previousRight;
            if (i == bandStart)
            {
                int b = g;
                if (i > 0)
                    while (b > 0 && belongsTo (map[b], g, cand[i - 1]))
                        --b;
                else
                    b = 0;
                left = b;
            }
            int right = limit;
            if (i + 1 < numCandidates)
            {
                int b = g;
                while (b <= limit && belongsTo (map[b], g, cand[i + 1]))
                    ++b;
                right = std::min (b - 1, limit);
            }
            right = std::max (0, std::min (right, M - 2));
            previousRight = right;
            const int leftNeighbour = std::min (left + 1, M - 1);
            if (mag[g] >= mag[leftNeighbour] && mag[g] >= mag[right])
                peaks[kept++] = g;
        }

        // The rest: local maxima among the candidates.
        for (; i < numCandidates; ++i)
        {
            const int g = cand[i];
            const bool leftOk = i == 0 || mag[cand[i - 1]] <= mag[g];
            const bool rightOk = i + 1 >= numCandidates || mag[cand[i + 1]] <= mag[g];
            if ((leftOk && rightOk) || forcesPeak (in, g))
                peaks[kept++] = g;
        }

        if (kept == 0)
        {
            std::copy (cand, cand + numCandidates, peaks);
            kept = numCandidates;
        }
        // The top processed bin always closes the list. It is appended rather than put in
        // place of the last kept peak: replacing would drop a real sinusoid whenever nothing
        // above it survived the thinning, and its bins would lose their phase locking.
        if (peaks[kept - 1] != M - 1)
        {
            if (kept < half && peaks[kept - 1] < M - 1)
                peaks[kept++] = M - 1;
            else
                peaks[kept - 1] = M - 1;
        }
    }

    // Regions: every bin joins the peak nearest to its target (ties to the lower peak).
    int lastMatch = 0;
    for (int k = 0; k < M; ++k)
    {
        const int t = map[k];
        int j = std::max (0, lastMatch - 3);
        while (j + 1 < kept)
        {
            const int q = peaks[j + 1];
            if (q == 0 || std::abs (q - t) >= std::abs (peaks[j] - t))
                break;
            ++j;
        }
        lastMatch = j;
        map[k] = peaks[j];
    }
    return kept;
}
