/*
 * Turns a magnitude spectrum into peaks, marks those that belong to an onset and chooses those
 * that act as fundamentals. PeakPicker works on raw bins, while the classifier and the estimator
 * read the peak list of a SpectralFrame, which has to be filled before they run. OnsetClassifier
 * carries state between frames through binStates and lastChange, whereas the estimator starts
 * afresh on each call. The configure calls size the working arrays that the per-frame methods
 * index.
 */
#include "dsp/intonix/AnalysisStages.h"

#include <algorithm>
#include <cmath>

void PeakPicker::configure (int fftSize)
{
    // Two peaks can't be neighbours, since one needs mag[k] >= mag[k + 1] and the other mag[k + 1]
    // > mag[k]. An fftSize of 4096 has inner bins 1..2047, so at most 1024 peaks against a
    // capacity of 1025.
    const int capacity = fftSize / 4 + 1;
    peakBin.resize (capacity);
    lowerBin.resize (capacity);
    upperBin.resize (capacity);
}

int PeakPicker::pick (const float* mag, int numBins)
{
    const int capacity = peakBin.size();
    int count = 0;
    for (int k = 1; k <= numBins - 2 && count < capacity; ++k)
        if (mag[k] > 0.0f && mag[k] > mag[k - 1] && mag[k] >= mag[k + 1])
            peakBin[count++] = k;
    if (count == 0)
        return 0;
    lowerBin[0] = 0;
    upperBin[count - 1] = numBins - 1;
    for (int i = 0; i + 1 < count; ++i)
    {
        // The boundary is the lowest bin between two peaks, the first one on a tie, and belongs to
        // the left region. Magnitudes 0 5 2 1 4 0 have peaks at 1 and 4 and regions 0..3 and 4..5.
        int lowest = peakBin[i];
        for (int k = peakBin[i] + 1; k <= peakBin[i + 1]; ++k)
            if (mag[k] < mag[lowest])
                lowest = k;
        upperBin[i] = lowest;
        lowerBin[i + 1] = lowest + 1;
    }
    return count;
}

void QuadraticPeakInterpolation::vertex (float x0, float y0, float x1, float y1, float, float y2, float& x, float& y)
{
    const float delta = x1 - x0;
    const float curvature = 0.5f * (y0 + y2 - 2.0f * y1);
    const float slope = 0.5f * (y2 - y0);
    // Same vertex as y1 + (y1 - y0)(a u^2 + (1 + a) u) with r = (y2 - y1)/(y1 - y0),
    // a = (r - 1)/2, written without the division by y1 - y0.
    const float denominator = 2.0f * (2.0f * y1 - y0 - y2);
    // u is the offset from the middle point in steps of delta: y = 1, 3, 2 gives u = 1 / 6 and a
    // height of about 3.04. Points on a straight line have no vertex, so the middle point is
    // returned.
    const float u = denominator != 0.0f ? (y2 - y0) / denominator : 0.0f;
    x = x1 + delta * u;
    y = y1 + slope * u + curvature * u * u;
}

void OnsetClassifier::configure (int numBins, int peakCapacity, int history, int window)
{
    rawFlags.resize (peakCapacity);
    flags.resize (peakCapacity);
    lastChange.resize (numBins);
    historyLength = history;
    windowWidth = window;
}

void OnsetClassifier::classify (SpectralFrame& frame, const SpectralFrame& previous, const float* reassignment)
{
    const int count = std::min (frame.peaks.size(), rawFlags.size());
    const float* mag = frame.magnitude.data();
    for (int i = 0; i < count; ++i)
    {
        const SpectralPeak& p = frame.peaks[i];
        double c = 0.0, e = 0.0;
        for (int j = p.lowerBin; j <= p.upperBin; ++j)
        {
            c += reassignment[j];
            e += static_cast<double> (mag[j]) * mag[j];
        }
        // Energy that lies late in the window marks an onset; a silent region (NaN) does not.
        rawFlags[i] = threshold > static_cast<float> (-c / e) ? 1 : 0;
    }

    const int h = windowWidth / 2;
    if (count < h)
    {
        for (int i = 0; i < count; ++i)
            flags[i] = rawFlags[i];
    }
    else
    {
        int ones = 0;
        for (int j = 0; j < count; ++j)
        {
            // ones counts the raw flags of the last windowWidth peaks, and the verdict goes to the
            // peak h places back, so that it sees both sides. With a width of 30, peak 20 is
            // decided by peaks 6..35 and needs 15 flags.
            ones += rawFlags[j];
            if (j >= windowWidth)
                ones -= rawFlags[j - windowWidth];
            if (j >= h)
                flags[j - h] = ones >= h ? 1 : 0;
        }
        for (int i = std::max (0, count - h); i < count; ++i)
            flags[i] = 0;
    }

    const int slot = frame.analysisSlot;
    for (int i = 0; i < count; ++i)
    {
        SpectralPeak& p = frame.peaks[i];
        // The link to the previous frame is the bin, not the peak index: the peak inherits the
        // state of whatever region covered its bin there.
        const int s = previous.binStates[p.peakBin];
        int next = s;
        if (s == 0 || s == 1)
        {
            if (flags[i] != 0)
                next = 2;
        }
        else if (s == 2)
        {
            if (flags[i] == 0)
                next = 3;
        }
        else if (s == 3)
        {
            int age = slot - lastChange[p.peakBin];
            // Slots wrap at historyLength: a change in slot 14 of 16, seen from slot 2, is -12 +
            // 16 = 4 frames old.
            if (age < 0)
                age += historyLength;
            if (age > hold)
                next = 1;
        }
        p.state = next;
        p.stateChanged = next != s;
        for (int j = p.lowerBin; j <= p.upperBin; ++j)
        {
            if (p.stateChanged)
                lastChange[j] = slot;
            frame.binStates[j] = next;
        }
    }
}

void FundamentalEstimator::configure (float sampleRate, int capacity, float maxF0)
{
    maxFundamental = maxF0;
    peakCapacity = capacity;
    // Estimates the peaks between 20 Hz and maxF0 if capacity peaks spread evenly up to half the
    // sample rate: 1025 peaks at 48000 Hz with a limit of 1000 Hz give 41.9, so 42.
    candidateCapacity = static_cast<int> (std::ceil ((maxF0 - minFundamental) * static_cast<float> (capacity) / (sampleRate / 2.0f)));
    candidateCapacity = std::max (candidateCapacity, 1);
    // Peaks are at least two bins apart, so one or two more rows cover every peak in range.
    const int rows = candidateCapacity + 2;
    score.resize (capacity);
    amplitude.resize (capacity);
    weightTable.resize (harmonicLimit + 1);
    for (int h = 1; h <= harmonicLimit; ++h)
        weightTable[h] = 1.0f / static_cast<float> (2 * h - 1);
    entryPeak.resize (rows * capacity);
    entryWeight.resize (rows * capacity);
    entryCount.resize (rows);
}

int FundamentalEstimator::estimate (const SpectralFrame& frame, int* out)
{
    const auto& peaks = frame.peaks;
    const int count = std::min (peaks.size(), peakCapacity);
    for (int i = 0; i < count; ++i)
        score[i] = 0.0f;
    int first = 0;
    while (first < count && peaks[first].frequency < minFundamental)
        ++first;
    if (first >= count || peaks[first].frequency > highestHarmonic)
        return 0;
    int candidateEnd = first + 1; // exclusive; always holds the first peak
    while (candidateEnd < count && peaks[candidateEnd].frequency <= maxFundamental)
        ++candidateEnd;
    int harmonicEnd = first + 1;
    while (harmonicEnd < count && peaks[harmonicEnd].frequency <= highestHarmonic)
        ++harmonicEnd;
    candidateEnd = std::min (candidateEnd, first + entryCount.size());

    double remaining = 0.0;
    for (int p = first; p < harmonicEnd; ++p)
    {
        amplitude[p] = frame.magnitude[peaks[p].peakBin];
        remaining += amplitude[p];
    }
    const double stop = 0.01 * remaining;

    const float tolerance = std::pow (2.0f, 29.0f / 1200.0f);
    for (int m = first; m < candidateEnd; ++m)
    {
        const int row = m - first;
        int n = 0;
        const float fm = peaks[m].frequency;
        for (int p = m; p < harmonicEnd; ++p)
        {
            const float fp = peaks[p].frequency;
            // A peak counts as a harmonic when exactly one integer lies within 29 cents of fp /
            // fm. 203 Hz over 100 Hz gives floor 2 and ceil 2, so h = 2; 250 Hz gives 2 and 3 and
            // is left out.
            const int h = static_cast<int> (std::floor (fp * tolerance / fm));
            if (h >= 1 && h <= harmonicLimit && static_cast<int> (std::ceil (fp / (fm * tolerance))) == h)
            {
                entryPeak[row * peakCapacity + n] = p;
                entryWeight[row * peakCapacity + n] = weightTable[h];
                ++n;
            }
        }
        entryCount[row] = n;
    }

    for (int pick = 0; pick < maxPicks && remaining > stop; ++pick)
    {
        int best = -1;
        float bestScore = 0.0f;
        for (int m = first; m < candidateEnd; ++m)
        {
            const int row = m - first;
            float s = 0.0f;
            for (int e = 0; e < entryCount[row]; ++e)
                s += entryWeight[row * peakCapacity + e] * amplitude[entryPeak[row * peakCapacity + e]];
            if (s > bestScore)
            {
                bestScore = s;
                best = m;
            }
        }
        if (best < 0)
            break;
        const int row = best - first;
        for (int e = 0; e < entryCount[row]; ++e)
        {
            const int p = entryPeak[row * peakCapacity + e];
            const float w = entryWeight[row * peakCapacity + e];
            // The score has to take its share before the amplitude loses it. A second harmonic of
            // amplitude 6 adds 2 and leaves 4 for later picks; the candidate's own peak has weight
            // 1 and drops to 0.
            score[best] += amplitude[p] * w;
            amplitude[p] *= 1.0f - w;
        }
        remaining = 0.0;
        for (int p = first; p < harmonicEnd; ++p)
            remaining += amplitude[p];
    }

    int n = 0;
    // Each pick scores one peak, so out receives at most maxPicks indices.
    for (int m = first; m < candidateEnd; ++m)
        if (score[m] != 0.0f)
            out[n++] = m;
    return n;
}
