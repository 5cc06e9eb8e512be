/*
 * Turns input blocks into pitch marks: analyse sums the channels into one, has the tracker
 * estimate a frequency and lays marks one period apart up to the last frame received. initRT must
 * come first, because it sizes the buffer and creates the tracker. candidateMark counts the frames
 * taken in, while nextMark carries the fractional mark position from block to block, so truncating
 * marks to whole frames adds no drift.
 */
#include "dsp/psola/CPSOLAAnalysisRT.h"

#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"
#include "dsp/pitch/CPitchTrack.h"
#include "dsp/psola/CPitchMarksIf.h"

#include <algorithm>
#include <cstring>
#include <new>

CPSOLAAnalysisRT::CPSOLAAnalysisRT (CPitchMarksIf* m, int numChannels, float fs)
    : CPSOLAAnalysis (m, numChannels, false, fs)
{
}

int CPSOLAAnalysisRT::initRT()
{
    tvnfInit (-1);
    if (marks->getCapacity() == 0)
        marks->allocate (2048);
    if (marks->getNumMarks() == 0)
        marks->addMark (0, 0.0f, 0.0f, 0.0f, 0.0f);
    // Rates from 256 kHz up use the sizes of the class below.
    if (sampleRate < 64000.0f)
    {
        baseLength = 1024;
        bufferSize = 8192;
        minPeriod = 32;
    }
    else if (sampleRate < 128000.0f)
    {
        baseLength = 2048;
        bufferSize = 16384;
        minPeriod = 64;
    }
    else
    {
        baseLength = 4096;
        bufferSize = 32768;
        minPeriod = 128;
    }
    periodEstimate = 0.0f;
    try
    {
        buffer.resize (bufferSize);
        if (CPitchTrack::CreateInstance (tracker, static_cast<int> (sampleRate), 1, 0) != tvnfOk)
            return tvnfErrMemory;
    }
    catch (const std::bad_alloc&)
    {
        return tvnfErrMemory;
    }
    return tvnfOk;
}

int CPSOLAAnalysisRT::reset()
{
    lastMark = candidateMark = buffered = 0;
    // Matches the mark added at 0 below, so the next one falls a full period later.
    nextMark = 0.0;
    periodEstimate = 0.0f;
    marks->keepLastMarks (0);
    marks->addMark (0, 0.0f, 0.0f, 0.0f, 0.0f);
    tracker->reset();
    trackerResult = PitchTrackResult {};
    buffer.setZero();
    return tvnfOk;
}

int CPSOLAAnalysisRT::analyse (float** in, int numFrames)
{
    if (in == nullptr || numFrames <= 0)
        return tvnfOk;
    numFrames = std::min (numFrames, bufferSize);
    float* x = buffer.data();
    std::memcpy (x, in[0], sizeof (float) * static_cast<std::size_t> (numFrames));
    for (int c = 1; c < channels; ++c)
        tvnfAdd (x, in[c], numFrames);
    candidateMark += numFrames;
    tracker->analyse (x, numFrames, &trackerResult);
    float period;
    if (trackerResult.frequency <= 0.0f)
    {
        // Without a pitch the last period carries on; before the first pitch it is minPeriod, 32
        // frames at 48 kHz.
        if (periodEstimate <= 0.0f)
            periodEstimate = static_cast<float> (minPeriod);
        period = periodEstimate;
    }
    else
    {
        // A 40 Hz pitch at 48 kHz would be 1200 frames and is cut to a baseLength of 1024.
        period = std::min (sampleRate / trackerResult.frequency, static_cast<float> (baseLength));
        periodEstimate = period;
    }
    // With nextMark at 0, 512 frames received and a period of 200.4, marks fall at 200 and 400;
    // nextMark stays at 400.8 for the next block.
    while (nextMark + period <= candidateMark)
    {
        nextMark += period;
        marks->addMarkWithPeriod (static_cast<int> (nextMark), trackerResult.voicing, trackerResult.rms, 0.0f,
                                  trackerResult.spread, period);
    }
    lastMark = static_cast<int> (nextMark);
    return tvnfOk;
}
