#pragma once

#include "dsp/basics/Vector.h"
#include "dsp/psola/CPSOLASynthesisIf.h"

namespace PSOLASynthForDurmixPro
{
/** See CPSOLASynthesisIf. Buffers per channel carry a guard of 8192 zeroed frames in front,
    so grains may read before the first buffered frame; 4096 input frames before the current
    mark are kept when older input is dropped. */
class CPSOLASynthesis : public CPSOLASynthesisIf
{
public:
    CPSOLASynthesis (CPitchMarksIf* marks, int blockSize, int numChannels, int maxInputLength);
    ~CPSOLASynthesis() override;

    /** Allocates buffers and tables; throws std::bad_alloc. */
    void init();

    int reset() override;
    int setStartPosition (int inputPosition) override;
    int shiftMarkIndex (int delta) override;
    int process (float** in, int numInFrames, float** out) override;
    int getInputFramesNeeded() override;
    int getInputFramesNeededFor (int blockSize) override;
    int setPitchFactor (float p) override;
    int setGrainResamplingDisabled (bool off) override;
    int setStretchFactor (float s) override;
    int setTransientMode (bool on) override;
    int setTransientLookahead (int frames) override;
    int setTransientThreshold (float threshold) override;
    int getReadyFrames() const override { return ready; }
    float getCurrentPitchPeriod() const override;
    float getCurrentEnergy() const override;
    float getCurrentPitchSpread() const override;
    int setFreeze (bool freeze) override;
    double getInputPosition() const override;
    int alignInputPosition (double offset) override;
    int setBlockSize (int size) override;
    int getCurrentMarkIndex() const override { return previousIndex; }

    int getInputCapacity() const { return inputCapacity; }
    int getGuard() const { return guard; }

private:
    static constexpr int sincLength = 768;
    static constexpr int samplesPerZeroCrossing = 256;
    static constexpr int fadeLength = 32768;
    static constexpr int guardFrames = 8192;
    static constexpr int keptBeforeMark = 4096;

    /** Where the grain loop stands; copied to replay the loop without writing. */
    struct Cursor
    {
        double inputPosition;
        int previousIndex, repeatCount, grainLength, previousTransientMark;
        bool lastWasTransient;
    };
    /** One grain chosen by planGrain. */
    struct Plan
    {
        int index = 0, markPosition = 0, period = 0, outHop = 0, crossFade = 0;
        bool transient = false;
    };
    Cursor cursor() const;
    void commit (const Cursor& c);
    bool planGrain (Cursor& c, Plan& g) const;

    float* input (int c) { return inputRows[c].data() + guard; }
    float inputAt (int c, int index) const
    {
        return index >= -guard && index < inputCapacity ? inputRows[c][index + guard] : 0.0f;
    }
    float* output (int c) { return outputRows[c].data() + guard; }
    float fade (int j, float step) const { return fadeTable[static_cast<int> (j * step + 0.5f)]; }
    float interpolateInput (int c, double position) const;
    void normalGrain (int mark, int outHop, int grainPeriod);
    void resampledGrain (int mark, int outHop, int grainPeriod);
    void transientRegion (int mark, int crossFade, int length);
    void deliverBlock (float** out);
    void noteWritten (int end) { outputEnd = end > outputEnd ? end : outputEnd; }

    CPitchMarksIf* marks;
    int channels;
    int guard = guardFrames;
    Vector<float>* inputRows = nullptr;
    Vector<float>* outputRows = nullptr;
    float stretch = 1.0f, invStretch = 1.0f;
    float pitch = 1.0f, invPitch = 1.0f;
    float transientThreshold = 0.7f;
    float maxInvPitchOne = 1.0f, minPitchOne = 1.0f, maxInvStretchOne = 1.0f;
    float interpolationGain = 0.99f;
    bool frozen = false;
    Vector<float> sincTable, sincDeltas, fadeTable;
    double inputPosition = 0.0;
    int inputCapacity, outputCapacity;
    int blockSize;
    int fill = 0;
    int writePosition = 0;
    int ready = 0;
    int received = 0;
    int grainLength = 0;
    int period = 0;
    int previousTransientMark = 0, currentMarkPosition = 0;
    int currentIndex = 0, previousIndex = 0, repeatCount = 1;
    int transientLookahead = 1024;
    int filterStep = samplesPerZeroCrossing * 128;
    int outputEnd = 0;
    bool lastWasTransient = false, grainResampling = true, transientMode = false;
};
} // namespace PSOLASynthForDurmixPro
