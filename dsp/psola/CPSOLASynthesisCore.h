#pragma once

#include "dsp/basics/Vector.h"

class CPitchMarksIf;

/** What tells the two generations of the PSOLA synthesis apart. Each generation's class
    passes its own settings when it constructs its CPSOLASynthesisCore. */
struct CPSOLASynthesisSettings
{
    int guard;                    // zeroed frames in front of every buffer
    int defaultCapacity;          // buffer frames when the factory is given 0
    int keptBeforeMark;           // input frames kept before the current mark when input is dropped
    int fadeLength;               // entries of the rising fade table
    bool roundFadeLengths;        // rise (p < 1) and fall lengths rounded instead of truncated
    bool positionFromOutput;      // getInputPosition reports the offset alignInputPosition takes
    bool alignRestartsMarkSearch; // aligning backwards searches the marks from the first again
};

/** The PSOLA synthesis shared by both generations: builds the output grain by grain from the
    input and the shared pitch marks (see the generations' CPSOLASynthesisIf for the
    operations). It is not itself an interface implementation; CPSOLASynthesisAdapter puts it
    behind one.

    Lifecycle: construct, then init (allocates buffers and tables, throws std::bad_alloc);
    process never allocates. One thread at a time.
*/
class CPSOLASynthesisCore
{
public:
    CPSOLASynthesisCore (CPitchMarksIf* marks, int blockSize, int numChannels, int maxInputLength,
                         const CPSOLASynthesisSettings& settings);
    ~CPSOLASynthesisCore();
    CPSOLASynthesisCore (const CPSOLASynthesisCore&) = delete;
    CPSOLASynthesisCore& operator= (const CPSOLASynthesisCore&) = delete;

    void init();

    int reset();
    int setStartPosition (int inputPosition);
    int shiftMarkIndex (int delta);
    int process (float** in, int numInFrames, float** out);
    int getInputFramesNeeded();
    int getInputFramesNeededFor (int blockSize);
    int setPitchFactor (float p);
    int setGrainResamplingDisabled (bool off);
    int setStretchFactor (float s);
    int setTransientMode (bool on);
    int setTransientLookahead (int frames);
    int setTransientThreshold (float threshold);
    int getReadyFrames() const { return ready; }
    float getCurrentPitchPeriod() const;
    float getCurrentEnergy() const;
    float getCurrentPitchSpread() const;
    int setFreeze (bool freeze);
    double getInputPosition() const;
    double getNextOutputInputPosition() const { return inputPosition - writePosition / static_cast<double> (stretch); }
    int alignInputPosition (double offset);
    int setBlockSize (int size);
    int getCurrentMarkIndex() const { return previousIndex; }

    int getInputCapacity() const { return inputCapacity; }
    int getInputReach() const { return inputCapacity - generation.keptBeforeMark; }
    int getInputRoom() const;
    int getGuard() const { return guard; }

private:
    static constexpr int sincLength = 768;
    static constexpr int samplesPerZeroCrossing = 256;

    /** Where the grain loop stands; copied to replay the loop without writing. */
    struct Cursor
    {
        double inputPosition;
        double writeFraction;
        int previousIndex, repeatCount, grainLength, previousTransientMark;
        bool lastWasTransient;
    };
    /** One grain chosen by planGrain: `hop` is the output frames to the next grain. */
    struct Plan
    {
        int index = 0, markPosition = 0, period = 0, outHop = 0, hop = 0, crossFade = 0;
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
    // Rounds or truncates a rise or fall length as the generation does.
    int fadeSpan (float frames) const;
    float interpolateInput (int c, double position) const;
    void normalGrain (int mark, int outHop, int grainPeriod, int hop);
    void resampledGrain (int mark, int outHop, int hop);
    void transientRegion (int mark, int crossFade, int length);
    void deliverBlock (float** out);
    /** The input frames no grain can need again: those before the current mark's grain and
        the margin kept before it. */
    int droppableInput() const;
    /** Drops the input no grain can need again when that is at least `atLeast` frames. */
    void dropInput (int atLeast);
    void noteWritten (int end) { outputEnd = end > outputEnd ? end : outputEnd; }

    const CPSOLASynthesisSettings generation;
    CPitchMarksIf* marks;
    int channels;
    int guard;
    int fadeLength;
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
    double writeFraction = 0.0; // output frames the grains so far are behind their exact spacing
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
