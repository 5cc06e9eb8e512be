/*
 * Stretches time and shifts pitch frame by frame: input is queued per internal channel, passed
 * through the phase vocoder kernel at the current hop pair, then resampled by the pitch into an
 * output queue. A caller announces a block size with getFramesNeeded, feeds process, and gets
 * either the whole block or -1 while the queue is short. inFill and surplus count the frames
 * waiting in the two queues, and runFrame is what moves audio from one to the other. init has to
 * succeed before anything else, since it creates the kernel, the resampler and the queues.
 */
#include "dsp/stretch1/CDurmixMC.h"

#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// From 32 kHz up to 256 kHz a frame lasts roughly 64 to 128 ms; 44100 Hz gives 4096 samples, about
// 93 ms.
int frameSizeForRate (float sampleRate)
{
    if (sampleRate < 32000.0f)
        return 2048;
    if (sampleRate < 64000.0f)
        return 4096;
    if (sampleRate < 128000.0f)
        return 8192;
    if (sampleRate < 256000.0f)
        return 16384;
    return 32768;
}

// The queues shift their contents within one buffer, so source and destination may overlap and
// memcpy would not do. A negative n must not reach the size cast, where it would become huge.
void copyFloats (float* dst, const float* src, int n)
{
    if (n > 0)
        std::memmove (dst, src, sizeof (float) * static_cast<std::size_t> (n));
}
} // namespace

// Construction comes first and the fallible set-up follows in init. Whatever makes init fail, the
// engine is deleted, *out becomes null and the caller sees tvnfErrMemory; a bad channel count
// returns earlier and leaves *out untouched.
int CDurmixMCIf::CreateInstance (CDurmixMCIf** out, int maxFramesPerBlock, int numChannels, int mode, float sampleRate)
{
    if (numChannels > CDurmixMC::maxCallerChannels || numChannels < 1)
        return tvnfErrArgument;
    tvnfInit (-1);
    auto* engine = new CDurmixMC (maxFramesPerBlock, numChannels, mode, sampleRate);
    *out = engine;
    int status = tvnfErrMemory;
    try
    {
        status = engine->init();
    }
    catch (const std::bad_alloc&)
    {
        status = tvnfErrMemory;
    }
    if (status != tvnfOk)
    {
        delete engine;
        *out = nullptr;
        return tvnfErrMemory;
    }
    return tvnfOk;
}

CDurmixMC::CDurmixMC (int maxFramesPerBlock, int channels, int mode, float rate)
    : sampleRate (rate)
{
    tvnfInit (-1);
    N = frameSizeForRate (rate);
    bandMode = mode == 2;
    callerChannels = channels;
    // From three caller channels on, an extra internal channel 0 carries their mean, so six
    // channels run as seven.
    numChannels = channels >= 3 ? channels + 1 : channels;
    sumWeight = numChannels == 1 ? 1.0f : 1.0f / static_cast<float> (numChannels - 1);
    inCapacity = outCapacity = outHeadroom = 16 * N;
    requested = maxFramesPerBlock;
    splitBins = N / 2;
    anaHop = anaHopSet = bandMode ? N / 8 : N / 4;
    synHop = synHopSet = anaHop & ~1;
    timeFactor = static_cast<float> (synHop) / static_cast<float> (anaHop);
    surplus = static_cast<int> ((1.0 - (N / 2.0) / anaHop) * synHop - N / 2.0);
    inputPosition = surplus;
    driftSpan = static_cast<float> (N / 2);
}

// init can stop part-way, hence the null tests. outBuf points outHeadroom frames into its
// allocation, so that offset has to come off before freeing.
CDurmixMC::~CDurmixMC()
{
    for (int c = 0; c < maxInternalChannels; ++c)
    {
        if (inBuf[c] != nullptr)
            tvnfFree (inBuf[c]);
        if (outBuf[c] != nullptr)
            tvnfFree (outBuf[c] - outHeadroom);
    }
    delete kernel;
    delete resampler;
}

int CDurmixMC::init()
{
    kernel = new CPhaseVocoderMC();
    if (kernel->init (N, synHop, anaHop, numChannels) != tvnfOk)
        return tvnfErrMemory;
    const int worst = getMaxFramesNeeded (0.1f, 1.0f);
    if (worst < 0)
        return tvnfErrMemory;
    // The input queue is sized by the need at stretch 0.1, but never below 16 frame lengths.
    inCapacity = std::max (16 * N, worst);
    // Beyond the capacity: room for the silence that may go before the first input.
    const int inRoom = inCapacity + N / 4;
    for (int c = 0; c < numChannels; ++c)
    {
        inBuf[c] = tvnfMallocFloat (inRoom);
        tvnfSetZero (inBuf[c], inRoom);
        outBuf[c] = tvnfMallocFloat (outHeadroom + outCapacity) + outHeadroom;
        tvnfSetZero (outBuf[c] - outHeadroom, outHeadroom + outCapacity);
    }
    resampler = new CFastResample (numChannels, 16384, 1);
    if (resampler->init() != tvnfOk)
        return tvnfErrMemory;
    float stretch = 1.0f;
    setStretchRefPitchFactor (&stretch, false, 1.0f);
    reset();
    return tvnfOk;
}

// The stored count is also the exact block length process delivers afterwards. With N = 4096 the
// queue holds 65536 frames, so a request is capped at 32768.
int CDurmixMC::getFramesNeeded (int numOutFrames)
{
    // The output queue holds outCapacity frames past its origin; one block may use half.
    requested = std::clamp (numOutFrames, 0, outCapacity / 2);
    return getFramesNeededNow();
}

// Estimates output per frame, then converts the shortfall into whole analysis hops. With both hops
// at 1024, pitch 1, empty queues and 512 frames requested, one frame is needed: 1024 plus the
// first frame's 2048 gives 3072.
int CDurmixMC::getFramesNeededNow()
{
    float p = pitch;
    if (std::floor (actualPos - targetPos) != 0.0)
    {
        const double d = actualPos + producedMinusExpected - targetPos;
        const double L = std::max (N / 2.0, 1.25 * std::fabs (d));
        driftSpan = static_cast<float> (L);
        // The higher of the two pitches yields fewer output frames per hop, so the estimate leans
        // towards asking for more input.
        p = std::max (pitch, static_cast<float> (pitch * (d + L) / L));
    }
    effectivePitch = p;
    outPerFrame = static_cast<int> (std::floor (static_cast<float> (synHop) / p));
    long need = 0;
    if (requested >= surplus)
    {
        const long frames = (requested - surplus) / std::max (1, outPerFrame) + 1;
        need = frames * anaHop;
    }
    need -= inFill;
    if (first)
        need += N / 2;
    need = ((need + anaHop - 1) / anaHop) * anaHop;
    return static_cast<int> (std::max (need, 0L));
}

// Appends n frames at inFill without checking capacity; process does that beforehand.
void CDurmixMC::encode (float** in, int n)
{
    if (callerChannels == 1)
    {
        copyFloats (inBuf[0] + inFill, in[0], n);
    }
    else if (callerChannels == 2)
    {
        float* a = inBuf[0] + inFill;
        float* b = inBuf[1] + inFill;
        if (stereoMode == 1)
        {
            copyFloats (a, in[0], n);
            copyFloats (b, in[1], n);
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                // decode inverts this mix. Left 1 and right 0.5 become 0.8 and 0.4; their sum over
                // 1.2 is 1 and their difference over 0.8 is 0.5. Changing a weight here means
                // changing both divisors there.
                a[i] = 0.6f * in[0][i] + 0.4f * in[1][i];
                b[i] = 0.6f * in[0][i] - 0.4f * in[1][i];
            }
        }
    }
    else
    {
        float* lead = inBuf[0] + inFill;
        tvnfSetZero (lead, n);
        for (int ch = 0; ch < callerChannels; ++ch)
        {
            copyFloats (inBuf[ch + 1] + inFill, in[ch], n);
            tvnfAdd (lead, in[ch], n);
        }
        tvnfMulConst (lead, n, 1.0f / static_cast<float> (callerChannels));
    }
    inFill += n;
}

// Only copies from the queue's origin; the caller has to remove the frames from surplus. The
// offset skips the mean channel.
void CDurmixMC::decode (float** out, int n)
{
    if (callerChannels == 2 && stereoMode != 1)
    {
        for (int i = 0; i < n; ++i)
        {
            const float c0 = outBuf[0][i];
            const float c1 = outBuf[1][i];
            out[0][i] = (c0 + c1) / 1.2f;
            out[1][i] = (c0 - c1) / 0.8f;
        }
        return;
    }
    const int offset = callerChannels >= 3 ? 1 : 0;
    for (int ch = 0; ch < callerChannels; ++ch)
        copyFloats (out[ch], outBuf[ch + offset], n);
}

void CDurmixMC::dropInput (int n)
{
    n = std::min (n, inFill);
    for (int c = 0; c < numChannels; ++c)
        copyFloats (inBuf[c], inBuf[c] + n, inFill - n);
    inFill -= n;
}

// The caller must leave n frames free beyond inFill; init reserves N / 4 past the capacity for
// this.
void CDurmixMC::prependSilence (int n)
{
    if (n <= 0)
        return;
    for (int c = 0; c < numChannels; ++c)
    {
        std::memmove (inBuf[c] + n, inBuf[c], sizeof (float) * static_cast<std::size_t> (inFill));
        tvnfSetZero (inBuf[c], n);
    }
    inFill += n;
}

// Turns one analysis hop of input into g output frames appended at surplus, and moves all position
// counters along. When flushing, silence stands in for missing input.
void CDurmixMC::runFrame (bool flushing)
{
    if (invTimeFactor != prevInvTimeFactor)
    {
        // With N = 4096 and an inverse time factor of 0.5 the correction is 1024 frames.
        positionCorrection = static_cast<int> (std::floor (N / 2.0 - (N / 2.0) * invTimeFactor));
        prevInvTimeFactor = invTimeFactor;
    }
    if (flushing)
    {
        // The last input is padded with silence up to what this frame takes.
        const int take = first ? N / 2 : anaHop;
        for (int c = 0; c < numChannels; ++c)
            tvnfSetZero (inBuf[c] + inFill, take - inFill);
        inFill = std::max (inFill, take);
    }
    if (first)
    {
        // The first frame is centred on input frame 0: whole analysis hops take in half a frame
        // of input. Where the hop does not divide the half frame (the hop pair nearest the
        // factor need not be a power of two), the silence that makes up the last hop goes
        // before the input; without it the frame centred a little before the input's start,
        // and the whole output came late by that (38 frames at stretch 1.52).
        const int shifts = (N / 2 + anaHop - 1) / anaHop;
        prependSilence (shifts * anaHop - N / 2);
        // All hops but the last only fill the kernel's window; the last stays queued for
        // processChannel below. With N = 4096 and a hop of 1500, two hops cover the half frame,
        // after 952 frames of silence.
        for (int i = 0; i < shifts - 1; ++i)
        {
            for (int c = 0; c < numChannels; ++c)
                kernel->shiftOnly (c, inBuf[c]);
            dropInput (anaHop);
        }
        first = false;
    }

    const double u = synHop / pitch;
    // A lead from 0 to under 1 frame counts as no drift, while any lag floors to -1 and is
    // corrected.
    if (std::floor (actualPos - targetPos) != 0.0)
    {
        const double d = producedMinusExpected + actualPos - targetPos;
        const double L = std::max (N / 2.0, 1.25 * std::fabs (d));
        driftSpan = static_cast<float> (L);
        // Output that is ahead raises the pitch and so shortens the frame: d = 512 with L = 2048
        // gives 1.25 times the pitch. As L is at least 1.25 times |d|, the ratio stays between 0.2
        // and 1.8.
        effectivePitch = static_cast<float> (pitch * (d + L) / L);
    }
    else
    {
        effectivePitch = pitch;
    }
    targetPos += u;
    expectedPos += u;
    actualPos += synHop / effectivePitch;

    const int savedLimit = kernel->getBinLimit();
    if (flushing)
    {
        const float hz = std::min (sampleRate / 2.0f, sampleRate / 2.0f / effectivePitch);
        kernel->setBinLimit (static_cast<int> (std::ceil (hz / sampleRate * N)));
    }
    else if (! bandMode)
    {
        // Resampling by a pitch above 1 raises frequencies, so bins that would pass half the
        // sample rate are left out first. At pitch 2 and N = 4096 the limit is 1024 bins.
        kernel->setBinLimit (std::min (splitBins, static_cast<int> (std::ceil ((0.5 / effectivePitch) * N))));
    }

    for (int c = 0; c < numChannels; ++c)
    {
        framePointers[c] = outBuf[c] + surplus;
        kernel->processChannel (c, inBuf[c], framePointers[c]);
    }
    // Outside band mode the limit is set again on each frame, so only band mode needs the old one
    // back.
    if (flushing && bandMode)
        kernel->setBinLimit (savedLimit);

    int g = synHop;
    if (effectivePitch != 1.0f || forceResample)
        g = resampler->process (framePointers, synHop, framePointers, effectivePitch);
    // g is a whole number, so the fraction is carried: a hop of 1024 at pitch 1.5 ideally gives
    // 682.67 frames, and g = 683 adds 0.33.
    producedMinusExpected += g - synHop / static_cast<double> (effectivePitch != 0.0f ? effectivePitch : 1.0f);

    dropInput (anaHop);
    surplus += g;
    inputPosition += anaHop;
    if (flushing)
    {
        flushed += g;
        const int limit = flushLimit();
        if (flushed > limit)
        {
            // Cuts the tail to the limit: with a limit of 3000, 2500 already flushed and g = 1024,
            // the last 524 frames are taken back from the queue.
            surplus -= flushed - limit;
            flushed = limit;
        }
    }
}

bool CDurmixMC::hasRoomForFrame() const
{
    // A frame adds at most its synthesis hop resampled by the smallest pitch served (1/16).
    return surplus + 16 * synHop <= outCapacity;
}

// Counts whole hops only: with both hops at 1024, 1500 queued and 600 new frames add 2048 to
// surplus.
int CDurmixMC::getOutputReady (int newInputFrames) const
{
    if (first)
        return surplus;
    return surplus + (inFill + newInputFrames) / anaHop * synHop;
}

int CDurmixMC::flushLimit() const
{
    // The tail is counted in output frames: under a pitch below 1 the resampling lengthens it
    // by 1/pitch, so the limit grows with it and the last input still comes out.
    return static_cast<int> (-latencyOffset * (1.0 + timeFactor) / std::min (1.0f, pitch));
}

// Returns 0 once a full block is written, -1 when too little output is ready, and tvnfErrArgument
// when the input does not fit. After -1 the input and output stay queued for the next call. A null
// in means flushing, which starts only after the queued input has run out of whole frames.
int CDurmixMC::process (float** in, int numInFrames, float** out)
{
    auto frameInput = [this] { return first ? std::max (anaHop, N / 2) : anaHop; };
    if (in != nullptr && numInFrames > 0)
    {
        // Input that does not fit waits for the analyses the queue already holds: refused
        // before they ran, a full queue would refuse every later call as well.
        while (numInFrames > inCapacity - inFill && inFill >= frameInput() && hasRoomForFrame())
            runFrame (false);
        if (numInFrames > inCapacity - inFill)
            return tvnfErrArgument;
        encode (in, numInFrames);
    }
    while (inFill >= frameInput() && surplus < requested)
        runFrame (false);
    if (in == nullptr)
    {
        const int limit = flushLimit();
        while (surplus < requested && flushed < limit)
            runFrame (true);
    }
    if (surplus < requested)
        return -1;

    decode (out, requested);
    for (int c = 0; c < numChannels; ++c)
        copyFloats (outBuf[c], outBuf[c] + requested, surplus - requested);
    surplus -= requested;
    return 0;
}

// Hands out full blocks while it can, then one shorter block, then -1. With 512 requested and 1200
// frames left, the results are 512, 512, 176 and -1.
int CDurmixMC::flushBuffer (float** out)
{
    getFramesNeededNow();
    if (process (nullptr, 0, out) == 0)
        return requested;
    if (surplus > 0 && surplus < requested)
    {
        const int n = surplus;
        decode (out, n);
        surplus = 0;
        return n;
    }
    return -1;
}

// Needs the kernel and resampler, so init calls it last. The hop pair, requested count, stereo
// mode and split keep their values.
int CDurmixMC::reset()
{
    inFill = surplus = flushed = 0;
    first = true;
    resampler->reset();
    inputPosition = 0.0;
    latencyOffset = 0;
    invPitch = pitch = effectivePitch = 1.0f;
    invTimeFactor = prevInvTimeFactor = 1.0;
    forceResample = false;
    expectedPos = actualPos = targetPos = producedMinusExpected = 0.0;
    driftSpan = static_cast<float> (N / 2);
    kernel->clear();
    return tvnfOk;
}

// Queued frames are decoded by the mode in force when they leave, so switch it only while the
// queues are empty.
int CDurmixMC::setStereoInputMode (int mode)
{
    if (numChannels != 2)
        return tvnfErrConfig;
    stereoMode = mode == 1 ? 1 : 0;
    return tvnfOk;
}

// Rounds up to whole bins: 1000 Hz at 44100 Hz and N = 4096 gives 93. Less than one bin becomes 0,
// and N / 2 is the ceiling.
int CDurmixMC::setSplitFrequency (float hz)
{
    const double bins = std::ceil (static_cast<double> (hz) / sampleRate * N);
    splitBins = bins < 1.0 ? 0 : static_cast<int> (std::min<double> (bins, N / 2));
    kernel->setBinLimit (splitBins);
    return tvnfOk;
}

// Takes the output still queued back off the consumed input, converted to input frames: 1000
// queued at pitch 2 and inverse factor 1 count as 2000. The factor is the one the last frame used,
// not one set since.
int64_t CDurmixMC::getInputPosition()
{
    return static_cast<int64_t> (std::floor (inputPosition + positionCorrection
                                             - surplus * prevInvTimeFactor * effectivePitch));
}
