#include "dsp/psola/CPSOLAAnalysis.h"

#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"
#include "dsp/pitch/CPitchTrack.h"
#include "dsp/psola/CKKF.h"
#include "dsp/psola/CPitchMarksIf.h"
#include "dsp/psola/CSimpleFIRFilter.h"
#include "dsp/psola/CSimpleIIRFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
struct RateClass
{
    int scale, hop, minPeriodTracking, minPeriodPlain, flushSize, defaultBuffer;
};

RateClass rateClassFor (float fs)
{
    if (fs < 32000.0f)
        return { 1, 512, 16, 64, 4096, 16384 };
    if (fs < 64000.0f)
        return { 1, 1024, 32, 128, 8192, 32768 };
    if (fs < 128000.0f)
        return { 2, 2048, 64, 256, 16384, 65536 };
    if (fs < 256000.0f)
        return { 4, 4096, 128, 512, 32768, 131072 };
    return { 8, 8192, 256, 1024, 65536, 262144 };
}

/** Onset strength of a period from its peak and the previous period's peak. */
float onsetStrength (float peak, float previous, float threshold, bool allowed)
{
    if (! allowed || peak <= previous || peak <= threshold)
        return 0.0f;
    const double a = peak, h = previous;
    return static_cast<float> (std::tanh (((a - h) * ((a + 1e-31) / (h + 1e-31)) + 1e-31) / (h + a + 1e-31)));
}
} // namespace

CPSOLAAnalysis::CPSOLAAnalysis (CPitchMarksIf* m, int numChannels, bool tracking, float fs)
    : marks (m), channels (numChannels), sampleRate (fs), pitchTracking (tracking)
{
}

CPSOLAAnalysis::~CPSOLAAnalysis()
{
    for (auto*& c : correlators)
        delete c;
    delete smoother;
    delete differentiator;
    if (tracker != nullptr)
        CPitchTrack::DestroyInstance (tracker);
}

int CPSOLAAnalysis::init (int blockMode, int requestedBufferSize)
{
    tvnfInit (-1);
    if (marks->getCapacity() == 0)
        marks->allocate (2048);
    if (marks->getNumMarks() == 0)
        marks->addMark (0, 0.0f, 0.0f, 0.0f, 0.0f);

    const RateClass rc = rateClassFor (sampleRate);
    hop = rc.hop;
    flushSize = rc.flushSize;
    bufferSize = requestedBufferSize > 0 ? requestedBufferSize : rc.defaultBuffer;
    if (blockMode == -1 || blockMode == 0)
        pitchTracking = false;
    minPeriod = pitchTracking ? rc.minPeriodTracking : rc.minPeriodPlain;

    if (blockMode == -1)
    {
        // Rate classes below 64 kHz share the scale 1, so 44.1 and 48 kHz use L = 256.
        baseLength = 256 * rc.scale;
        hop = 128 * rc.scale;
        window = baseLength;
        halfWindow = baseLength >> 1;
        quarterWindow = baseLength >> 2;
        searchRange = baseLength / 2;
        minPeriod = baseLength / 4;
    }
    else if (blockMode == 0)
    {
        const int base = 768 * rc.scale;
        baseLength = base + base / 2;
        window = baseLength;
        halfWindow = baseLength >> 1;
        quarterWindow = baseLength >> 2;
        searchRange = baseLength / 2;
        minPeriod = baseLength;
    }
    else
    {
        baseLength = blockMode * rc.scale;
        if (baseLength < 16)
            return tvnfErrArgument;
        window = baseLength;
        halfWindow = baseLength >> 1;
        quarterWindow = baseLength >> 2;
        searchRange = blockMode <= 511 ? quarterWindow / 2 : (blockMode <= 1023 ? quarterWindow / 4 : quarterWindow);
    }
    defaultWindow = window;
    defaultHalfWindow = halfWindow;
    defaultQuarterWindow = quarterWindow;
    defaultSearchRange = searchRange;
    previousDistance = halfWindow;
    initialPeriodEstimate = flushSize / (2 * baseLength);
    periodEstimate = static_cast<float> (initialPeriodEstimate);

    try
    {
        if (pitchTracking)
        {
            if (CPitchTrack::CreateInstance (tracker, static_cast<int> (sampleRate), 1, 1) != tvnfOk)
                return tvnfErrMemory;
            pitchBuffer.resize (bufferSize);
        }
        buffer.resize (bufferSize);
        scratch.resize (4 * baseLength);
        if (pitchTracking)
        {
            const int sizes[5] = { baseLength / 4, baseLength / 2, baseLength, 2 * baseLength, 4 * baseLength };
            for (int i = 0; i < 5; ++i)
            {
                correlators[i] = new tvnSPAdapter::CKKF();
                if (correlators[i]->init (sizes[i]) != tvnfOk)
                    return tvnfErrMemory;
            }
        }
        else
        {
            correlators[0] = new tvnSPAdapter::CKKF();
            if (correlators[0]->init (2 * baseLength) != tvnfOk)
                return tvnfErrMemory;
            correlator = correlators[0];
        }
        differentiator = new CSimpleFIRFilter (-0.5f);
        smoother = new CSimpleIIRFilter (-0.9f);
    }
    catch (const std::bad_alloc&)
    {
        return tvnfErrMemory;
    }
    return tvnfOk;
}

int CPSOLAAnalysis::reset()
{
    pitchFill = pitchPosition = lastMark = candidateMark = buffered = expectedOffset = distance = 0;
    markFraction = distanceFraction = 0.0;
    peakDifferentiated = peakSmoothed = previousPeakDifferentiated = previousPeakSmoothed = 0.0f;
    window = defaultWindow;
    halfWindow = defaultHalfWindow;
    quarterWindow = defaultQuarterWindow;
    searchRange = defaultSearchRange;
    previousDistance = defaultHalfWindow;
    periodEstimate = static_cast<float> (flushSize / (2 * baseLength));
    marks->keepLastMarks (0);
    marks->addMark (0, 0.0f, 0.0f, 0.0f, 0.0f);
    if (tracker != nullptr)
        tracker->reset();
    trackerResult = PitchTrackResult {};
    differentiator->reset();
    smoother->reset();
    buffer.setZero();
    pitchBuffer.setZero();
    transientNow = transientBefore = false;
    if (! pitchTracking)
        correlator = correlators[0];
    else
        correlator = nullptr;
    return tvnfOk;
}

void CPSOLAAnalysis::appendInput (float** in, int numFrames)
{
    numFrames = std::min (numFrames, bufferSize - buffered);
    if (numFrames <= 0)
        return;
    float* dst = buffer.data() + buffered;
    std::memcpy (dst, in[0], sizeof (float) * static_cast<std::size_t> (numFrames));
    for (int c = 1; c < channels; ++c)
        tvnfAdd (dst, in[c], numFrames);
    if (pitchTracking)
    {
        const int room = std::min (numFrames, bufferSize - pitchFill);
        std::memcpy (pitchBuffer.data() + pitchFill, dst, sizeof (float) * static_cast<std::size_t> (room));
        pitchFill += room;
    }
    buffered += numFrames;
}

void CPSOLAAnalysis::dropFrames (int n)
{
    n = std::clamp (n, 0, buffered);
    std::memmove (buffer.data(), buffer.data() + n, sizeof (float) * static_cast<std::size_t> (buffered - n));
    std::fill (buffer.data() + (buffered - n), buffer.data() + buffered, 0.0f);
    buffered -= n;
}

CPSOLAAnalysis::PeriodMismatch CPSOLAAnalysis::mismatchAround (int distance) const
{
    // The squared difference between the `distance` frames from the last mark on and the
    // waveform distance - 1, distance and distance + 1 frames later, from energies and dot
    // products so that it runs on the vector routines. The later frames' energy at the two
    // neighbours differs from that at `distance` by one frame at either end.
    const float* b = buffer.data();
    const int n = distance;
    float own = 0.0f, later = 0.0f, at = 0.0f;
    tvnfDotProduct (b, b, &own, n);
    tvnfDotProduct (b + n, b + n, &later, n);
    tvnfDotProduct (b, b + n, &at, n);
    PeriodMismatch m;
    m.here = static_cast<double> (own) + later - 2.0 * at;
    // Less alike than half their energy: no clear period, and nothing to refine.
    m.periodic = m.here <= 0.5 * (static_cast<double> (own) + later);
    if (! m.periodic)
        return m;
    float before = 0.0f, after = 0.0f;
    tvnfDotProduct (b, b + n - 1, &before, n);
    tvnfDotProduct (b, b + n + 1, &after, n);
    auto square = [b] (int i) { return static_cast<double> (b[i]) * b[i]; };
    m.shorter = own + (later + square (n - 1) - square (2 * n - 1)) - 2.0 * before;
    m.longer = own + (later - square (n) + square (2 * n)) - 2.0 * after;
    return m;
}

int CPSOLAAnalysis::refineDistance (int distance, int shortest, int longest)
{
    // The correlation's sums hold fewer products the farther the lag is from 0, which pulls its
    // peak towards lag 0 by a frame or more (101 frames for the 100.23 of 440 Hz), and it
    // knows whole frames only. The squared difference between the period that starts at the
    // last mark and the waveform one distance later is least at the true period: step to the
    // least whole distance, then take the vertex of the parabola through it and its
    // neighbours. Summing over one whole period makes the two neighbours differ only by what
    // the period itself does, so a waveform of a whole-frame period gets no fraction at all.
    // The correlation's lean is a few frames at most; on material without a clear period the
    // least difference may lie far off, and the steps stop there without a fraction.
    for (int steps = 0; steps < 6; ++steps)
    {
        const bool fits = distance - 1 >= std::max (1, shortest) && distance + 1 <= longest;
        if (! fits || 2 * distance + 1 > buffered)
            return distance;
        const PeriodMismatch m = mismatchAround (distance);
        if (! m.periodic)
            return distance;
        if (m.shorter < m.here && m.shorter <= m.longer)
            --distance;
        else if (m.longer < m.here)
            ++distance;
        else
        {
            const double curvature = m.shorter - 2.0 * m.here + m.longer;
            if (curvature > 0.0)
                distanceFraction = std::clamp (0.5 * (m.shorter - m.longer) / curvature, -0.5, 0.5);
            return distance;
        }
    }
    return distance;
}

int CPSOLAAnalysis::searchOffset()
{
    distanceFraction = 0.0;
    const float* b = buffer.data();
    float level = 0.0f;
    for (int i = 0; i < window; ++i)
        level = std::max (level, std::fabs (b[i]));
    if (level < 1e-24f)
        return 0;
    correlator->process (b, b + halfWindow, window, window);
    const float* r = correlator->getOutput();
    const int c = correlator->getSize() / 2;
    int lo = c + expectedOffset - searchRange, hi = c + expectedOffset + searchRange;
    if (lo < c - halfWindow + 1)
    {
        lo = c - halfWindow;
        hi = c - halfWindow + 2 * searchRange;
    }
    else if (hi > c + halfWindow - 1)
    {
        lo = c + halfWindow - 2 - 2 * searchRange;
        hi = c + halfWindow - 2;
    }
    lo = std::max (lo, 0);
    hi = std::min (hi, correlator->getSize() - 1);
    int bestIndex = -1;
    double bestScore = 0.0;
    for (int i = lo; i <= hi; ++i)
    {
        const double score = std::floor (static_cast<double> (r[i]) * 10000.0);
        if (score > bestScore)
        {
            bestScore = score;
            bestIndex = i;
        }
    }
    if (bestIndex < 0)
        return expectedOffset;
    const int found = halfWindow - (bestIndex - c);
    return halfWindow - refineDistance (found, halfWindow - (hi - c), halfWindow - (lo - c));
}

int CPSOLAAnalysis::analyse (float** in, int numFrames)
{
    if (in != nullptr && numFrames > 0)
        appendInput (in, numFrames);

    // A full mark list would refuse the next mark and leave a gap the synthesis cannot
    // cross: the input waits in the buffer until the owner has dropped marks it is done with.
    while (buffered >= 2 * baseLength && marks->getNumMarks() < marks->getCapacity())
    {
        float voicing = 12.0f;
        float spread = 0.0f;
        if (pitchTracking)
        {
            if (! updatePitch (in != nullptr))
                return tvnfOk;
            voicing = trackerResult.voicing;
            spread = trackerResult.spread;
            if (window <= baseLength / 8)
                correlator = correlators[0];
            else if (window <= baseLength / 4)
                correlator = correlators[1];
            else if (window <= baseLength / 2)
                correlator = correlators[2];
            else if (window <= baseLength)
                correlator = correlators[3];
            else if (window <= 2 * baseLength || correlator == nullptr)
                correlator = correlators[4];
        }
        else
        {
            pitchFill = 0;
            trackerResult.voicing = 12.0f;
            trackerResult.rms = 0.0f;
        }
        if (buffered < window)
            return tvnfOk;

        candidateMark = lastMark + halfWindow;
        int offset = searchOffset();
        expectedOffset = offset;
        if (pitchTracking && trackerResult.voicing != 0.0f)
            offset = nudgeToPeak (offset);

        // Marks are whole frames but periods are not: the mark goes to the frame nearest the
        // period measured to a fraction of a frame, and the rest is carried to the next mark.
        // Whole-frame lags alone let the marks drift against the waveform (a 440 Hz tone at
        // 44.1 kHz got a mark every 100 frames for a period of 100.23), and grains taken from
        // drifting marks are heard detuned whenever the synthesis skips or repeats marks.
        int newMark = candidateMark - offset;
        if (offset == expectedOffset)
        {
            const double exact = lastMark + markFraction + halfWindow - offset + distanceFraction;
            newMark = static_cast<int> (std::floor (exact + 0.5));
            markFraction = exact - newMark;
        }
        else
            markFraction = 0.0; // the mark was moved onto a peak frame
        distance = newMark - lastMark;
        if (newMark - marks->getLastMarkPosition() < minPeriod / 4)
        {
            markFraction = 0.0;
            if (pitchTracking)
            {
                previousDistance = distance;
                lastMark = newMark;
                dropFrames (distance);
                continue;
            }
            newMark = lastMark + previousDistance;
            distance = previousDistance;
            if (baseLength >= 1024)
            {
                window = baseLength;
                halfWindow = baseLength / 2;
                quarterWindow = baseLength / 4;
                expectedOffset = halfWindow - previousDistance;
                searchRange = halfWindow;
            }
        }
        if (distance <= 0 || buffered < distance)
            return tvnfOk;

        // Onset measure and energy of the period that ends at the new mark.
        const int measured = std::min (distance, scratch.size());
        differentiator->process (buffer.data(), scratch.data(), measured);
        float a = 0.0f;
        for (int i = 0; i < measured; ++i)
            a = std::max (a, std::fabs (scratch[i]));
        const bool allowed = ! transientNow && ! transientBefore;
        const float td = onsetStrength (a, previousPeakDifferentiated, 0.01f, allowed);
        previousPeakDifferentiated = a;
        peakDifferentiated = a;
        smoother->process (buffer.data(), scratch.data(), measured);
        float bPeak = 0.0f;
        for (int i = 0; i < measured; ++i)
            bPeak = std::max (bPeak, std::fabs (scratch[i]));
        const float ts = onsetStrength (bPeak, previousPeakSmoothed, 0.1f, allowed);
        previousPeakSmoothed = bPeak;
        peakSmoothed = bPeak;
        if (! pitchTracking && bPeak < 0.02f)
            voicing = 0.0f;
        double energy = 0.0;
        for (int i = 0; i < distance; ++i)
            energy += static_cast<double> (buffer[i]) * buffer[i];
        energy /= distance;

        dropFrames (distance);
        lastMark = newMark;
        const float transientness = std::max (td, ts);
        marks->addMarkWithPeriod (newMark, voicing, static_cast<float> (energy), transientness, spread,
                                  static_cast<float> (halfWindow - expectedOffset));
        previousDistance = distance;
        transientBefore = transientNow;
        transientNow = transientness > 0.7f;
    }
    return tvnfOk;
}

int CPSOLAAnalysis::getLongestMarkDistance() const
{
    // A mark lies at most a whole window past the last one, and the window is at most twice
    // the base length with tracking and the base length without. A candidate dropped as too
    // close to the list's last mark adds less than a quarter of the minimum period, and the
    // rounding of a fractional period one frame.
    return (pitchTracking ? 2 * baseLength : baseLength) + minPeriod / 4 + 1;
}

int CPSOLAAnalysis::addHopMark()
{
    lastMark += hop;
    marks->addMark (lastMark, 0.0f, 0.0f, 0.0f, 0.0f);
    return tvnfOk;
}

int CPSOLAAnalysis::flush()
{
    const int end = buffered + lastMark;
    const int padTo = std::min (flushSize, bufferSize);
    int passes = 0;
    const int maxPasses = 4 + (end - lastMark) / std::max (1, minPeriod / 4);
    while (marks->getLastMarkPosition() < end && buffered < padTo && passes++ < maxPasses)
    {
        std::fill (buffer.data() + buffered, buffer.data() + padTo, 0.0f);
        if (pitchTracking)
        {
            const int room = bufferSize - pitchFill;
            const int add = std::min (room, padTo - buffered);
            std::fill (pitchBuffer.data() + pitchFill, pitchBuffer.data() + pitchFill + add, 0.0f);
            pitchFill += add;
        }
        buffered = padTo;
        analyse (nullptr, 0);
    }
    while (marks->getNumMarks() > 0 && marks->getLastMarkPosition() >= end)
        marks->removeLastMark();
    marks->addMarkWithPeriod (end, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    return tvnfOk;
}
