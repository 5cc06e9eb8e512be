/*
 * Carries each block through a single buffer: the mix-down fills mono, the resampler and then both
 * filters rewrite it in place, and the result is copied to a ring that the caller owns. The
 * filters run after the resampler, so they are created for the working rate, not the input rate.
 * CreateInstance must have succeeded before process, reset or getInputFrames is called, since
 * these use the parts without a null check.
 */
#include "dsp/pitch/CPTPreProcess.h"

#include "dsp/basics/tvnfStatus.h"
#include "dsp/resample/CResampleIf.h"
#include "dsp/resample/tvnfRingBuffer.h"

#include <cmath>
#include <new>

int CPTPreProcess::CreateInstance (CPTPreProcess*& out, int sampleRate, int numChannels)
{
    out = nullptr;
    if (numChannels < 1 || sampleRate < 1)
        return tvnfErrArgument;
    CPTPreProcess* p = nullptr;
    try
    {
        p = new CPTPreProcess (sampleRate, numChannels);
        // The resampler's output for a full block may exceed the block when the input rate is
        // below the working rate; size for that.
        const double ratio = static_cast<double> (workingRate) / sampleRate;
        // The mix-down also writes its input frames here, so the size never drops below
        // maxBlockFrames. At 8000 Hz the ratio is 1.378125, giving 22580 + 64 samples; at 44100 Hz
        // it counts as 1, giving 16384 + 64.
        const int outCapacity = static_cast<int> (std::ceil (maxBlockFrames * (ratio > 1.0 ? ratio : 1.0))) + 64;
        p->mono.resize (outCapacity);
        if (CResampleIf::CreateInstance (p->resampler, 3, maxBlockFrames, 1, 0, true) != tvnfOk
            || Singlix::CEqIf::CreateInstance (p->lowPass, static_cast<float> (workingRate), 1, Singlix::CEqIf::lowPass) != tvnfOk
            || Singlix::CEqIf::CreateInstance (p->highPass, static_cast<float> (workingRate), 1, Singlix::CEqIf::highPass) != tvnfOk)
        {
            delete p;
            return tvnfErrMemory;
        }
        p->lowPass->setParameters (4000.0f, 0.0f, 1.0f);
        p->highPass->setParameters (30.0f, 0.0f, 1.0f);
    }
    catch (const std::bad_alloc&)
    {
        // p is still null if the allocation itself threw, and deleting null does nothing; if the
        // resize threw, the destructor skips the parts that are still null.
        delete p;
        return tvnfErrMemory;
    }
    out = p;
    return tvnfOk;
}

int CPTPreProcess::DestroyInstance (CPTPreProcess*& p)
{
    if (p == nullptr)
        return tvnfErrArgument;
    delete p;
    p = nullptr;
    return tvnfOk;
}

CPTPreProcess::CPTPreProcess (int sampleRate, int numChannels)
    : channels (numChannels), inputRate (sampleRate)
{
}

CPTPreProcess::~CPTPreProcess()
{
    if (resampler != nullptr)
        CResampleIf::DestroyInstance (resampler);
    if (lowPass != nullptr)
        Singlix::CEqIf::DestroyInstance (lowPass);
    if (highPass != nullptr)
        Singlix::CEqIf::DestroyInstance (highPass);
}

int CPTPreProcess::process (const float* in, int numFrames, tvnfRingBuffer& ring)
{
    // An oversized block is refused whole, not trimmed, because mono is only sized for
    // maxBlockFrames; the ring and filter states stay as they were.
    if (numFrames <= 0 || numFrames > maxBlockFrames)
        return 0;
    float* x = mono.data();
    if (channels == 1)
    {
        for (int i = 0; i < numFrames; ++i)
            x[i] = in[i];
    }
    else
    {
        const float scale = 1.0f / static_cast<float> (channels);
        for (int i = 0; i < numFrames; ++i)
        {
            // Averages the channels, so 0.5 and 0.3 give 0.4. The 1e-15 disappears in rounding at
            // normal levels but keeps a silent stereo frame at about 5e-16 instead of exactly
            // zero.
            const float* frame = in + i * channels;
            float sum = frame[0];
            for (int c = 1; c < channels; ++c)
                sum += frame[c] + 1e-15f;
            x[i] = sum * scale;
        }
    }
    const int count = CResampleIf::process (resampler, x, x, 1, numFrames, static_cast<float> (inputRate),
                                            static_cast<float> (workingRate));
    lowPass->process (x, x, count);
    highPass->process (x, x, count);
    for (int i = 0; i < count; ++i)
    {
        // Nothing here compares against readIndex, so the caller has to drain the ring between
        // blocks. The mask wraps the index: with a mask of 16383, 16383 is followed by 0.
        ring.data[ring.writeIndex] = x[i];
        ring.lastTransfer = ring.writeIndex;
        ring.writeIndex = (ring.writeIndex + 1) & ring.mask;
    }
    return count;
}

void CPTPreProcess::reset()
{
    CResampleIf::reset (resampler);
    lowPass->reset();
    highPass->reset();
}

int CPTPreProcess::getInputFrames (int numOut) const
{
    return CResampleIf::getNumInputFramesNeeded (resampler, numOut, static_cast<float> (inputRate),
                                                 static_cast<float> (workingRate));
}
