#pragma once

#include "dsp/basics/Vector.h"
#include "dsp/pitch/PitchTrackResult.h"
#include "dsp/psola/CPSOLAAnalysisIf.h"

class CPitchMarksIf;
class CPitchTrack;
class CSimpleFIRFilter;
class CSimpleIIRFilter;
namespace tvnSPAdapter
{
class CKKF;
}

/** Correlation-driven PSOLA analysis. From the last mark, the next one goes where the waveform
    best repeats the window that starts at the last mark, searched around the expected period.
    With pitch tracking a CPitchTrack steers the window length and search range, and voiced
    marks are nudged towards the local amplitude peak. Each mark also carries the energy and
    an onset (transient) measure of the period that ends at it.
*/
class CPSOLAAnalysis : public CPSOLAAnalysisEnhIf
{
public:
    CPSOLAAnalysis (CPitchMarksIf* marks, int numChannels, bool pitchTracking, float sampleRate);
    ~CPSOLAAnalysis() override;

    /** Sizes and allocates everything (blockMode as for CreateInstance). 0 or 1000001. */
    int init (int blockMode, int bufferSize);

    int reset() override;
    int analyse (float** in, int numFrames) override;
    int addHopMark() override;
    int flush() override;
    int getFreeSpace() const override { return bufferSize - buffered; }
    int getLongestMarkDistance() const override;

    int getBaseLength() const { return baseLength; }
    int getHop() const { return hop; }
    int getMinPeriod() const { return minPeriod; }
    int getWindow() const { return window; }
    int getHalfWindow() const { return halfWindow; }
    int getSearchRange() const { return searchRange; }
    int getBufferSize() const { return bufferSize; }
    int getFlushSize() const { return flushSize; }

protected:
    void appendInput (float** in, int numFrames);
    void dropFrames (int n);
    /** Returns false when analyse must wait for more input. */
    bool updatePitch (bool haveInput);
    void setWindowFromPeriod (int rounded, float period, bool voiced);
    /** Whole-frame offset of the best repeat around the expected offset; the fraction of a
        frame the period has beyond it goes to distanceFraction. */
    int searchOffset();
    /** The whole distance nearest the period within [shortest, longest], from `distance`. */
    int refineDistance (int distance, int shortest, int longest);
    struct PeriodMismatch
    {
        double shorter = 0.0, here = 0.0, longer = 0.0;
        bool periodic = false;
    };
    PeriodMismatch mismatchAround (int distance) const;
    int nudgeToPeak (int offset) const;

    CPitchMarksIf* marks;
    tvnSPAdapter::CKKF* correlator = nullptr;
    tvnSPAdapter::CKKF* correlators[5] = {};
    CSimpleIIRFilter* smoother = nullptr;
    CSimpleFIRFilter* differentiator = nullptr;
    int baseLength = 0;
    int bufferSize = 0;
    int window = 0, halfWindow = 0, quarterWindow = 0, searchRange = 0;
    int defaultWindow = 0, defaultHalfWindow = 0, defaultQuarterWindow = 0, defaultSearchRange = 0;
    int channels;
    int lastMark = 0;
    int candidateMark = 0;
    int buffered = 0;
    int expectedOffset = 0;
    int minPeriod = 0;
    int previousDistance = 0;
    int initialPeriodEstimate = 0;
    int flushSize = 0;
    int pitchFill = 0;
    int pitchPosition = 0;
    int hop = 0;
    int pitchHop = 0;
    int distance = 0;
    double distanceFraction = 0.0; // the period found by the last search beyond its whole frames
    double markFraction = 0.0;   // where the last mark lies against its frame, -0.5 to 0.5
    Vector<float> buffer, scratch;
    float peakDifferentiated = 0.0f, peakSmoothed = 0.0f;
    float previousPeakDifferentiated = 0.0f, previousPeakSmoothed = 0.0f;
    float periodEstimate = -1.0f;
    float sampleRate;
    Vector<float> pitchBuffer;
    bool transientNow = false, transientBefore = false;
    bool pitchTracking;
    CPitchTrack* tracker = nullptr;
    PitchTrackResult trackerResult;
};
