#pragma once

#include <cstdint>

/** Transient state of a peak's region in the second-generation phase vocoders:
    stationary, hold the magnitude from before a coming onset, render the onset, or keep the
    region's own peak after an onset while compressing strongly. */
enum tvnfTransientState : int32_t
{
    kTransientNone = 0,
    kTransientHold = 1,
    kTransientOnset = 2,
    kTransientAfter = 3
};

/** What the peak picker reads: channel 0's instantaneous frequencies (phase advance per
    analysis hop) and magnitudes, and the previous transient state per bin. */
struct tvnfPeakInput
{
    const float* instFrequency = nullptr;
    const float* magnitude = nullptr;
    const tvnfTransientState* previousState = nullptr;
    int fftSize = 0;
    int analysisHop = 0;
    int numBins = 0;          // processed bins M
    bool perBinMode = false;
    bool simpleRules = false; // the mobile vocoder: one candidate rule, no state exceptions
};

/** Finds the spectral peaks (ascending bins, returned count) and maps every bin below M to
    the bin of the peak whose region it belongs to. `regionMap` first receives each bin's
    target bin; `scratch` holds the candidates. All three arrays hold at least N/2 ints.
    Allocation-free; runs on the caller's thread. */
int tvnfPickPeaks (const tvnfPeakInput& in, int* peaks, int* regionMap, int* scratch);
