/*
 * Gives the block driver the public engine interface: stream calls go to the driver, which queues
 * and counts frames, while formant and envelope settings go straight to the core it holds.
 */
#pragma once

#include "dsp/stretch/CDurmixProV3If.h"
#include "dsp/stretch/CDurmixV3.h"

/** A second-generation engine over a core: a thin forwarder to its CDurmixV3 block driver,
    which owns the core. Created by CDurmixProV3If::CreateInstance; lifecycle and threading
    as CDurmixProV3If.
*/
class CDurmixProV3 : public CDurmixProV3If
{
public:
    CDurmixProV3 (CDurmixCoreBase* core, int maxFramesPerBlock, int numChannels);
    ~CDurmixProV3() override;

    int process (float** in, int numInFrames, float** out) override { return driver->process (in, numInFrames, out); }
    int getFramesNeeded (int numOutFrames) override { return driver->getFramesNeeded (numOutFrames); }
    int getFramesNeededNow() override { return driver->getFramesNeededNow(); }
    /* Both arguments are ignored: the driver works out its bound at the core's minimum combined
       factor, so the result does not follow the factors in effect. */
    int getMaxFramesNeeded (float, float) override { return driver->getMaxFramesNeeded(); }
    int setStretchRefPitchFactor (float* stretch, bool adjustLatency, float pitch) override
    {
        return driver->setStretchRefPitchFactor (stretch, adjustLatency, pitch);
    }
    int setPitchRefStretchFactor (float* pitch, bool adjustLatency, float stretch) override
    {
        return driver->setPitchRefStretchFactor (pitch, adjustLatency, stretch);
    }
    int setFormantFactor (float factor) override { return getCore()->setFormantFactor (factor); }
    int setEnvelopeOrder (int order) override { return getCore()->setEnvelopeOrder (order); }
    int reset() override
    {
        /* The driver's reset has no status to pass on, so 0 is returned unconditionally. */
        driver->reset();
        return 0;
    }
    int flushBuffer (float** out) override { return driver->flushBuffer (out); }
    /* Counts the output frames waiting in the driver's queue, so it can change from block to
       block; it is not the core's own latency. */
    int getLatency() override { return driver->getLatency(); }
    int setStereoInputMode (int mode) override { return driver->setStereoInputMode (mode); }
    int64_t getInputPosition() override { return driver->getInputPosition(); }
    int setFreeze (bool freeze, bool keepReadingInput) override { return driver->setFreeze (freeze, keepReadingInput); }
    int releaseCore() override
    {
        /* Runs the core's release only; the core object is deleted later, by the destructor of
           CDurmixV3Direct. */
        driver->releaseCore();
        return 0;
    }
    int attachCore() override { return driver->attachCore(); }

    virtual CDurmixCoreBase* getCore() { return driver->getCore(); }

private:
    CDurmixV3* driver;
};
