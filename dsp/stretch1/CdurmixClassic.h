#pragma once

#include "dsp/stretch1/CDurmixMCIf.h"
#include "dsp/stretch1/CDurmixProIf.h"

/** The Classic engine: the multichannel phase vocoder behind the first-generation interface.
    Every operation forwards to the vocoder; formant and envelope settings do nothing.
    Owns the vocoder (given by the factory). One thread at a time. */
class CdurmixClassic : public CDurmixProIf
{
public:
    CdurmixClassic() = default;
    ~CdurmixClassic() override { delete vocoder; }

    CDurmixMCIf** getVocoderSlot() { return &vocoder; }
    CDurmixMCIf* getVocoder() const { return vocoder; }

    int process (float** in, int n, float** out) override { return vocoder->process (in, n, out); }
    int getFramesNeeded (int numOut) override { return vocoder->getFramesNeeded (numOut); }
    int getFramesNeededNow() override { return vocoder->getFramesNeededNow(); }
    int getMaxFramesNeeded (float stretch, float pitch) override { return vocoder->getMaxFramesNeeded (stretch, pitch); }
    int setStretchRefPitchFactor (float* stretch, bool adjust, float pitch) override
    {
        return vocoder->setStretchRefPitchFactor (stretch, adjust, pitch);
    }
    int setPitchRefStretchFactor (float* pitch, bool adjust, float stretch) override
    {
        return vocoder->setPitchRefStretchFactor (pitch, adjust, stretch);
    }
    int reset() override { return vocoder->reset(); }
    int flushBuffer (float** out) override { return vocoder->flushBuffer (out); }
    int getLatency() override { return vocoder->getLatency(); }
    int setStereoInputMode (int mode) override { return vocoder->setStereoInputMode (mode); }
    int setFormantFactor (float) override { return 0; }
    int setEnvelopeOrder (int) override { return 0; }
    double getInputPosition() override { return static_cast<double> (vocoder->getInputPosition()); }

private:
    CDurmixMCIf* vocoder = nullptr;
};
