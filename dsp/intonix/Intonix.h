#pragma once

#include "dsp/basics/tvnfMemory.h"
#include "dsp/intonix/FramePool.h"
#include "dsp/intonix/IntonixIf.h"
#include "dsp/intonix/PeakResynthesis.h"
#include "dsp/intonix/PitchAnalysis.h"
#include "dsp/resample/CBuffSrc.h"
#include "dsp/stretch/CTBuffer.h"

/** The processor behind IntonixIf: block buffering around a hop-wise core of pitch analysis,
    note tracking and peak resynthesis, with one-time output alignment: a caller that feeds
    blocks of the output size hears the input exactly getLatency frames late; a caller that
    feeds what setBlockSize asks (the latency up front) hears input frame i as output frame i.

    Lifecycle and threads as IntonixIf; created only through IntonixIf::CreateInstance, from
    library memory.
*/
class Intonix final : public IntonixIf, public CtvnfHeapObject
{
public:
    static constexpr int octaveCount = 7;

    Intonix (int fftSize, int blockSize, int numChannels, float sampleRate);
    ~Intonix() override = default;

    /** Allocates and configures everything; throws std::bad_alloc. */
    int initialise();

    int process (float** in, int numFrames, float** out) override;
    int flush (float** out) override;
    int reset() override;
    int setLeadIn (bool on) override;
    int getFramesNeeded() override;
    int setBlockSize (int frames) override;
    int getLatency() override;
    int setPitchClassOffset (int pitchClass, float semitones) override;
    float getPitchClassOffset (int pitchClass) override;
    int setPitchClassEnabled (int pitchClass, bool enabled) override;
    bool getPitchClassEnabled (int pitchClass) override;
    int setReferenceFrequency (float hz) override;
    float getReferenceFrequency() override { return inputReference; }
    int setTargetReferenceFrequency (float hz) override;
    float getTargetReferenceFrequency() override { return targetReference; }
    int setSensitivity (float x) override;
    float getSensitivity() override { return sensitivity; }
    int setTransientMode (bool on) override;
    int setTransientFactor (float x) override;
    float getTransientFactor() override { return transientFactor; }
    int setSmoothing (float ms) override;
    float getSmoothing() override { return smoothing; }
    int setPitchCorrectFactor (float x) override;
    float getPitchCorrectFactor() override { return pitchCorrect; }
    int setMaxFrequency (float hz) override;
    float getMaxFrequency() override { return maxFrequency; }
    int setFormantFactor (float f) override;
    float getFormantFactor() override { return formantFactor; }
    void setFormantCorrection (bool on) override;
    bool getFormantCorrection() override;
    void getPitchClassWeights (float* out) override;

    /** Targets built from the references, offsets and flags (for inspection). */
    const PitchRegion* getTargetGrid() const { return targetGrid[0]; }
    int getNumTargets() const { return numTargets; }
    bool areTargetsDirty() const { return targetsDirty; }
    FramePool& getFramePool() { return pool; }
    const PitchAnalysis& getAnalysis() const { return analysis; }
    int getFftSize() const { return fftSize; }
    int getHopSize() const { return hop; }

private:
    int hopCore (float** in, float** out);
    void buildTargets();
    void restartCounters();
    int onsetHoldFailure();

    bool initialised = false;
    float sampleRate;
    int fftSize, hop, channels;
    int leadIn = 0; // frames of silence heard after a reset before the first input (setLeadIn)
    float vibratoRate = 5.9f, vibratoDepth = 98.0f, captureWidth = 50.0f, regionWindow = 300.0f;
    int onsetWindow = 30;
    float maxFundamental = 1000.0f, holdBase = 23.0f;

    PitchAnalysis analysis;
    PeakResynthesis synthesis;
    FramePool pool;
    int blockSize;
    int produced = 0, inputCount = 0, flushRemaining = 0;
    bool started = false;
    CBuffSrc windowFifo, outputFifo, inputFifo;
    CTBuffer<float> inputHop, outputHop, zeroHop, windowBuffers, synthesisHop;
    float sensitivity = 0.25f, transientFactor = 1.0f, smoothing = 46.0f, pitchCorrect = 0.0f;
    float maxFrequency = 350.0f, formantFactor = 1.0f;
    float inputReference = 440.0f, targetReference = 440.0f;
    bool transientMode = false;
    bool targetsDirty = true;
    CTBuffer<PitchRegion> targetGrid;
    int numTargets = 0;
    CTBuffer<float> offsets;
    CTBuffer<bool> enabled;
};
