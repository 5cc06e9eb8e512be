#include "dsp/stretch1/CdurmixPro.h"

#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"
#include "dsp/stretch1/CDurmixMC.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
void moveFloats (float* dst, const float* src, int n)
{
    if (n > 0)
        std::memmove (dst, src, sizeof (float) * static_cast<std::size_t> (n));
}
} // namespace

CdurmixPro::CdurmixPro (int maxFramesPerBlock, int channels, int engineMode, float rate)
    : CdurmixProDirect (channels, engineMode, rate), requestedFrames (std::max (0, maxFramesPerBlock))
{
    latency = getOutputLatency();
    outFill = -latency;
}

CdurmixPro::~CdurmixPro()
{
    for (int c = 0; c < maxChannels; ++c)
    {
        if (outQueue[c] != nullptr)
            tvnfFree (outQueue[c] - latencyHeadroom);
        if (inQueue[c] != nullptr)
            tvnfFree (inQueue[c]);
    }
}

int CdurmixPro::init()
{
    // Memory exhaustion is reported like any other failed set-up; the destructor frees
    // whatever was obtained.
    try
    {
        if (CdurmixProDirect::init() != tvnfOk)
            return tvnfErrMemory;
        // Pitch factors down to 1/16 are accepted, so the deficit is at most 16 frames of F.
        latencyHeadroom = 16 * frameSize;
        for (int c = 0; c < numChannels; ++c)
        {
            float* queue = tvnfMallocFloat (latencyHeadroom + bufferLength);
            tvnfSetZero (queue, latencyHeadroom + bufferLength);
            outQueue[c] = queue + latencyHeadroom;
            inQueue[c] = tvnfMallocFloat (bufferLength);
            tvnfSetZero (inQueue[c], bufferLength);
        }
    }
    catch (const std::bad_alloc&)
    {
        return tvnfErrMemory;
    }
    reset();
    return tvnfOk;
}

float** CdurmixPro::inputAt (int frame)
{
    for (int c = 0; c < numChannels; ++c)
        inPointers[c] = inQueue[c] + frame;
    return inPointers;
}

float** CdurmixPro::outputAt (int frame)
{
    outputRoom = bufferLength - frame;
    for (int c = 0; c < numChannels; ++c)
        outPointers[c] = outQueue[c] + frame;
    return outPointers;
}

void CdurmixPro::realignLatency()
{
    if (first)
    {
        latency = std::min (getOutputLatency(), latencyHeadroom);
        outFill = -latency;
    }
}

int CdurmixPro::setStretchRefPitchFactor (float* stretch, bool adjustLatency, float pitch)
{
    CoreFactors core { *this };
    const int status = follower.setStretchRefPitchFactor (core, stretch, adjustLatency, pitch);
    if (status == tvnfOk)
        realignLatency();
    return status;
}

int CdurmixPro::setPitchRefStretchFactor (float* pitch, bool adjustLatency, float stretch)
{
    CoreFactors core { *this };
    const int status = follower.setPitchRefStretchFactor (core, pitch, adjustLatency, stretch);
    if (status == tvnfOk)
        realignLatency();
    return status;
}

int CdurmixPro::reset()
{
    CoreFactors core { *this };
    follower.handBack (core);
    follower.reset();
    inFill = 0;
    inputUsed = 0;
    lastNeed = 0;
    first = true;
    CdurmixProDirect::reset();
    latency = std::min (getOutputLatency(), latencyHeadroom);
    outFill = -latency;
    return tvnfOk;
}

int CdurmixPro::getFramesNeeded (int numOutFrames)
{
    // Half the queue holds one block; a hop's output (bounded by the stretch limit) the rest.
    requestedFrames = std::clamp (numOutFrames, 0, bufferLength / 2);
    if (! first)
    {
        CoreFactors core { *this };
        follower.follow (core, getInputPosition(), halfFrame / 2, mc->getFrameSize(), requestedFrames);
    }
    return getFramesNeededNow();
}

int CdurmixPro::getFramesNeededNow()
{
    const int H = halfFrame;
    float p = pitchFactor;
    if (static_cast<long long> (actualOutPos - targetOutPos) != 0)
    {
        // The hop corrects drift with F and 1.5; the prediction uses H and 1.25 and never
        // predicts a factor below the pitch factor, so it errs towards more input.
        const double d = outputDrift();
        const double L = std::max (static_cast<double> (H), 1.25 * std::fabs (d));
        p = std::max (pitchFactor, static_cast<float> (pitchFactor * (d + L) / L));
    }
    const int a = mc->getAnalysisHop();
    const int step = std::max (a, H / 2);
    const int perHop = leastVocoderFrames();
    long need = -inFill;
    if (first)
        need += getMaxInputPerHop();
    if (outFill < requestedFrames)
    {
        // The next hop's output is known exactly; later hops' is estimated from the ratio.
        const int h = std::max (1, static_cast<int> (std::floor (perHop / p - 1.0f)));
        const int next = leastHopOutput();
        need += step;
        for (long later = 0; outFill + next + later * h < requestedFrames; ++later)
            need += step;
        // Where the analysis hop does not divide H/2, a hop's analyses do not end where its
        // input does, and one of the hops may need the next H/2 already.
        if ((H / 2) % a != 0)
            need += step;
    }
    lastNeed = static_cast<int> (need);
    return std::max (lastNeed, 0);
}

void CdurmixPro::deliver (float** out, int numFrames)
{
    for (int c = 0; c < numChannels; ++c)
    {
        std::memcpy (out[c], outQueue[c], sizeof (float) * static_cast<std::size_t> (numFrames));
        moveFloats (outQueue[c], outQueue[c] + numFrames, outFill - numFrames);
    }
    outFill -= numFrames;
}

int CdurmixPro::process (float** in, int numInFrames, float** out)
{
    const int offered = in != nullptr ? std::max (0, numInFrames) : 0;
    // The block's input may be more than the queue holds (small stretches ask for many input
    // frames per output frame): it is taken in as the hops use it, and what is left waits in
    // the queue. Input beyond both what the block asked for and the queue's room is refused.
    if (offered > std::max (bufferLength - inFill, lastNeed))
        return tvnfErrArgument;
    int taken = 0, consumed = 0;
    auto compact = [this, &consumed]
    {
        // Input that hops already used is gone from the queue, so a later call cannot
        // process it twice.
        for (int c = 0; c < numChannels; ++c)
            moveFloats (inQueue[c], inQueue[c] + consumed, inFill - consumed);
        inFill -= consumed;
        consumed = 0;
    };
    // Takes what fits of the rest of the caller's block into the queue.
    auto takeIn = [&]
    {
        compact();
        const int n = std::min (offered - taken, bufferLength - inFill);
        for (int c = 0; c < numChannels; ++c)
            std::memcpy (inQueue[c] + inFill, in[c] + taken, sizeof (float) * static_cast<std::size_t> (n));
        inFill += n;
        taken += n;
    };
    // Whether the queue holds `frames` frames from `consumed` on.
    auto holds = [&] (int frames)
    {
        if (inFill - consumed < frames)
            takeIn();
        return inFill - consumed >= frames;
    };
    auto hop = [&] (int need)
    {
        const int r = runHop (inputAt (consumed), need, outputAt (outFill));
        if (r > 0)
            outFill += r;
        consumed += need;
        inputUsed += need;
    };

    if (first)
    {
        const int n = getMaxInputPerHop();
        if (! holds (n))
            return -1;
        const int r = processFirstHop (inputAt (consumed), n, outputAt (outFill));
        if (r > 0)
            outFill += r;
        first = false;
        consumed = n;
        inputUsed += n;
    }
    while (outFill < requestedFrames)
    {
        const int need = getInputFramesNeeded();
        if (! holds (need))
        {
            compact();
            return -1;
        }
        hop (need);
    }
    deliver (out, requestedFrames);
    follower.delivered (requestedFrames);
    // A block's input need errs towards more; where the excess would not fit the queue, hops
    // run ahead on it and their output waits for the next blocks.
    while (offered - taken > bufferLength - (inFill - consumed))
    {
        const int need = getInputFramesNeeded();
        if (! holds (need))
            break;
        hop (need);
    }
    takeIn();
    return tvnfOk;
}

int CdurmixPro::flushBuffer (float** out)
{
    if (first)
        return -1;
    // Input still queued from the last blocks goes through ordinary hops first (the last one
    // padded with silence), so the end of the input reaches the output.
    int consumed = 0;
    while (outFill < requestedFrames && consumed < inFill)
    {
        const int need = getInputFramesNeeded();
        if (consumed + need > bufferLength)
            break;
        inputUsed += std::min (need, inFill - consumed);
        if (consumed + need > inFill)
        {
            for (int c = 0; c < numChannels; ++c)
                tvnfSetZero (inQueue[c] + inFill, consumed + need - inFill);
            inFill = consumed + need;
        }
        const int r = runHop (inputAt (consumed), need, outputAt (outFill));
        if (r > 0)
            outFill += r;
        consumed += need;
    }
    for (int c = 0; c < numChannels; ++c)
        moveFloats (inQueue[c], inQueue[c] + consumed, inFill - consumed);
    inFill -= consumed;
    while (outFill < requestedFrames)
    {
        // Done once the frame after the queued output stems from beyond the last input.
        if (CdurmixProDirect::getInputPosition() >= static_cast<double> (inputUsed))
            break;
        const int r = CdurmixProDirect::flushBuffer (outputAt (outFill));
        if (r == -1)
            break;
        outFill += std::max (r, 0);
    }
    if (outFill >= requestedFrames)
    {
        deliver (out, requestedFrames);
        return requestedFrames;
    }
    if (outFill <= 0)
        return -1;
    const int n = outFill;
    deliver (out, n);
    return n;
}

double CdurmixPro::getInputPosition()
{
    return CdurmixProDirect::getInputPosition() - outFill * pitchFactor / timeFactor;
}
