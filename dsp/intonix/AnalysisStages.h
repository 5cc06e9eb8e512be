#pragma once

#include "dsp/basics/Vector.h"
#include "dsp/intonix/IntonixSpectralFrame.h"

/** The building blocks of the pitch analysis: peak picking, parabolic interpolation, onset
    classification and the fundamental estimator. Each is configured once (allocating) and
    then runs per frame without allocating. One thread at a time.
*/

/** Finds local maxima of a magnitude spectrum and splits the bins into one region per peak. */
class PeakPicker
{
public:
    void configure (int fftSize);
    /** Returns the number of peaks; their bins are then in peakBin / lowerBin / upperBin. */
    int pick (const float* magnitude, int numBins);

    Vector<int> peakBin, lowerBin, upperBin;
};

/** Vertex of the parabola through three equally spaced points (linear magnitudes). */
class QuadraticPeakInterpolation
{
public:
    virtual ~QuadraticPeakInterpolation() = default;
    static void vertex (float x0, float y0, float x1, float y1, float x2, float y2, float& x, float& y);
};

/** Classifies each peak of a frame as steady (1), onset rising (2) or onset done (3) from the
    energy centroid in time of its bins, a majority vote over neighbouring peaks and the state
    of its bin in the previous frame. */
class OnsetClassifier
{
public:
    void configure (int numBins, int peakCapacity, int historyLength, int window);
    void reset() { lastChange.setZero(); }

    /** threshold in [-1, 0]; hold in frames. */
    void setThreshold (float t) { threshold = t; }
    void setHold (int frames) { hold = frames; }

    void classify (SpectralFrame& frame, const SpectralFrame& previous, const float* reassignment);

    Vector<int> rawFlags, flags, lastChange;

private:
    int historyLength = 1;
    int windowWidth = 30;
    float threshold = -0.3f;
    int hold = 1;
};

/** Greedy harmonic-sum estimator: picks the peaks that explain most of the harmonic energy as
    fundamentals and returns them with their accumulated scores. */
class FundamentalEstimator
{
public:
    static constexpr float minFundamental = 20.0f;
    static constexpr float highestHarmonic = 10000.0f;
    static constexpr int harmonicLimit = 40;
    static constexpr int maxPicks = 30;

    void configure (float sampleRate, int peakCapacity, float maxFundamental);
    int getCandidateCapacity() const { return candidateCapacity; }

    /** Writes the chosen peak indices (ascending frequency) to out and returns their count;
        score[i] is the accumulated score of peak i (0 for peaks not picked). */
    int estimate (const SpectralFrame& frame, int* out);

    Vector<float> score;

private:
    float maxFundamental = 1000.0f;
    int candidateCapacity = 0;
    int peakCapacity = 0;
    Vector<float> amplitude, weightTable, entryWeight;
    Vector<int> entryPeak, entryCount;
};
