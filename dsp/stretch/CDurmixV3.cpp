#include "dsp/stretch/CDurmixV3.h"

#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"

#include <algorithm>
#include <new>

CDurmixV3::CDurmixV3 (CDurmixCoreBase* core, int maxFramesPerBlock, int channels)
    : direct (core, channels), blockSize (maxFramesPerBlock), maxBlockSize (maxFramesPerBlock), numChannels (channels)
{
    tvnfInit (-1);
}

CDurmixV3::~CDurmixV3()
{
    if (shifted != nullptr)
        tvnfFree (shifted);
}

int CDurmixV3::attachCore()
{
    if (direct.init() != tvnfOk)
        return tvnfErrMemory;
    try
    {
        const int frameSize = getCore()->getFrameSize();
        // A block must hold the output of one cycle, as the driver's own work rows do.
        const int blockLength = std::max (2 * frameSize, direct.getWorkLength());
        inRing.init (numChannels, std::max (1, getMaxFramesNeeded()), 0, true);
        outRing.init (numChannels, std::max (2 * std::max (maxBlockSize, frameSize), maxBlockSize + blockLength), 0, true);
        block.init (numChannels, blockLength, true);
        if (shifted == nullptr)
            shifted = static_cast<float**> (tvnfMalloc (sizeof (float*) * static_cast<std::size_t> (numChannels), 16));
    }
    catch (const std::bad_alloc&)
    {
        return tvnfErrMemory;
    }
    inRing.reset (false);
    outRing.reset (false);
    block.clear();
    outputPosition = framesNeeded = 0;
    isFirst = true;
    return tvnfOk;
}

void CDurmixV3::queueOutput (int produced)
{
    const int old = outputPosition;
    outputPosition += produced;
    if (outputPosition <= 0 || produced <= 0)
        return;
    // Frames still inside the core's latency are discarded.
    const int drop = old < 0 ? -old : 0;
    for (int c = 0; c < numChannels; ++c)
        shifted[c] = block[c] + drop;
    outRing.write (shifted, produced - drop);
    outRing.compact();
}

int CDurmixV3::process (float** in, int numInFrames, float** out)
{
    if (numInFrames < framesNeeded || in == nullptr || out == nullptr)
        return tvnfErrArgument;
    // The first block must at least prime the core, even when getFramesNeeded was not asked.
    if (isFirst && inRing.getNumFramesAvailable() + numInFrames < direct.getPrimingFrames())
        return tvnfErrArgument;
    if (! inRing.write (in, numInFrames))
        return tvnfErrArgument;

    if (isFirst)
    {
        const int priming = direct.getPrimingFrames();
        inRing.read (block.getRows(), priming);
        const int produced = direct.processFirstHop (block.getRows(), priming, block.getRows());
        if (produced < 0)
            return produced;
        queueOutput (produced);
        isFirst = false;
    }

    int idleCycles = 0;
    while (outRing.getNumFramesAvailable() < blockSize && idleCycles < 64)
    {
        const int m = direct.getFramesNeededNow();
        if (m > 0 && ! inRing.read (block.getRows(), m))
            break; // the caller gave less than it was asked for; never read past the input
        const int produced = direct.processBlock (block.getRows(), m, block.getRows());
        idleCycles = produced > 0 ? 0 : idleCycles + 1;
        queueOutput (produced);
    }
    inRing.compact();

    if (outRing.getNumFramesAvailable() < blockSize)
    {
        // The input ran out first (factors changed after getFramesNeeded, say): the block is
        // reported short, not padded. What was made stays queued for the next block.
        for (int c = 0; c < numChannels; ++c)
            tvnfSetZero (out[c], blockSize);
        return -1;
    }
    outRing.read (out, blockSize);
    follower.delivered (blockSize);
    return tvnfOk;
}

int CDurmixV3::getFramesNeeded (int numOutFrames)
{
    if (numOutFrames > maxBlockSize || numOutFrames < 0)
        return -1;
    blockSize = numOutFrames;
    if (! isFirst)
        followStretch();
    return getFramesNeededNow();
}

int CDurmixV3::setFreeze (bool freeze, bool keepReadingInput)
{
    const int status = direct.setFreeze (freeze, keepReadingInput);
    if (status == 0)
    {
        frozen = freeze;
        follower.handBack (direct);
    }
    return status;
}

void CDurmixV3::followStretch()
{
    CDurmixCoreBase* core = getCore();
    const double position = static_cast<double> (getInputPosition());
    // Frozen, the input position stands whatever the stretch; afterwards the stretch counts
    // from where it stood.
    if (frozen)
        follower.restartAt (position);
    else
        follower.follow (direct, position, core->getCurrentAnalysisHop(), core->getFrameSize(), blockSize);
}

int CDurmixV3::getFramesNeededNow()
{
    CDurmixCoreBase* core = getCore();
    // Output frames a cycle is sure to yield. The next one's count is exact: its resampler
    // carries a part of a frame over from the last cycle, up to a whole step of the last
    // factor, and after a pitch change that is worth a few output frames. Later cycles are
    // estimated with a frame of room for that and for the drift correction.
    const float factor = std::max (core->getOutputResampleFactor(), core->getPitchFactor());
    const int sure = std::max (1, static_cast<int> (core->getCurrentSynthesisHop() / factor - 2.0f));
    int available = outRing.getNumFramesAvailable();
    int need = -inRing.getNumFramesAvailable();
    if (isFirst)
    {
        available += sure - direct.getOutputLatency();
        need += direct.getPrimingFrames();
    }
    for (int i = 0; available < blockSize; ++i)
    {
        need += direct.getFramesNeeded (i);
        available += i == 0 && ! isFirst ? std::max (1, core->getNextCycleOutputFrames()) : sure;
    }
    need = std::max (need, 0);
    framesNeeded = need;
    if (need > 0)
        positionStretch = stretchFactor;
    return need;
}

int CDurmixV3::getMaxFramesNeeded()
{
    CDurmixCoreBase* core = getCore();
    const auto saved = core->getHopState();
    float ratio = core->getMinCombinedFactor();
    core->chooseHops (&ratio);
    const int perCycle = direct.getFramesNeededNow();
    const int step = std::max (1, static_cast<int> (core->getSynthesisHop() - 1));
    int result = direct.getPrimingFrames();
    for (int p = -direct.getOutputLatency(); p < maxBlockSize; p += step)
        result += perCycle;
    core->setHopState (saved);
    return result;
}

int CDurmixV3::setStretchRefPitchFactor (float* stretch, bool adjustLatency, float pitch)
{
    const int status = follower.setStretchRefPitchFactor (direct, stretch, adjustLatency, pitch);
    if (status == 0)
    {
        stretchFactor = *stretch;
        pitchFactor = pitch;
        if (isFirst)
            outputPosition = -direct.getOutputLatency();
    }
    return status;
}

int CDurmixV3::setPitchRefStretchFactor (float* pitch, bool adjustLatency, float stretch)
{
    const int status = follower.setPitchRefStretchFactor (direct, pitch, adjustLatency, stretch);
    if (status == 0)
    {
        stretchFactor = stretch;
        pitchFactor = *pitch;
        if (isFirst)
            outputPosition = -direct.getOutputLatency();
    }
    return status;
}

void CDurmixV3::reset()
{
    inRing.reset (false);
    outRing.reset (false);
    block.clear();
    outputPosition = framesNeeded = 0;
    isFirst = true;
    follower.handBack (direct);
    follower.reset();
    frozen = false;
    direct.reset();
}

int CDurmixV3::flushBuffer (float** out)
{
    // Input taken from the caller but not yet used by a cycle belongs to the tail as well.
    const int held = std::min (inRing.getNumFramesAvailable(), block.getLength());
    if (held > 0 && inRing.read (block.getRows(), held))
    {
        direct.queueInput (block.getRows(), held);
        inRing.compact();
    }
    while (outRing.getNumFramesAvailable() < blockSize)
    {
        const int produced = direct.flushBuffer (block.getRows());
        if (produced <= 0)
            break;
        queueOutput (produced);
    }
    const int available = outRing.getNumFramesAvailable();
    if (available >= blockSize && blockSize > 0)
    {
        outRing.read (out, blockSize);
        return blockSize;
    }
    if (available > 0)
        return outRing.readBuffered (out);
    return -1;
}

int64_t CDurmixV3::getInputPosition()
{
    return static_cast<int64_t> (static_cast<double> (direct.getInputPosition())
                                 - outRing.getNumFramesAvailable() / static_cast<double> (positionStretch));
}
