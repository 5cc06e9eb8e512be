#pragma once

#include "dsp/basics/tvnfStretchFollower.h"
#include "dsp/stretch1/CDurmixMCIf.h"
#include "dsp/stretch1/CDurmixProIf.h"

/** The Classic engine: the multichannel phase vocoder behind the first-generation interface.
    Every operation forwards to the vocoder; formant and envelope settings do nothing. Where
    the factors change faster than the vocoder's hops, the vocoder briefly runs at a stretch
    near the caller's, so that its input position keeps to what the caller's factors ask for
    (tvnfStretchFollower); the pitch stays the caller's.
    Owns the vocoder (given by the factory, always a CDurmixMC). One thread at a time. */
class CdurmixClassic : public CDurmixProIf
{
public:
    CdurmixClassic() = default;
    ~CdurmixClassic() override { delete vocoder; }

    CDurmixMCIf** getVocoderSlot() { return &vocoder; }
    CDurmixMCIf* getVocoder() const { return vocoder; }

    int process (float** in, int n, float** out) override;
    int getFramesNeeded (int numOut) override;
    int getFramesNeededNow() override { return vocoder->getFramesNeededNow(); }
    int getMaxFramesNeeded (float stretch, float pitch) override { return vocoder->getMaxFramesNeeded (stretch, pitch); }
    int setStretchRefPitchFactor (float* stretch, bool adjust, float pitch) override
    {
        return follower.setStretchRefPitchFactor (*vocoder, stretch, adjust, pitch);
    }
    int setPitchRefStretchFactor (float* pitch, bool adjust, float stretch) override
    {
        return follower.setPitchRefStretchFactor (*vocoder, pitch, adjust, stretch);
    }
    int reset() override;
    int flushBuffer (float** out) override { return vocoder->flushBuffer (out); }
    int getLatency() override { return vocoder->getLatency(); }
    int setStereoInputMode (int mode) override { return vocoder->setStereoInputMode (mode); }
    int setFormantFactor (float) override { return 0; }
    int setEnvelopeOrder (int) override { return 0; }
    double getInputPosition() override { return static_cast<double> (vocoder->getInputPosition()); }

private:
    CDurmixMCIf* vocoder = nullptr;
    tvnfStretchFollower follower;
    int blockSize = 0;
    bool started = false; // a block has been delivered since creation or reset
};
