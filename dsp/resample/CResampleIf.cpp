/*
 * Builds and destroys resamplers behind a base-class pointer and passes the remaining calls
 * straight on to the object. Callers create first, then process, reset or query, and destroy last;
 * the forwarding functions dereference the pointer unchecked, so it must not be null.
 */
#include "dsp/resample/CResampleIf.h"

#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"
#include "dsp/resample/CResampleFloat.h"
#include "dsp/resample/CResampleInt.h"

#include <memory>

int CResampleIf::CreateInstance (CResampleBase*& out, int halfLength, int maxInputFrames,
                                 int numChannels, int type, bool)
{
    // Cleared first, so each error return below leaves the caller with null.
    out = nullptr;
    if (halfLength < 1 || halfLength > 120)
        return tvnfErrArgument;
    tvnfInit (-1);
    if (maxInputFrames < 0 || numChannels < 1)
        return tvnfErrArgument;

    std::unique_ptr<CResampleBase> r;
    if (type == 0)
        r.reset (new CResampleFloat (halfLength, maxInputFrames, numChannels));
    else if (type == 1)
        r.reset (new CResampleInt (halfLength, maxInputFrames, numChannels));
    else
        return tvnfErrArgument;

    // A failed init returns while r still owns the object, so the half-built resampler is deleted
    // here.
    if (r->init() != 0)
        return tvnfErrMemory;
    out = r.release();
    return tvnfOk;
}

int CResampleIf::DestroyInstance (CResampleBase*& p)
{
    // Deleting null does nothing, and clearing the caller's pointer makes a second call harmless.
    delete p;
    p = nullptr;
    return tvnfOk;
}

int CResampleIf::process (CResampleBase* r, const float* in, float* out, int numChannels,
                          int numFrames, float inRate, float outRate)
{
    return r->process (in, out, numChannels, numFrames, inRate, outRate);
}

void CResampleIf::reset (CResampleBase* r)
{
    r->reset();
}

int CResampleIf::getNumInputFramesNeeded (CResampleBase* r, int numOutFrames, float inRate,
                                          float outRate)
{
    return r->getNumInputFramesNeeded (numOutFrames, inRate, outRate);
}
