#pragma once

#include "dsp/basics/tvnfMemory.h"

namespace Singlix
{
/** Second-order pre-filter interface of the pitch tracker (low-pass type 3, high-pass type 4).

    Lifecycle: made by CEqIf::CreateInstance with a fixed type, sample rate and channel
    count; setParameters marks the coefficients stale and the next process recomputes them.
    Nothing allocates after creation. One thread at a time.
*/
class CEqIf : public CtvnfHeapObject
{
public:
    enum Type
    {
        lowPass = 3,
        highPass = 4
    };

    /** Interleaved channels; out may be in. */
    virtual void process (const float* in, float* out, int numFrames) = 0;
    virtual void processPlanar (float** in, float** out, int numFrames) = 0;
    virtual void setParameters (float frequencyHz, float gainDb, float q) = 0;
    /** gainDb and q may be null. In bypass the low-pass reports fs/2, the high-pass 0 Hz. */
    virtual void getParameters (float* frequencyHz, float* gainDb, float* q) = 0;
    virtual int getType() const = 0;
    virtual void reset() = 0;
    virtual ~CEqIf() = default;

    /** Returns 0, 5000003 for an unknown type or a bad rate/channel count, 1000001 when
        memory runs out; out stays null on failure. */
    static int CreateInstance (CEqIf*& out, float sampleRate, int numChannels, int type);
    static int DestroyInstance (CEqIf*& p);
};
} // namespace Singlix
