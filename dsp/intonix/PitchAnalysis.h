#pragma once

#include "dsp/basics/ComplexVector.h"
#include "dsp/basics/CtvnfFFT_If.h"
#include "dsp/basics/Vector.h"
#include "dsp/intonix/AnalysisStages.h"
#include "dsp/intonix/NoteTracker.h"
#include "dsp/intonix/IntonixSpectralEnvelope.h"
#include "dsp/intonix/IntonixSpectralFrame.h"

/** The analysis stage of the pitch-correction processor: per hop it turns one window per
    channel into a frame of spectra and peaks (with onset states and fundamental candidates),
    tracks the notes and hands back the frame analysed a fixed number of hops earlier, whose
    correction ratios have become final.

    Lifecycle: configure (allocates everything) -> setters any time -> analyseFrame once per
    hop (no allocation) -> reset clears the history and the tracking. One thread at a time.
*/
class PitchAnalysis
{
public:
    static constexpr int maxTargets = 84;

    struct Config
    {
        float sampleRate = 44100.0f;
        int fftSize = 4096;
        int hop = 512;
        int channels = 1;
        float maxFundamental = 1000.0f;
        int onsetWindow = 30;
        float regionWindowMs = 300.0f;
        float vibratoRate = 5.9f;
        float vibratoDepth = 98.0f;
        float captureWidth = 50.0f;
        float holdBaseMs = 23.0f;
    };

    PitchAnalysis() = default;
    ~PitchAnalysis();
    PitchAnalysis (const PitchAnalysis&) = delete;
    PitchAnalysis& operator= (const PitchAnalysis&) = delete;

    void configure (const Config& config);
    void reset();

    /** Stores the frame as the newest and returns the frame whose decision is due (or null
        while the history fills). */
    SpectralFrame* analyseFrame (SpectralFrame& frame, float* const* windows);

    int getDecisionDelay() const { return decisionDelay; }
    int getHistoryLength() const { return historyLength; }
    int getLatency() const { return decisionDelay * config.hop + config.fftSize / 2; }
    int getPeakCapacity() const { return config.fftSize / 4; }
    int getNumCandidates() const { return numSelected; }
    const int* getCandidates() const { return selected.data(); }
    const NoteTracker& getTracker() const { return tracker; }
    int msToFrames (float ms) const;

    /** Builds the target grid: for each pitch class and octave (C1 upwards at the input
        reference) a ±50-cent window below 3000 Hz whose ratio carries the class offset and
        target/input reference. Writes the envelope pitch factor (mean offset) and returns the
        number of records (at most maxTargets). */
    static int buildTargetGrid (PitchRegion* out, float inputReference, float targetReference, int octaves,
                                const float* offsets, const bool* enabled, float& envelopePitchFactor);

    /** Validates (each capture window at least ±50 cents) and keeps a sorted copy; returns
        false and keeps the previous list when a record fails. */
    bool setTargets (const PitchRegion* targets, int count);
    int getNumTargets() const { return numTargets; }
    const PitchRegion* getTargets() const { return targets; }

    void setCandidateThresholdDb (float db) { candidateThresholdDb = db; }
    void setTrackerToleranceCents (float cents) { tracker.setToleranceCents (cents); }
    void setTrackerHoldMs (float ms);
    void setHighestHarmonicFrequency (float hz) { highestHarmonicFrequency = hz; }
    void setOnsetHoldMs (float ms);
    void setOnsetThreshold (float t) { onsets.setThreshold (t); }
    void setOnsetGain (float g) { onsetGain = g; }
    float getOnsetGain() const { return onsetGain; }
    void setRatioSmoothingMs (float ms) { ratioSmoothingMs = ms; }
    void setPitchCorrectAmount (float a) { amount = a; }
    void setMaxHarmonic (int n) { maxHarmonic = n; }
    void setHarmonicToleranceCents (float c) { harmonicToleranceCents = c; }
    void setMinCandidateFrequency (float hz) { minCandidateFrequency = hz; }
    void setVibrato (float rate, float depth) { vibratoRate = rate; vibratoDepth = depth; }
    void setEnvelopeMaxFrequency (float hz);
    void setFormantFactor (float f) { formantFactor = f; }
    void setEnvelopePitchFactor (float f) { envelopePitchFactor = f; }
    void setFormantCorrection (bool on) { formantCorrection = on; }
    bool getFormantCorrection() const { return formantCorrection; }

    void pitchClassWeights (float* out, float referenceHz) const;

private:
    void computeReassignment (const float* window0, const ComplexVector& spectrum0);
    void selectCandidates (const SpectralFrame& frame);
    void assignTargetRatios (SpectralFrame& frame);
    void estimateEnvelope (SpectralFrame& frame);

    Config config;
    bool configured = false;
    bool formantCorrection = false;
    int decisionDelay = 0, historyLength = 1, bins = 0;

    float minCandidateFrequency = 20.0f;
    float ratioSmoothingMs = 46.0f;
    float candidateThresholdDb = -10.0f;
    int maxHarmonic = 40;
    float highestHarmonicFrequency = 10000.0f;
    float harmonicToleranceCents = 25.0f;
    float vibratoRate = 5.9f, vibratoDepth = 98.0f;
    float amount = 0.0f;
    float onsetGain = 1.0f;
    float envelopeMaxFrequency = 350.0f;
    float formantFactor = 1.0f;
    float envelopePitchFactor = 1.0f;

    PeakPicker picker;
    OnsetClassifier onsets;
    FundamentalEstimator fundamentals;
    NoteTracker tracker;
    CtvnfFFT_If* fft = nullptr;
    SpectralEnvelopeEstimation envelopeEstimation;

    SpectralFrame** history = nullptr;
    int newest = -1;
    PitchRegion targets[maxTargets] {};
    int numTargets = 0;

    Vector<int> selected;
    int numSelected = 0;
    ComplexVector centring, ramp;
    Vector<float> reassignment, binCentre, rampWindow, fftBuffer, scratch;
};
