/*
 * Turns each window of input into a spectral frame with peaks, onset states and pitch-correction
 * ratios. analyseFrame transforms the channels, picks and refines peaks, classifies them against
 * the previous frame, gives them a first ratio from the target list and passes the likely
 * fundamentals to the note tracker. The tracker decides a fixed number of frames later, so the
 * frame that analyseFrame returns is an older one, found through a ring of frame pointers.
 * configure has to run before any analysis, and setTargets keeps the sorted list on which the
 * ratio lookup depends.
 */
#include "dsp/intonix/PitchAnalysis.h"

#include "dsp/basics/tvnfRoutines.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
constexpr double pi = 3.14159265358979323846;
}

PitchAnalysis::~PitchAnalysis()
{
    if (fft != nullptr)
        tvnfFFTDestroy (&fft);
    if (history != nullptr)
        tvnfFree (history);
}

int PitchAnalysis::msToFrames (float ms) const
{
    // Rounded up, so a short time still counts: 10 ms at 44100 Hz with a hop of 1024 is 0.43 and
    // gives 1 frame.
    return static_cast<int> (std::ceil (ms / 1000.0f * config.sampleRate / static_cast<float> (config.hop)));
}

void PitchAnalysis::configure (const Config& c)
{
    tvnfInit (-1);
    config = c;
    const int N = c.fftSize;
    bins = N / 2 + 1;

    // How long a vibrato of the given rate and depth stays beyond the capture width.
    double t = 0.0;
    // A sine of the given depth spends this part of each half cycle beyond the width. For a width
    // of 50, a depth of 100 and 5 Hz it is 100 - 33.3 = 66.7 ms, which makes 3 frames at 44100 Hz
    // and a hop of 1024. If the width covers the depth, the delay is 0 and the arcsine is never
    // given a value above 1.
    if (c.captureWidth < c.vibratoDepth)
        t = (1.0 / (2.0 * c.vibratoRate) - std::asin (c.captureWidth / c.vibratoDepth) / (pi * c.vibratoRate)) * 1000.0;
    decisionDelay = static_cast<int> (std::ceil (t / 1000.0 * c.sampleRate / c.hop));
    // Longer than the decision delay, so the due frame is still in the ring when its turn comes.
    historyLength = N / c.hop + decisionDelay + static_cast<int> (std::ceil (c.regionWindowMs / 1000.0 * c.sampleRate / c.hop)) + 1;

    if (fft != nullptr)
        tvnfFFTDestroy (&fft);
    if (tvnfFFTCreate (&fft, N, 1, tvnfWindowHann) != 0 || fft == nullptr)
        throw std::bad_alloc();
    float* w = fft->getWindow();
    // The same power as in PeakResynthesis::configure, which gives both windows the same shape.
    for (int i = 0; i < N; ++i)
    {
        const float sq = w[i] * w[i];
        w[i] = sq * sq;
    }
    envelopePitchFactor = 1.0f;
    formantFactor = 1.0f;
    envelopeMaxFrequency = 350.0f;
    envelopeEstimation.configure (N, c.sampleRate);
    envelopeEstimation.setMaxFrequency (envelopeMaxFrequency);

    // A new configuration starts with an empty history of the new length.
    if (history != nullptr)
        tvnfFree (history);
    history = nullptr;
    history = static_cast<SpectralFrame**> (tvnfMalloc (sizeof (SpectralFrame*) * static_cast<std::size_t> (historyLength), 16));
    for (int i = 0; i < historyLength; ++i)
        history[i] = nullptr;
    newest = -1;

    const int peakCapacity = N / 4;
    picker.configure (N);
    // Has to come before the tracker and the selected list, which take their sizes from its
    // candidate capacity.
    fundamentals.configure (c.sampleRate, peakCapacity, c.maxFundamental);
    onsets.configure (bins, peakCapacity, historyLength, c.onsetWindow);
    NoteTracker::Settings s;
    s.historyLength = historyLength;
    s.decisionDelay = decisionDelay;
    s.candidateCapacity = fundamentals.getCandidateCapacity();
    s.peakCapacity = peakCapacity;
    s.holdBaseFrames = msToFrames (c.holdBaseMs);
    tracker.configure (s);

    selected.resize (fundamentals.getCandidateCapacity() + 2);
    numSelected = 0;
    centring.resize (bins);
    ramp.resize (bins);
    reassignment.resize (bins);
    binCentre.resize (bins);
    rampWindow.resize (N);
    fftBuffer.resize (N);
    scratch.resize (N);
    for (int k = 0; k < bins; ++k)
    {
        // Moves the phase reference from the first sample to the middle of the window.
        // PeakResynthesis multiplies by the opposite angle before its inverse transform.
        const double angle = k * pi * (N - 1) / N;
        centring.getReal()[k] = static_cast<float> (std::cos (angle));
        centring.getImag()[k] = static_cast<float> (std::sin (angle));
        binCentre[k] = static_cast<float> (k * static_cast<double> (c.sampleRate) / N);
    }
    configured = true;
}

// The target list stays, but formant correction is switched off and its factor returns to 1, so a
// caller that wants it must set it again.
void PitchAnalysis::reset()
{
    if (history != nullptr)
        for (int i = 0; i < historyLength; ++i)
            history[i] = nullptr;
    newest = -1;
    numSelected = 0;
    onsets.reset();
    tracker.reset();
    formantCorrection = false;
    formantFactor = 1.0f;
}

void PitchAnalysis::setTrackerHoldMs (float ms)
{
    // Converted with the rate and hop in force now. configure does not repeat this, so hold times
    // have to be set again after it.
    tracker.setHoldFrames (msToFrames (ms));
}

void PitchAnalysis::setOnsetHoldMs (float ms)
{
    onsets.setHold (msToFrames (ms));
}

void PitchAnalysis::setEnvelopeMaxFrequency (float hz)
{
    envelopeMaxFrequency = hz;
    if (configured)
        envelopeEstimation.setMaxFrequency (hz);
}

int PitchAnalysis::buildTargetGrid (PitchRegion* grid, float inputReference, float targetReference, int octaves,
                                    const float* offsets, const bool* enabled, float& envelopePitchFactorOut)
{
    int n = 0;
    const float scale = targetReference / inputReference;
    // Runs through the octaves within each pitch class, so the grid is not in order of frequency;
    // setTargets sorts it. With a reference of 440 Hz, class 9 in octave 3 gives 440 Hz.
    for (int pc = 0; pc < 12; ++pc)
        for (int o = 0; o < octaves && n < maxTargets; ++o)
        {
            const float f = std::pow (2.0f, static_cast<float> (o)) * std::pow (2.0f, static_cast<float> (pc) / 12.0f)
                            * inputReference * 0.07432544f; // 2^(-45/12): C1 at A = 440 Hz
            if (f > 3000.0f)
                continue;
            PitchRegion& r = grid[n++];
            r.frequency = f;
            // Half a semitone down and up, so the ranges of neighbouring semitones meet without a
            // gap.
            r.lower = f * 0.9715319f;
            r.upper = f * 1.0293022f;
            r.ratio = std::pow (2.0f, offsets[pc] / 12.0f) * scale;
            r.enabled = enabled[pc];
        }
    // The envelope follows the average offset of the twelve classes, enabled or not: if each is
    // raised by 2 semitones and the references are equal, the factor is about 1.122.
    float mean = 0.0f;
    for (int pc = 0; pc < 12; ++pc)
        mean += offsets[pc];
    mean /= 12.0f;
    envelopePitchFactorOut = std::pow (2.0f, mean / 12.0f) * scale;
    return n;
}

bool PitchAnalysis::setTargets (const PitchRegion* list, int count)
{
    if (count < 0 || count > maxTargets)
        return false;
    // Each target must reach about 50 cents to both sides; the small allowance lets bounds of
    // exactly 50 cents pass despite rounding. The negated test also rejects NaN, and as it runs
    // before the sort, a refused list leaves the current targets untouched.
    const float t = std::pow (2.0f, 50.0f / 1200.0f) - 0.0001f;
    for (int i = 0; i < count; ++i)
        if (! (list[i].frequency / list[i].lower >= t && list[i].upper / list[i].frequency >= t))
            return false;
    // Insertion sort: stable and allocation-free (this runs at the start of a block).
    for (int i = 0; i < count; ++i)
    {
        int j = i;
        while (j > 0 && targets[j - 1].frequency > list[i].frequency)
        {
            targets[j] = targets[j - 1];
            --j;
        }
        targets[j] = list[i];
    }
    numTargets = count;
    return true;
}

// Multiplies the window by a ramp from -1 at its first sample to +1 at its last and correlates the
// two spectra bin by bin. A positive result means that the energy of the bin lies late in the
// window. It is not divided by the power, so it also grows with level.
void PitchAnalysis::computeReassignment (const float* window0, const ComplexVector& x)
{
    const int N = config.fftSize;
    const float scale = 2.0f / static_cast<float> (N - 1);
    for (int i = 0; i < N; ++i)
        rampWindow[i] = window0[i] * (static_cast<float> (i) * scale - 1.0f);
    fft->forward (fftBuffer.data(), rampWindow.data());
    intonixUnpackSpectrum (ramp, fftBuffer.data(), scratch.data(), N);
    for (int k = 0; k < bins; ++k)
        reassignment[k] = x.getReal()[k] * ramp.getReal()[k] + x.getImag()[k] * ramp.getImag()[k];
}

// Walks peaks and targets together in one pass; t never moves back, so both lists must be in
// ascending frequency. A range includes its lower bound but not its upper one, so a peak where two
// ranges meet belongs to the higher target.
void PitchAnalysis::assignTargetRatios (SpectralFrame& frame)
{
    if (numTargets == 0)
        return;
    const float highest = targets[numTargets - 1].upper;
    int t = 0;
    for (auto& peak : frame.peaks)
    {
        const float f = peak.frequency;
        if (f > highest)
            break;
        while (t < numTargets && targets[t].upper <= f)
            ++t;
        if (t >= numTargets || f < targets[t].lower)
            continue;
        const float enabled = targets[t].enabled ? 1.0f : 0.0f;
        // With a target of 440 Hz, a peak at 430 Hz, an amount of 0.5 and a target ratio of 1, the
        // result is about 1.0116, which brings the peak to 435 Hz. A disabled target applies its
        // ratio without the pull to its centre.
        peak.ratios[0] = targets[t].ratio * (1.0f + (targets[t].frequency / f - 1.0f) * amount * enabled);
    }
}

void PitchAnalysis::selectCandidates (const SpectralFrame& frame)
{
    const int found = fundamentals.estimate (frame, selected.data());
    float best = 0.0f;
    for (int i = 0; i < found; ++i)
        if (frame.peaks[selected[i]].frequency >= minCandidateFrequency)
            best = std::max (best, fundamentals.score[selected[i]]);
    // Relative to the strongest candidate above the frequency limit: a best score of 0.8 and -20
    // dB give a floor of 0.08.
    const float floor = best * std::pow (10.0f, candidateThresholdDb / 20.0f);
    numSelected = 0;
    for (int i = 0; i < found; ++i)
    {
        const int p = selected[i];
        // Compacts the list in place. The write position never passes i, so no candidate is lost
        // before it is read, and the order is kept.
        if (frame.peaks[p].frequency >= minCandidateFrequency && fundamentals.score[p] >= floor)
            selected[numSelected++] = p;
    }
}

void PitchAnalysis::estimateEnvelope (SpectralFrame& frame)
{
    const int M = std::max (1, envelopeEstimation.getOrder());
    const int K0 = (config.fftSize / 2) / M;
    float* env = frame.envelope.data();
    envelopeEstimation.estimate (frame.magnitude.data(), env);
    // Inverted before the warping: synthesis removes the envelope as measured and puts back the
    // warped one, and that difference is what shifts the formants.
    for (int k = 0; k < bins; ++k)
        frame.inverseEnvelope[k] = 1.0f / env[k];

    // Stretches the envelope by factor: at 2, bin 10 takes the value of bin 5. The direction of
    // each loop ensures that within the range a value is read before it is overwritten, upwards
    // when reading ahead and downwards when reading behind.
    auto warp = [env, this] (int from, int to, float factor)
    {
        if (factor < 1.0f)
            for (int i = from; i < to; ++i)
                env[i] = env[std::min (static_cast<int> (static_cast<float> (i) / factor), bins - 1)];
        else if (factor > 1.0f)
            for (int i = to - 1; i >= from; --i)
                env[i] = env[std::max (static_cast<int> (static_cast<float> (i) / factor), 0)];
    };
    const int K = std::min (bins, static_cast<int> (static_cast<float> (K0) * envelopePitchFactor));
    warp (0, K, envelopePitchFactor);
    warp (std::max (K, 0), bins, formantFactor);
    frame.envelopeValid = true;
}

SpectralFrame* PitchAnalysis::analyseFrame (SpectralFrame& frame, float* const* windows)
{
    if (! configured)
        return nullptr;
    const int N = config.fftSize;
    const int L = historyLength;
    newest = (newest + 1) % L;
    // The ring keeps only the pointer, so the frame must stay alive at least until the next one
    // has been compared with it and it has come back as due.
    history[newest] = &frame;
    frame.analysisSlot = newest;
    frame.peaks.clear();
    frame.envelopeValid = false;
    for (int k = 0; k < bins; ++k)
        frame.binStates[k] = 1; // bins without a peak count as steady

    // A silent window (a pause, the silence an engine hears after a reset) has a zero
    // spectrum and a zero reassignment: no transform needed.
    bool silent = true;
    for (int c = 0; c < frame.getNumChannels() && silent; ++c)
        silent = std::all_of (windows[c], windows[c] + N, [] (float x) { return x == 0.0f; });
    for (int c = 0; c < frame.getNumChannels(); ++c)
    {
        if (silent)
        {
            frame.spectra[c].setZero();
            continue;
        }
        fft->forward (fftBuffer.data(), windows[c]);
        intonixUnpackSpectrum (frame.spectra[c], fftBuffer.data(), scratch.data(), N);
    }
    frame.spectra[0].getMagnitude (frame.magnitude);
    if (silent)
        reassignment.setZero();
    else
        computeReassignment (windows[0], frame.spectra[0]);

    const float* mag = frame.magnitude.data();
    const int numPeaks = picker.pick (mag, bins);
    for (int i = 0; i < numPeaks; ++i)
    {
        SpectralPeak* p = frame.peaks.push();
        // A full list drops the remaining peaks, which are the highest ones, as the picker walks
        // upwards.
        if (p == nullptr)
            break;
        const int k = picker.peakBin[i];
        p->peakBin = k;
        p->lowerBin = picker.lowerBin[i];
        p->upperBin = picker.upperBin[i];
        // Fits a parabola through the peak bin and its two neighbours, so the picker must not
        // return the first or last bin.
        QuadraticPeakInterpolation::vertex (binCentre[k - 1], mag[k - 1], binCentre[k], mag[k], binCentre[k + 1], mag[k + 1],
                                            p->frequency, p->amplitude);
    }
    // The picker walks upwards and the vertex stays within a bin of its maximum, so the
    // list is already nearly sorted; an insertion sort finishes it without allocating.
    for (int i = 1; i < frame.peaks.size(); ++i)
    {
        SpectralPeak p = frame.peaks[i];
        int j = i;
        while (j > 0 && frame.peaks[j - 1].frequency > p.frequency)
        {
            frame.peaks[j] = frame.peaks[j - 1];
            --j;
        }
        frame.peaks[j] = p;
    }

    const SpectralFrame* previous = history[(newest - 1 + L) % L];
    // There is nothing to compare with on the first frame after a reset, or if the same frame is
    // passed twice in a row.
    if (previous == nullptr || previous == &frame)
    {
        for (int k = 0; k < bins; ++k)
            frame.binStates[k] = 3;
    }
    else
    {
        onsets.classify (frame, *previous, reassignment.data());
    }

    // Must follow computeReassignment, which pairs these spectra with a ramp spectrum that is not
    // centred. The factors have magnitude 1, so the stored magnitudes remain valid.
    for (int c = 0; c < frame.getNumChannels(); ++c)
        frame.spectra[c].multiply (centring);

    assignTargetRatios (frame);
    selectCandidates (frame);
    tracker.track (frame, selected.data(), numSelected);

    // Null for the first decisionDelay frames. With a ring of 10 and a delay of 3, slot 1 leads
    // back to slot 8.
    SpectralFrame* due = history[(newest - decisionDelay + L) % L];
    if (due != nullptr)
    {
        NoteTracker::Decision d;
        d.targets = targets;
        d.numTargets = numTargets;
        d.amount = amount;
        // The weight of the previous ratio per hop. Over ratioSmoothingMs the weights multiply to
        // exp (-2.2), about 0.11, so some 89 % of a change has been made by then.
        d.smoothing = std::exp (static_cast<float> (config.hop) * -2.2f / config.sampleRate / (ratioSmoothingMs / 1000.0f));
        d.highestHarmonicFrequency = highestHarmonicFrequency;
        d.maxHarmonic = maxHarmonic;
        d.harmonicToleranceCents = harmonicToleranceCents;
        tracker.decide (*due, d);
    }

    if (formantCorrection)
        estimateEnvelope (frame);

    for (auto& peak : frame.peaks)
        if (peak.state == 3)
            for (float& w : peak.weights)
                w *= onsetGain;
    return due;
}

void PitchAnalysis::pitchClassWeights (float* out, float referenceHz) const
{
    std::fill (out, out + 12, 0.0f);
    if (newest < 0 || history[newest] == nullptr)
        return;
    const SpectralFrame& frame = *history[newest];
    for (int i = 0; i < numSelected; ++i)
    {
        const SpectralPeak& p = frame.peaks[selected[i]];
        // Semitone number with the reference at 69: 262 Hz against 440 Hz gives 60.02, rounded to
        // 60, which is class 0.
        const double m = std::log (p.frequency / referenceHz) * 12.0 / std::log (2.0) + 69.0;
        // Rounds away from zero on both sides. The remainder of a negative number is negative in
        // C++, hence the 12 added below.
        int pc = static_cast<int> (m >= 0.0 ? m + 0.5 : m - 0.5) % 12;
        if (pc < 0)
            pc += 12;
        out[pc] += p.amplitude;
    }
    float sum = 0.0f;
    for (int i = 0; i < 12; ++i)
        sum += std::fabs (out[i]);
    // Scales the weights to a sum of 1; without candidates they stay 0.
    if (sum > 0.0f)
        for (int i = 0; i < 12; ++i)
            out[i] /= sum;
}
