/*
 * Sits between blocks of varying length and fixed, overlapping analysis frames. analyse passes the
 * input on in pieces, the pre-processor appends them to the ring, and each time a full frame is
 * waiting it is copied out, estimated and the read index moved on by one hop. The member last is
 * both the newest result and the estimator's view of its previous output, so it has to survive
 * between calls.
 */
#include "dsp/pitch/CPitchTrack.h"

#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"
#include "dsp/pitch/CPTAnalysisNew.h"
#include "dsp/pitch/CPTPreProcess.h"
#include "dsp/resample/tvnfRingBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// Input is pre-processed in pieces of this size, so that even at the lowest input rate the
// resampled piece plus the unread part of a frame stays well inside the ring.
constexpr int pieceFrames = 4096;
} // namespace

int CPitchTrack::CreateInstance (CPitchTrack*& out, int sampleRate, int numChannels, int mode)
{
    out = nullptr;
    if (sampleRate < 8000)
        return tvnfErrSampleRate;
    if ((mode != 0 && mode != 1) || numChannels < 1)
        return tvnfErrArgument;
    tvnfInit (-1);
    CPitchTrack* p = nullptr;
    try
    {
        p = new CPitchTrack (mode, numChannels);
        tvnfRingBufferCreate (&p->ring, ringSize);
        p->frame.resize (p->fftSize);
        if (CPTPreProcess::CreateInstance (p->preProcess, sampleRate, numChannels) != tvnfOk
            || CPTAnalysisNew::CreateInstance (p->estimator, CPTPreProcess::workingRate, p->fftSize,
                                               p->frameLength) != tvnfOk)
        {
            delete p;
            return tvnfErrMemory;
        }
        // Runs last because it touches the ring, the pre-processor and the estimator, and because
        // it sets the read index that the first frame depends on.
        p->reset();
    }
    catch (const std::bad_alloc&)
    {
        delete p;
        return tvnfErrMemory;
    }
    out = p;
    return tvnfOk;
}

int CPitchTrack::DestroyInstance (CPitchTrack*& p)
{
    if (p == nullptr)
        return tvnfErrArgument;
    delete p;
    p = nullptr;
    return tvnfOk;
}

// With frames of 1024 samples, mode 0 makes neighbours share 768 samples and mode 1 makes them
// share 896.
CPitchTrack::CPitchTrack (int mode, int numChannels)
    : fftSize (mode == 0 ? 4096 : 8192), hop (mode == 0 ? 256 : 128), channels (numChannels)
{
}

CPitchTrack::~CPitchTrack()
{
    if (preProcess != nullptr)
        CPTPreProcess::DestroyInstance (preProcess);
    if (estimator != nullptr)
        CPTAnalysisNew::DestroyInstance (estimator);
    if (ring != nullptr)
    {
        // The ring's contents are released while the struct is still valid; the struct itself is
        // freed after that.
        tvnfRingBufferDestroy (ring);
        tvnfFree (ring);
    }
}

void CPitchTrack::reset()
{
    ring->readIndex = 0;
    ring->writeIndex = 0;
    ring->lastTransfer = 0;
    // These zeros are really read, as the past of the first frame. In mode 0 the read index
    // becomes (256 + 16384 - 1024) & 16383 = 15616, which is 768 samples behind the write index.
    // Adding the size keeps the sum positive before masking.
    std::memset (ring->data, 0, sizeof (float) * static_cast<std::size_t> (ring->size));
    // The ring starts with frameLength - hop zeros: the first frame completes after one hop.
    ring->readIndex = (hop + ring->size - frameLength) & ring->mask;
    largestRms = 0.0f;
    framesAnalysed = 0;
    last = PitchTrackResult {};
    frame.setZero();
    preProcess->reset();
    estimator->reset();
}

int CPitchTrack::analyse (const float* in, int n, PitchTrackResult* out)
{
    if (n > maxBlockFrames || n < 0 || (n > 0 && in == nullptr))
        return tvnfErrArgument;
    bool produced = false;
    for (int done = 0; done < n;)
    {
        // At 8000 Hz a piece becomes about 5645 samples, and the loop below leaves at most 1023
        // unread, so the ring's 16384 suffice. A whole block of 16384 frames would become about
        // 22579 samples and overrun it.
        const int piece = std::min (pieceFrames, n - done);
        // in is interleaved: the piece starts done frames in.
        preProcess->process (in + static_cast<std::ptrdiff_t> (done) * channels, piece, *ring);
        done += piece;
        while (tvnfRingBufferCount (*ring) >= frameLength)
        {
            float* f = frame.data();
            // A frame may straddle the end of the ring. From index 15616, 768 samples come from
            // the end and 256 from the start; without a wrap the second copy has length zero.
            const int first = std::min (frameLength, ring->size - ring->readIndex);
            std::memcpy (f, ring->data + ring->readIndex, sizeof (float) * static_cast<std::size_t> (first));
            std::memcpy (f + first, ring->data, sizeof (float) * static_cast<std::size_t> (frameLength - first));
            // The estimator windows the frame in place, so it must get this copy: the following
            // frames still need most of the same ring samples unwindowed.
            estimator->analyse (f, &last);
            largestRms = std::max (largestRms, last.rms);
            produced = true;
            ++framesAnalysed;
            ring->readIndex = (ring->readIndex + hop) & ring->mask;
        }
    }
    if (produced && out != nullptr)
        *out = last;
    return tvnfOk;
}

int CPitchTrack::getHopInputFrames() const
{
    return preProcess != nullptr ? preProcess->getInputFrames (hop) : 0;
}
