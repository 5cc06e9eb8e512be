#pragma once

#include "dsp/stretch/CDurmixEfficientCore.h"

/** The mobile second-generation core (engine mode 2 and every unknown mode): the lighter
    CPhaseVocoderV3mobile with hops of frameSize/4 up to a factor of 1.5, so about half the
    frames of the efficient core at small factors. Lifecycle and threading as
    CDurmixCoreBase.
*/
class CDurmixEffV3mobileCore : public CDurmixEfficientCoreT<CPhaseVocoderV3mobile>
{
public:
    CDurmixEffV3mobileCore (int numChannels, float sampleRate, float minCombinedFactor);

    void resetInternal() override;
    int chooseHops (float* ratio) override;
};
