#pragma once

/** The hop-level face of the first-generation Pro engine. One hop is splitInput with exactly
    the input getInputFramesNeeded (or getMaxInputPerHop for the first hop) asked for, then
    getNumStages calls of processStage, then collectOutput. The block adapter of the engine
    is its only user. One thread at a time; nothing here allocates.
*/
class CDurmixProDirectIf
{
public:
    virtual ~CDurmixProDirectIf() = default;

    /** The first hop after reset: restarts the vocoder's output bookkeeping and runs a hop on
        numFrames (= getMaxInputPerHop) frames. Frames written to out, or -1. */
    virtual int processFirstHop (float** in, int numFrames, float** out) = 0;
    /** F / pitch while the expected and target output positions agree, else F. */
    virtual int getOutputLatency() = 0;
    /** A restart with a crossfade. Not supported by this engine: 5000002. */
    virtual int processTransition (float** in, int numFrames, float** out, int crossfadeFrames) = 0;
    /** 5000003 unless numFrames equals the need last computed; in null flushes the splitter. */
    virtual int splitInput (float** in, int numFrames) = 0;
    /** Runs the next of the stages; -1 on failure. */
    virtual int processStage() = 0;
    /** Writes the hop's output frames to out and returns their count. */
    virtual int collectOutput (float** out) = 0;
    virtual int getNumStages() = 0;
    virtual int getNumOutputFrames() = 0;
    /** H/2 + F/timeFactor + F: the input of a first hop. */
    virtual int getMaxInputPerHop() = 0;
    /** The input of the next hop, a multiple of H/2. */
    virtual int getInputFramesNeeded() = 0;
    virtual int getOutputFramesBuffered() = 0;
};
