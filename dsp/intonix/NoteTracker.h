#pragma once

#include "dsp/basics/Vector.h"
#include "dsp/intonix/IntonixSpectralFrame.h"

/** Tracks fundamental candidates from frame to frame as note regions and decides, a fixed
    number of frames later, the correction ratio of every note and which peaks carry it
    (the note's harmonics).

    Per-slot data of a region is indexed by the analysis history slot of the frame it belongs
    to. Lifecycle: configure (allocates) -> track on every new frame, decide on the frame whose
    decision is due -> reset clears every region. One thread at a time; nothing allocates after
    configure.
*/
class NoteTracker
{
public:
    struct Settings
    {
        int historyLength = 1;      // L
        int decisionDelay = 0;      // D, also the release gap after a region ends
        int candidateCapacity = 1;  // K
        int peakCapacity = 1;
        int holdBaseFrames = 0;     // hold base in frames, for the region capacity
    };

    /** What decide needs besides the frame. */
    struct Decision
    {
        const PitchRegion* targets = nullptr;
        int numTargets = 0;
        float amount = 0.0f;
        float smoothing = 0.0f;   // o in [0, 1): weight of the previous ratio
        float highestHarmonicFrequency = 10000.0f;
        int maxHarmonic = 40;
        float harmonicToleranceCents = 25.0f;
    };

    void configure (const Settings& settings);
    void reset();

    void setHoldFrames (int frames) { holdFrames = frames; }
    void setToleranceCents (float cents) { toleranceCents = cents; }
    int getRegionCapacity() const { return regionCapacity; }
    int getNumActiveRegions() const { return numActive; }

    /** Matches the newest frame's selected candidates (peak indices, ascending frequency) and
        its other peaks to the note regions and starts new regions. */
    void track (const SpectralFrame& frame, const int* candidates, int numCandidates);

    /** Ratios of the regions alive at the due frame's slot, written as entries of its peaks. */
    void decide (SpectralFrame& due, const Decision& decision);

    /** Frequency (Hz) and state of a region's slot, for inspection. */
    float getFrequency (int activeIndex, int slot) const { return slotFrequency[at (active[activeIndex], slot)]; }
    int getState (int activeIndex, int slot) const { return slotState[at (active[activeIndex], slot)]; }
    float getRatio (int activeIndex, int slot) const { return slotRatio[at (active[activeIndex], slot)]; }

private:
    int at (int region, int slot) const { return region * history + slot; }
    void writeSlot (int region, int slot, int peak, float frequency, float amplitude, int state);
    void match (const SpectralFrame& frame, const int* peakList, int numPeaks, int numRegions, int prevSlot);
    void assign (SpectralPeak* peaks, int numPeaks, int h, float ratio, const Decision& decision);

    int history = 1, delay = 0, peakCapacity = 1, regionCapacity = 0;
    int holdFrames = 0;
    float toleranceCents = 40.0f;
    static constexpr float maxFrequency = 1000.0f;

    // Regions: pool with in-use flags and an ordered active list.
    Vector<int> inUse, active, age, endAge, missStart;
    Vector<float> predicted, previousFrequency, gain;
    Vector<int> slotPeak, slotState;
    Vector<float> slotFrequency, slotAmplitude, slotRatio;
    int numActive = 0;

    // Matching scratch.
    Vector<int> matchRegions, matchedPeak, triedIndex, peakOwner, otherPeaks, claims, selected;
    Vector<float> triedCost, ownerCost, median, selectedFrequency;
};
