#pragma once

#include "dsp/stretch/CDurmixEfficientCore.h"

/** The efficient second-generation core (engine mode 1): CPhaseVocoderV3 with transient
    handling at stretch × pitch, output resampled by the pitch factor. Analysis hops of
    frameSize/8 up to a factor of 2.2, then /16, /32 and /64 (/32 with repeats).

    Also the vocoder core inside the Pro core, which uses the split and side-input
    operations. Lifecycle and threading as CDurmixCoreBase.
*/
class CDurmixEffV3Core : public CDurmixEfficientCoreT<CPhaseVocoderV3>
{
public:
    CDurmixEffV3Core (int numChannels, float sampleRate, float minCombinedFactor);

    void resetInternal() override;
    int chooseHops (float* ratio) override;
    void setTransientPosition (int position, bool enabled) override { vocoder.setTransientPosition (position, enabled); }
    bool isTransientPositionReached() override { return vocoder.isTransientPositionReached(); }

    void setSplitMode (bool split) { vocoder.setSplitMode (split); }
    bool getSplitMode() const { return vocoder.getSplitMode(); }
    void enableSideInput (bool enabled) { vocoder.enableSideInput (enabled); }
    void setSplitFrequency (float hz);
};
