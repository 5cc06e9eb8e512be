#pragma once

#include "dsp/resample/CBuffSrc.h"
#include "dsp/stretch/CDurmixCoreBase.h"
#include "dsp/stretch/CDurmixV3DirectIf.h"
#include "dsp/stretch/CTBuffer.h"

/** Drives a second-generation core cycle by cycle: primes it with the first half frame of
    input, counts its latency out of the output, feeds one analysis hop per cycle, runs the
    core's steps, collects the output, flushes at the end and keeps the input and output
    positions. Owns the core (deleted with the driver).

    Lifecycle: construct (takes the core) -> init (initialises the core and sizes every
    buffer for the smallest factor) -> processFirstHop -> processBlock ... -> flushBuffer
    until -1; reset returns to the first-block state. At any time after init,
    processTransition restarts the stream on new input under a short cross-fade from the
    old one (the transition code lives in CDurmixV3DirectTransition.cpp, with
    alignPositions, which steers the stretch towards a pair of positions). No allocation
    after init; one thread at a time.
*/
class CDurmixV3Direct : public CDurmixV3DirectIf
{
public:
    CDurmixV3Direct (CDurmixCoreBase* core, int numChannels);
    ~CDurmixV3Direct() override;

    /** 0, or 1000001 when the core or a buffer cannot be initialised. */
    int init();
    int getFramesNeeded (int cyclesAhead);
    int processBlock (float** in, int numFrames, float** out);
    int setInputWithSide (float** in, float** side, int numFrames);
    /** Queues input without running a cycle: what the block adapter still holds when the
        flush starts. False when it does not fit. */
    bool queueInput (float** in, int numFrames);
    /** Factors the cores can serve (the core still refuses a combined factor below its minimum). */
    static bool factorsServed (float stretch, float pitch);
    int64_t getRawInputPosition();
    void resetState();
    CDurmixCoreBase* getCore() { return core; }
    /** Frames one cycle's output may take (the length of the work rows). */
    int getWorkLength() const { return work.getLength(); }

    int processFirstHop (float** in, int numFrames, float** out) override;
    int getOutputLatency() override { return core->getLatency(); }
    /** Restarts the stream on new input while the old output fades out over fadeLength
        frames: primes the core with the first half frame of `in` (modes 0 and 2 run the
        first cycles with larger hops), drops the new stream's latency and returns the
        frames written to `out` (rows of getWorkLength() frames). The factors in effect are
        kept. 5000003 for a null buffer, a mode outside 0..2, or fewer input frames than
        the priming needs (or more than the input queue holds). */
    int processTransition (float** in, int numFrames, float** out, int mode) override;
    int setInput (float** in, int numFrames) override;
    int runStep() override;
    int collectOutput (float** out) override;
    int getNumSteps() override;
    int getNumOutputFrames() override;
    int getPrimingFrames() override { return primed ? 0 : core->getPrimingFrames(); }
    int getFramesNeededNow() override { return getFramesNeeded (0); }
    int getMaxFramesNeeded() override { return core->getMaxFramesNeeded(); }
    int setStretchRefPitchFactor (float* stretch, bool adjustLatency, float pitch) override;
    int setPitchRefStretchFactor (float* pitch, bool adjustLatency, float stretch) override;
    void reset() override;
    int64_t getInputPosition() override { return core->getCorrectedInputPosition() + positionOffset; }
    int flushBuffer (float** out) override;
    int setStereoInputMode (int mode) override;
    int setCutoffFrequency (float hz) override;
    int setFreeze (bool freeze, bool keepReadingInput) override { return core->setFreeze (freeze, keepReadingInput); }
    /** Sets the stretch (pitch written back) under which the input position of getPositions
        reaches `inputPosition` when its output position reaches `outputPosition`, and marks
        that input position as a transient for the core. 5000002 before the first hop;
        5000003 for a target less than a frame ahead or a null pitch; 2 when the factor
        cannot be used. */
    int alignPositions (int inputPosition, int outputPosition, float* pitch, bool flag) override;
    void getPositions (int* input, int* output) override;
    bool isTransientPositionReached() override { return core->isTransientPositionReached() && ! transition; }

private:
    /** Queues the priming input, after silence when the core's cycle does not divide the
        priming frames, and returns the number of cycles that take it in. */
    int queuePrimingInput (float** in, int numFrames);
    bool readCycleInput();
    void captureFadeTail();
    void restartCoreKeepingFactors();
    float chooseSpeedUp (int mode);
    int getTransitionFramesNeeded();
    void readTransitionInput();
    void queueTransitionOutput (int produced);
    int collectTransitionOutput (float** out);
    double predictOutputShift (double stretch, float pitch);

    int32_t numChannels;
    CDurmixCoreBase* core;
    CBuffSrc inRing, sideRing, outRing;
    CTBuffer<float> work, sideWork, fade;
    int32_t lastOutputFrames = 0;
    int32_t flushRemaining = -1;
    int32_t fadeLength = 0;
    int32_t outputSkip = 0;
    int32_t pendingPositionOffset = 0, positionOffset = 0;
    int32_t startAnalysisHop = 0;
    int32_t outputPosition = 0;
    int32_t pendingAdvance = 0;
    bool transition = false, primed = false, flushStart = true, advancePending = false, sideActive = false;
    float speedUp = 1.0f;
    // Set when a cycle of a transition completed and the next one needs its input.
    bool transitionInputDue = false;
    // Frames the input queue holds (set in init).
    int32_t inputCapacity = 0;
};
