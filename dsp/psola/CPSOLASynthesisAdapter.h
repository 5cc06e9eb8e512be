/*
 * Puts a virtual interface in front of a core held by value. create constructs the object, runs
 * init on it and only then hands it out, so a caller of the factory gets one whose buffers and
 * tables exist. After that the calls go straight through: results come back unchanged, and a
 * getter shows the state the last setter or process call left in the core.
 */
#pragma once

#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"
#include "dsp/psola/CPSOLASynthesisCore.h"

#include <memory>
#include <new>

/** Implements a generation's synthesis interface (Interface is
    PSOLASynthForDurmixPro::CPSOLASynthesisIf or PSOLASynthForDurmixProV3::CPSOLASynthesisIf)
    by handing every operation to one CPSOLASynthesisCore built with that generation's
    settings. It holds no state of its own; lifecycle and threading are the core's.
*/
template <class Interface>
class CPSOLASynthesisAdapter : public Interface
{
public:
    /** Builds a Synthesis (a generation's class) from args and sizes it; for the factories,
        after they checked the arguments. Returns 0 or 1000001. */
    template <class Synthesis, class... Args>
    static int create (Interface*& out, const Args&... args)
    {
        out = nullptr;
        tvnfInit (-1);
        try
        {
            /* Owns the object until init succeeds, so a std::bad_alloc there destroys it; release
               then passes ownership to the caller. */
            std::unique_ptr<Synthesis> s (new Synthesis (args...));
            s->init();
            out = s.release();
        }
        catch (const std::bad_alloc&)
        {
            return tvnfErrMemory;
        }
        return tvnfOk;
    }

    /** Allocates buffers and tables; throws std::bad_alloc. */
    void init() { core.init(); }

    int reset() override { return core.reset(); }
    /* The result is the position chosen, not a status: that of the mark found, or 0 for a negative
       input. */
    int setStartPosition (int inputPosition) override { return core.setStartPosition (inputPosition); }
    int shiftMarkIndex (int delta) override { return core.shiftMarkIndex (delta); }
    /* Returns -1 when the marks or the output buffer run out, and tvnfErrConfig when the input
       does not fit even after old frames are dropped. */
    int process (float** in, int numInFrames, float** out) override { return core.process (in, numInFrames, out); }
    int getInputFramesNeeded() override { return core.getInputFramesNeeded(); }
    /* The size stays in force afterwards, so the next process delivers that many frames. */
    int getInputFramesNeededFor (int blockSize) override { return core.getInputFramesNeededFor (blockSize); }
    int setPitchFactor (float p) override { return core.setPitchFactor (p); }
    int setGrainResamplingDisabled (bool off) override { return core.setGrainResamplingDisabled (off); }
    int setStretchFactor (float s) override { return core.setStretchFactor (s); }
    int setTransientMode (bool on) override { return core.setTransientMode (on); }
    int setTransientLookahead (int frames) override { return core.setTransientLookahead (frames); }
    int setTransientThreshold (float threshold) override { return core.setTransientThreshold (threshold); }
    int getReadyFrames() const override { return core.getReadyFrames(); }
    float getCurrentPitchPeriod() const override { return core.getCurrentPitchPeriod(); }
    float getCurrentEnergy() const override { return core.getCurrentEnergy(); }
    float getCurrentPitchSpread() const override { return core.getCurrentPitchSpread(); }
    int setFreeze (bool freeze) override { return core.setFreeze (freeze); }
    double getInputPosition() const override { return core.getInputPosition(); }
    double getNextOutputInputPosition() const override { return core.getNextOutputInputPosition(); }
    /* Takes the offset that getNextOutputInputPosition reports: handing that value straight back
       leaves the position as it was, apart from rounding. */
    int alignInputPosition (double offset) override { return core.alignInputPosition (offset); }
    int setBlockSize (int size) override { return core.setBlockSize (size); }
    /* Reads 0 after setStartPosition until process lays a grain, whichever mark was chosen. */
    int getCurrentMarkIndex() const override { return core.getCurrentMarkIndex(); }
    int getInputReach() const override { return core.getInputReach(); }
    /* Counts the free frames plus those process can drop to make room. */
    int getInputRoom() const override { return core.getInputRoom(); }

    int getInputCapacity() const { return core.getInputCapacity(); }
    int getGuard() const { return core.getGuard(); }

protected:
    CPSOLASynthesisAdapter (CPitchMarksIf* marks, int blockSize, int numChannels, int maxInputLength,
                            const CPSOLASynthesisSettings& settings)
        : core (marks, blockSize, numChannels, maxInputLength, settings)
    {
    }

private:
    /* The core owns raw arrays and deletes its copy operations, so the adapter cannot be copied
       either. */
    CPSOLASynthesisCore core;
};
