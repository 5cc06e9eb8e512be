#pragma once

#include "dsp/resample/CResampleBase.h"

/** Factory and forwarding functions of the windowed-sinc resamplers. */
class CResampleIf
{
public:
    /** halfLength 1..120; type 0 float, 1 int16; any other -> 5000003 (out stays null).
        flag has no effect. Throws std::bad_alloc when memory runs out. */
    static int CreateInstance (CResampleBase*& out, int halfLength, int maxInputFrames,
                               int numChannels, int type, bool flag);
    static int DestroyInstance (CResampleBase*& p);

    static int process (CResampleBase* r, const float* in, float* out, int numChannels,
                        int numFrames, float inRate, float outRate);
    static void reset (CResampleBase* r);
    static int getNumInputFramesNeeded (CResampleBase* r, int numOutFrames, float inRate,
                                        float outRate);
};
