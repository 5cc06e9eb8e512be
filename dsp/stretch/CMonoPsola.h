#pragma once

#include "dsp/basics/tvnfStretchFollower.h"

#include <cstdint>

class CPitchMarksIf;
class CPSOLAAnalysisIf;

/** What the monophonic engines of both generations share: a mark list, a PSOLA analysis and
    a PSOLA synthesis that applies both factors, driven block by block. `SynthesisIf` is the
    synthesis interface of the engine's generation
    (`PSOLASynthForDurmixPro::CPSOLASynthesisIf` or `PSOLASynthForDurmixProV3::
    CPSOLASynthesisIf`). The engines add their own need estimates, buffer sizes and interface.

    The input need looks two blocks ahead on the marks; while they do not reach that far the
    engine's estimate is asked for, so process does not run out of marks in steady state.
    Grains made at one block's stretch outlast it, and transients are copied unstretched, so
    before each block the synthesis may briefly run at a stretch near the caller's, which
    keeps the input position on the one the caller's factors ask for (tvnfStretchFollower).

    Lifecycle: create (allocates everything), then process / flush / reset without
    allocating, destroy. One thread at a time.
*/
template <typename SynthesisIf>
class CMonoPsola
{
public:
    static int frameSizeFor (float sampleRate);

    CMonoPsola (int maxFramesPerBlock, int numChannels, float sampleRate);
    ~CMonoPsola();
    CMonoPsola (const CMonoPsola&) = delete;
    CMonoPsola& operator= (const CMonoPsola&) = delete;

    /** 0 or 1000001 (also when memory runs out, with everything freed). blockMode and
        tracking go to the analysis; grainResampling to the synthesis; a threshold above 0
        sets the synthesis's transient threshold. The analysis buffer takes analysisBufferSize
        frames, or with toSynthesisReach at least as many as the synthesis can hold past its
        mark. More than 48 channels give 1000001. */
    int create (int blockMode, bool tracking, bool grainResampling, float transientThreshold, int analysisBufferSize,
                bool toSynthesisReach = false);
    void destroy();

    /** requested = numOut and the minimum need max(2·numOut, 1.5·c, 2.5·c). */
    void setRequested (int numOut);
    /** The synthesis's input need for 2 × requested, or when it cannot tell the larger of
        `estimate`, the minimum need and two of the analysis's longest mark distances; never
        more than the analysis and the synthesis can take. */
    int framesNeeded (int estimate);
    /** Whether blocks at stretch s and pitch p can be rendered whatever the material: the
        input that two of the largest blocks read ahead, with a grain's reach at the longest
        mark distance, must fit both what the analysis buffer takes and what the synthesis
        holds past its mark. At small stretches one grain spans many input frames (its
        period over pitch × stretch), so this bounds the stretch from below, more so for
        pitches below 1, whose grains are longer. */
    bool serves (float s, float p) const;
    /** The caller's factors. */
    void setFactors (float stretch, float pitch);
    /** 0; -1 when the marks ran out before the first chunk; the frames made before they ran
        out; 5000003 when the input does not fit the analysis buffer (nothing is taken). */
    int process (float** in, int numInFrames, float** out);
    /** Back to the start; the factors stay as they were set. */
    void reset();
    int getReadyFrames() const;
    double getSynthesisInputPosition() const;

    int requested, minNeed, c, block, numChannels;
    const int maxBlock;
    float sampleRate, stretch = 1.0f, pitch = 1.0f;
    int32_t lastNeed = 0, analysisBufferSize = 0;

private:
    static constexpr int maxChannels = 48;

    /** The synthesis's factor setters, for the stretch follower (nothing is written back). */
    struct SynthesisFactors
    {
        SynthesisIf& synthesis;
        int setStretchRefPitchFactor (float* s, bool, float p) { return apply (*s, p); }
        int setPitchRefStretchFactor (float* p, bool, float s) { return apply (s, *p); }
        int apply (float s, float p)
        {
            synthesis.setStretchFactor (s);
            synthesis.setPitchFactor (p);
            return 0;
        }
    };

    void dropPassedMarks();

    CPitchMarksIf* marks = nullptr;
    CPSOLAAnalysisIf* analysis = nullptr;
    SynthesisIf* synthesis = nullptr;
    int inputRoom = 0;   // input frames the analysis and the synthesis can both hold ahead
    int markReach = 0;   // the analysis's longest mark distance
    bool flushed = false;
    bool started = false; // a block has been delivered since creation or reset
    tvnfStretchFollower follower;
    float* outputPointers[maxChannels] = {};
};
