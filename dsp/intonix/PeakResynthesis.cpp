/*
 * Rebuilds sound from decided spectral frames, one hop per call. synthesise puts the frame into a
 * ring of frame pointers and sends its peaks, according to their state, to steady, onsetRising or
 * onsetDone. These add the peak's bins, moved by shift where a ratio differs from 1, to a shared
 * output spectrum, which is then inverse-transformed, windowed and overlap-added before moveOn
 * takes out the finished hop. Between hops, the phases and magnitudes of the last output let a
 * moved partial run on without a break, and lastSteady remembers for each bin the ring slot that
 * last held it as steady. configure has to run first, since it allocates the buffers.
 */
#include "dsp/intonix/PeakResynthesis.h"

#include "dsp/basics/tvnfRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
constexpr double pi = 3.14159265358979323846;
}

PeakResynthesis::~PeakResynthesis()
{
    if (fft != nullptr)
        tvnfFFTDestroy (&fft);
    // Only the array of pointers is released; the frames themselves belong to the caller.
    if (history != nullptr)
        tvnfFree (history);
}

void PeakResynthesis::configure (float rate, int N, int hopSize, int numChannels, float regionWindowMs)
{
    tvnfInit (-1);
    sampleRate = rate;
    fftSize = N;
    hop = hopSize;
    channels = numChannels;
    bins = N / 2 + 1;
    // The ring spans one window, the region window rounded up to whole hops, and one slot more.
    // With N = 4096, a hop of 1024, 44100 Hz and 40 ms this is 4 + 2 + 1 = 7 frames.
    historyLength = N / hop + static_cast<int> (std::ceil (regionWindowMs / 1000.0f * rate / static_cast<float> (hop))) + 1;

    if (fft != nullptr)
        tvnfFFTDestroy (&fft);
    if (tvnfFFTCreate (&fft, N, 1, tvnfWindowHann) != 0 || fft == nullptr)
        throw std::bad_alloc();
    float* w = fft->getWindow();
    // The window is raised to the fourth power in place, so a value of 0.5 becomes 0.0625. The
    // normaliser below and the overlap-add in synthesise both fetch it through getWindow and so
    // agree on its shape.
    for (int i = 0; i < N; ++i)
    {
        const float sq = w[i] * w[i];
        w[i] = sq * sq;
    }

    if (history != nullptr)
        tvnfFree (history);
    history = static_cast<SpectralFrame**> (tvnfMalloc (sizeof (SpectralFrame*) * static_cast<std::size_t> (historyLength), 16));
    inverseCentring.resize (bins);
    // Unit factors that undo the centring PitchAnalysis applies to its spectra: the angle is the
    // negative of the one used there, so the two factors multiply to 1 and the phase reference
    // returns from the middle of the window to its first sample.
    for (int k = 0; k < bins; ++k)
    {
        const double angle = -k * pi * (N - 1) / N;
        inverseCentring.getReal()[k] = static_cast<float> (std::cos (angle));
        inverseCentring.getImag()[k] = static_cast<float> (std::sin (angle));
    }
    lastSteady.resize (bins);
    for (auto* set : { &shiftScratch, &oldScratch, &output })
    {
        set->reset (new ComplexVector[static_cast<std::size_t> (channels)]);
        for (int c = 0; c < channels; ++c)
            (*set)[static_cast<std::size_t> (c)].resize (bins);
    }
    previousPhase.init (channels, bins, true);
    previousMagnitude.resize (bins);
    accumulator.init (channels, N, true);
    packed.resize (N);
    transformed.resize (N);
    normaliser.resize (N);

    // 1 / the overlap of the squared window at each position of the first hop.
    Vector<float> r (N);
    // Number of windows that overlap at one position, rounded up: 4 for N = 4096 and a hop of
    // 1024.
    const int passes = (N + hop - 1) / hop;
    for (int pass = 0; pass < passes; ++pass)
    {
        for (int i = 0; i < N; ++i)
            r[i] += w[i] * w[i];
        std::memmove (r.data(), r.data() + hop, sizeof (float) * static_cast<std::size_t> (N - hop));
        std::fill (r.data() + N - hop, r.data() + N, 0.0f);
    }
    // A position where the overlap sums to nothing gets 0 instead of an infinite gain. moveOn
    // reads only the first hop entries.
    for (int i = 0; i < N; ++i)
        normaliser[i] = r[i] > 0.0f ? 1.0f / r[i] : 0.0f;
    configured = true;
    reset();
}

// Expects the ring that configure allocates. Frames still held are dropped here, not handed back,
// so their owner has to reclaim them by itself.
void PeakResynthesis::reset()
{
    for (int i = 0; i < historyLength; ++i)
        history[i] = nullptr;
    newest = -1;
    accumulator.clear();
    previousPhase.clear();
    previousMagnitude.setZero();
    // Slot 0 is where the first frame after a reset goes, so that frame finds an age of 0 for its
    // bins and is treated as having no older frame to reach back to.
    lastSteady.setZero();
}

// A range that is empty or reaches outside the spectrum is skipped as a whole, not clipped. shift
// relies on this when it returns an empty range.
void PeakResynthesis::addRegion (const ComplexVector* src, int lower, int upper, float weight)
{
    if (lower < 0 || lower > upper || upper >= bins)
        return;
    for (int c = 0; c < channels; ++c)
    {
        float* dr = output[c].getReal();
        float* di = output[c].getImag();
        const float* sr = src[c].getReal();
        const float* si = src[c].getImag();
        for (int j = lower; j <= upper; ++j)
        {
            dr[j] += sr[j] * weight;
            di[j] += si[j] * weight;
        }
    }
}

void PeakResynthesis::subtractRegion (const ComplexVector* src, int lower, int upper)
{
    addRegion (src, lower, upper, -1.0f);
}

void PeakResynthesis::copyRegion (ComplexVector* dst, const ComplexVector* src, int lower, int upper)
{
    if (lower < 0 || lower > upper || upper >= bins)
        return;
    for (int c = 0; c < channels; ++c)
    {
        std::copy (src[c].getReal() + lower, src[c].getReal() + upper + 1, dst[c].getReal() + lower);
        std::copy (src[c].getImag() + lower, src[c].getImag() + upper + 1, dst[c].getImag() + lower);
    }
}

// Moves one peak region by the ratio x into shiftScratch and returns the bins it wrote. Bins
// outside that range keep what earlier calls left there, so callers must add only the returned
// range. Every bin moves by the same distance delta, which keeps the shape of the peak instead of
// stretching it.
PeakResynthesis::Range PeakResynthesis::shift (const SpectralPeak& peak, float x, const ComplexVector* src)
{
    const int l = peak.lowerBin, u = peak.upperBin, k = peak.peakBin;
    const float f = peak.frequency;
    // The distance in bins. A peak at bin 20.0 with x = 1.12 moves by 2.4, and the numbers below
    // follow this peak with a region of bins 17 to 23.
    const float delta = std::max (0.0f, f / (sampleRate / static_cast<float> (fftSize))) * (x - 1.0f);
    // The left edge starts one bin before the region, to cover the slope between it and its lower
    // neighbour: 16 + 2.4 = 18.4, so the first bin written is 19. The last is floor (25.4) = 25.
    const float g = static_cast<float> (l < 2 ? 0 : l - 1) + delta;
    Range range;
    range.first = std::max (0, static_cast<int> (std::ceil (g)));
    range.last = std::min (static_cast<int> (std::floor (static_cast<float> (u) + delta)), bins - 1);
    if (range.first > range.last)
        return range;

    // Linear interpolation for a fractional move: s = 3 and alpha = 0.6, so bin j takes 0.4 of
    // source bin j - 3 and 0.6 of bin j - 2, which is the source at j - 2.4. Source bins beyond
    // either end of the spectrum read as 0.
    const int s = static_cast<int> (std::ceil (delta));
    const float alpha = static_cast<float> (s) - delta;
    for (int c = 0; c < channels; ++c)
    {
        const float* sr = src[c].getReal();
        const float* si = src[c].getImag();
        float* dr = shiftScratch[c].getReal();
        float* di = shiftScratch[c].getImag();
        for (int j = range.first; j <= range.last; ++j)
        {
            const int m = j - s;
            const float r0 = m >= 0 && m < bins ? sr[m] : 0.0f;
            const float i0 = m >= 0 && m < bins ? si[m] : 0.0f;
            const float r1 = m + 1 >= 0 && m + 1 < bins ? sr[m + 1] : 0.0f;
            const float i1 = m + 1 >= 0 && m + 1 < bins ? si[m + 1] : 0.0f;
            dr[j] = r0 * (1.0f - alpha) + r1 * alpha;
            di[j] = i0 * (1.0f - alpha) + i1 * alpha;
        }
    }

    const float extent = static_cast<float> (u) + delta - static_cast<float> (range.last);
    // A region moved up can leave a gap above it, as its upper neighbour moves further, so one
    // more bin may be added. Here 0.4 is left over and the limit is 1 - 7 * 0.12 = 0.16, so bin 26
    // is added. With x below 1 the limit lies above 1 and the test fails.
    if (extent > 1.0f - static_cast<float> (u - l + 1) * (x - 1.0f) && range.last < bins - 1 && u >= 1)
    {
        range.last += 1;
        // How far beyond bin u the added bin lies in the source: bin 26 comes from 23.6, so beta
        // is 0.6. Magnitude and phase are each extended in a straight line from the last two bins.
        const float beta = std::ceil (g) - g;
        for (int c = 0; c < channels; ++c)
        {
            const float* sr = src[c].getReal();
            const float* si = src[c].getImag();
            const float m1 = std::hypot (sr[u], si[u]), m0 = std::hypot (sr[u - 1], si[u - 1]);
            const float p1 = std::atan2 (si[u], sr[u]), p0 = std::atan2 (si[u - 1], sr[u - 1]);
            const float magnitude = m1 + (m1 - m0) * beta;
            const float phase = p1 + (p1 - p0) * beta;
            shiftScratch[c].getReal()[range.last] = magnitude * std::cos (phase);
            shiftScratch[c].getImag()[range.last] = magnitude * std::sin (phase);
        }
    }

    const double rounded = std::round (static_cast<double> (k) * x); // half away from zero
    // The bin where the peak lands, 22 in the example (20 * 1.12 = 22.4). It indexes the previous
    // output's phases and magnitudes, hence the clamp to the spectrum.
    const int i0 = std::max (0, std::min (static_cast<int> (rounded), bins - 1));
    if (peak.state == 1 && peak.stateChanged && ! carriesOnOutput (i0, range, src[0], k))
    {
        // A partial that has just become steady keeps its own phase, advanced by the move;
        // one that carries on what the last hop put at its place keeps that going instead,
        // since a phase set anew there cancels what the overlap still holds of the last hops.
        const float angle = static_cast<float> (hop) * (2.0f * static_cast<float> (pi) / static_cast<float> (fftSize)) * delta;
        // One angle turns every bin of every channel, so the phase relations within the region and
        // between the channels stay as they were. With a hop of a quarter window and delta = 2.4
        // the turn is 1.2 pi.
        const float cr = std::cos (angle), ci = std::sin (angle);
        for (int c = 0; c < channels; ++c)
        {
            float* dr = shiftScratch[c].getReal();
            float* di = shiftScratch[c].getImag();
            for (int j = range.first; j <= range.last; ++j)
            {
                const float re = dr[j], im = di[j];
                dr[j] = re * cr - im * ci;
                di[j] = re * ci + im * cr;
            }
        }
        return range;
    }

    // The phase the moved partial must have now: what the last output held where it lands, plus
    // the advance of frequency x * f over one hop. The whole region takes this one phase and keeps
    // only its magnitudes, which suits centred spectra, where the main lobe of a steady partial
    // has nearly the same phase in each bin.
    const float E = static_cast<float> (hop * (2.0 * pi * x * f / sampleRate)) + previousPhase[0][i0];
    const float er = std::cos (E), ei = std::sin (E);
    {
        float* dr = shiftScratch[0].getReal();
        float* di = shiftScratch[0].getImag();
        for (int j = range.first; j <= range.last; ++j)
        {
            const float m = std::hypot (dr[j], di[j]);
            dr[j] = m * er;
            di[j] = m * ei;
        }
    }
    for (int c = 1; c < channels; ++c)
    {
        float* dr = shiftScratch[c].getReal();
        float* di = shiftScratch[c].getImag();
        for (int j = range.first; j <= range.last; ++j)
        {
            // The other channels keep their phase difference to channel 0, so the stereo image
            // survives the move. It is read from the unmoved source at the same distance from the
            // peak: output bin 24 looks at source bin 24 + 20 - 22 = 22.
            const int jj = std::min (std::max (j + k - i0, 0), bins - 1);
            const float difference = std::atan2 (src[c].getImag()[jj], src[c].getReal()[jj])
                                     - std::atan2 (src[0].getImag()[jj], src[0].getReal()[jj]);
            const float m = std::hypot (dr[j], di[j]);
            dr[j] = m * std::cos (difference + E);
            di[j] = m * std::sin (difference + E);
        }
    }
    return range;
}

bool PeakResynthesis::carriesOnOutput (int i0, Range range, const ComplexVector& src, int peakBin) const
{
    // The moved partial's own level where it lands, against what the last hop put there.
    float here = 0.0f;
    if (i0 >= range.first && i0 <= range.last)
        here = std::hypot (shiftScratch[0].getReal()[i0], shiftScratch[0].getImag()[i0]);
    else if (peakBin >= 0 && peakBin < bins)
        here = std::hypot (src.getReal()[peakBin], src.getImag()[peakBin]);
    // The test for a level above 0 matters after a reset or silence, when the previous magnitudes
    // are 0 and 0 >= 0 would count as carrying on.
    return here > 0.0f && previousMagnitude[i0] >= carryOnShare * here;
}

bool PeakResynthesis::continuesOldPartial (const SpectralFrame& frame, const SpectralPeak& peak) const
{
    int age = 0;
    const int d = oldestSlot (frame.synthesisSlot, peak, age);
    const SpectralFrame* old = history[d];
    // An age of 0 means the slot found is this frame's own, and -1 that the region holds no valid
    // bin; neither gives an older frame to compare with.
    if (age <= 0 || old == nullptr)
        return false;
    // The old peak whose region holds this peak's bin: the regions follow one another in
    // the frequency order of the peaks.
    const auto* p = std::lower_bound (old->peaks.begin(), old->peaks.end(), peak.peakBin,
                                      [] (const SpectralPeak& q, int bin) { return q.upperBin < bin; });
    // Positive values are needed for the logarithm and the divisions that follow.
    if (p == old->peaks.end() || p->lowerBin > peak.peakBin || p->frequency <= 0.0f || p->amplitude <= 0.0f)
        return false;
    // From 440 to 446 Hz is about 23 cents and passes; a level going from 0.4 to 0.5 is a factor
    // of 1.25 and passes too.
    const float cents = 1200.0f * std::log2 (peak.frequency / p->frequency);
    const float level = peak.amplitude / p->amplitude;
    return std::abs (cents) < continuationCents && level > 1.0f / continuationLevel && level < continuationLevel;
}

void PeakResynthesis::steady (SpectralFrame& frame, const SpectralPeak& peak)
{
    for (int i = 0; i < peak.entryCount; ++i)
    {
        // A ratio of exactly 1 adds the bins untouched, with the phases of the input; any other
        // ratio goes through shift and its phase propagation.
        if (peak.ratios[i] == 1.0f)
        {
            addRegion (frame.spectra.get(), peak.lowerBin, peak.upperBin, peak.weights[i]);
        }
        else
        {
            const Range r = shift (peak, peak.ratios[i], frame.spectra.get());
            addRegion (shiftScratch.get(), r.first, r.last, peak.weights[i]);
        }
    }
}

// Finds, among the bins of the peak, the one that has gone longest without being steady, and
// returns its slot with the age in frames. Slots wrap around the ring: with a length of 7, slot 1
// and a last steady slot of 5 give 1 - 5 + 7 = 3. Without a valid bin the given slot comes back
// with an age of -1.
int PeakResynthesis::oldestSlot (int slot, const SpectralPeak& peak, int& age) const
{
    int best = slot;
    age = -1;
    for (int j = std::max (0, peak.lowerBin); j <= std::min (peak.upperBin, bins - 1); ++j)
    {
        int a = slot - lastSteady[j];
        if (a < 0)
            a += historyLength;
        if (a > age)
        {
            age = a;
            best = lastSteady[j];
        }
    }
    return best;
}

// Holds an attack back while it rises: where an older steady frame exists, nothing of the new
// frame is added, and the old frame's peaks inside the region go on in its place. Without such a
// frame the new bins pass unshifted.
void PeakResynthesis::onsetRising (SpectralFrame& frame, SpectralPeak& peak)
{
    const int l = peak.lowerBin, u = peak.upperBin;
    int age = 0;
    const int d = oldestSlot (frame.synthesisSlot, peak, age);
    SpectralFrame* old = history[d];
    if (age <= 0 || old == nullptr)
    {
        addRegion (frame.spectra.get(), l, u, 1.0f);
        return;
    }
    const float binWidth = sampleRate / static_cast<float> (fftSize);
    for (auto& p : old->peaks)
    {
        if (p.frequency < static_cast<float> (l) * binWidth || p.frequency > static_cast<float> (u + 1) * binWidth)
            continue;
        const int v = std::max (p.lowerBin, 1) - 1;
        // Cleared for each old peak, because shift also reads bins next to the region and would
        // mix in what the previous peak left.
        for (int c = 0; c < channels; ++c)
            oldScratch[c].setZero();
        copyRegion (oldScratch.get(), old->spectra.get(), v, p.upperBin);
        // The old partial continued over the hops since it was last steady.
        const float angle = static_cast<float> (p.frequency * hop * age * 2.0 * pi / sampleRate);
        const float cr = std::cos (angle), ci = std::sin (angle);
        for (int c = 0; c < channels; ++c)
            for (int j = v; j <= p.upperBin && j < bins; ++j)
            {
                float& re = oldScratch[c].getReal()[j];
                float& im = oldScratch[c].getImag()[j];
                const float r0 = re, i0 = im;
                re = r0 * cr - i0 * ci;
                im = r0 * ci + i0 * cr;
            }
        const int entries = std::max (1, p.entryCount);
        for (int j = 0; j < entries; ++j)
        {
            if (p.ratios[j] == 1.0f)
            {
                addRegion (oldScratch.get(), v, p.upperBin, p.weights[j]);
            }
            else
            {
                peak.ratios[j] = p.ratios[j];
                peak.weights[j] = p.weights[j];
                const Range r = shift (p, p.ratios[j], oldScratch.get());
                addRegion (shiftScratch.get(), r.first, r.last, p.weights[j]);
            }
        }
    }
}

// Lets the finished attack through without moving it while the partial beneath it stays corrected:
// the output is the new frame minus the old one plus the old one moved. If a bin holds 0.9 now and
// held 0.3 before, 0.6 goes out in place and 0.3 is moved.
void PeakResynthesis::onsetDone (SpectralFrame& frame, const SpectralPeak& peak)
{
    const int l = peak.lowerBin, u = peak.upperBin;
    if (peak.entryCount == 1 && peak.ratios[0] == 1.0f)
    {
        addRegion (frame.spectra.get(), l, u, peak.weights[0]);
        return;
    }
    int age = 0;
    const int d = oldestSlot (frame.synthesisSlot, peak, age);
    // With no older frame the frame stands in for itself, so the first two terms cancel and the
    // whole region is simply moved.
    SpectralFrame* old = history[d] != nullptr ? history[d] : &frame;
    const int v = std::max (l, 1) - 1;
    for (int c = 0; c < channels; ++c)
        oldScratch[c].setZero();
    copyRegion (oldScratch.get(), old->spectra.get(), v, u);
    addRegion (frame.spectra.get(), v, u, 1.0f);
    subtractRegion (oldScratch.get(), v, u);
    for (int i = 0; i < peak.entryCount; ++i)
    {
        if (peak.ratios[i] == 1.0f)
        {
            addRegion (oldScratch.get(), l, u, peak.weights[i]);
        }
        else
        {
            const Range r = shift (peak, peak.ratios[i], oldScratch.get());
            addRegion (shiftScratch.get(), r.first, r.last, peak.weights[i]);
        }
    }
}

SpectralFrame* PeakResynthesis::synthesise (SpectralFrame* frame, float* const* out)
{
    for (int c = 0; c < channels; ++c)
        output[c].setZero();
    if (! configured || frame == nullptr)
    {
        // Nothing leaves the history on a silent hop, so no frame is handed back twice.
        for (int c = 0; c < channels; ++c)
            std::fill (out[c], out[c] + hop, 0.0f);
        return nullptr;
    }
    // Read before the slot is overwritten. It is null until the ring has filled: with 7 slots, the
    // eighth frame returns the first.
    SpectralFrame* leaving = newest < 0 ? nullptr : history[(newest + 1) % historyLength];
    newest = (newest + 1) % historyLength;
    history[newest] = frame;
    frame->synthesisSlot = newest;

    // Flattens the spectrum so that moved partials do not take the formants along; the envelope is
    // put back after the moves. This changes the frame itself, so later onsets that reach back to
    // it also find it flattened.
    if (frame->envelopeValid)
        for (int c = 0; c < channels; ++c)
            frame->spectra[c].multiplyReal (frame->inverseEnvelope);

    for (auto& peak : frame->peaks)
    {
        // A peak can have a ratio without a counted entry, since PitchAnalysis::assignTargetRatios
        // writes ratios[0] and leaves entryCount alone.
        if (peak.entryCount == 0)
            peak.entryCount = 1;
        if (peak.state == 1)
        {
            for (int j = std::max (0, peak.lowerBin); j <= std::min (peak.upperBin, bins - 1); ++j)
                lastSteady[j] = newest;
            steady (*frame, peak);
        }
        else if ((peak.state == 2 || peak.state == 3) && continuesOldPartial (*frame, peak))
        {
            // Marked as an onset, but only carrying on the partial its place held (a loop
            // that joins itself within a fraction of a period moves its phase a little): it
            // goes on as the steady partial it is. Taken as an onset, its old self would go
            // on corrected beside an uncorrected difference of up to twice its level.
            for (int j = std::max (0, peak.lowerBin); j <= std::min (peak.upperBin, bins - 1); ++j)
                lastSteady[j] = newest;
            steady (*frame, peak);
        }
        else if (peak.state == 2)
        {
            onsetRising (*frame, peak);
        }
        else if (peak.state == 3)
        {
            onsetDone (*frame, peak);
        }
    }

    if (frame->peaks.size() == 0)
    {
        // Nothing was added (silence): the spectrum is zero, its phases 0 and its inverse
        // transform adds nothing to the overlap-add; only the accumulator moves on. A reset
        // engine hears a window of silence first, which thus costs no transforms.
        for (int c = 0; c < channels; ++c)
        {
            std::fill (previousPhase[c], previousPhase[c] + bins, 0.0f);
            moveOn (c, out[c]);
        }
        previousMagnitude.setZero();
        return leaving;
    }

    const float scale = 1.0f / static_cast<float> (fftSize);
    const float* window = fft->getWindow();
    // Taken before the centring and the flattening are undone below, because shift compares and
    // continues phases of centred, flattened spectra on the next hop.
    for (int c = 0; c < channels; ++c)
    {
        float* phase = previousPhase[c];
        const float* re = output[c].getReal();
        const float* im = output[c].getImag();
        for (int k = 0; k < bins; ++k)
            phase[k] = std::atan2 (im[k], re[k]);
    }
    for (int k = 0; k < bins; ++k)
        previousMagnitude[k] = std::hypot (output[0].getReal()[k], output[0].getImag()[k]);
    for (int c = 0; c < channels; ++c)
    {
        ComplexVector& y = output[c];
        y.multiply (inverseCentring);
        if (frame->envelopeValid)
            y.multiplyReal (frame->envelope);
        intonixPackSpectrum (packed.data(), y, transformed.data(), fftSize);
        fft->inverse (transformed.data(), packed.data());
        float* acc = accumulator[c];
        // Windowed again after the inverse transform, which is why the normaliser is built from
        // the squared window.
        for (int i = 0; i < fftSize; ++i)
            acc[i] += transformed[i] * scale * window[i];
        moveOn (c, out[c]);
    }
    return leaving;
}

void PeakResynthesis::moveOn (int channel, float* out)
{
    float* acc = accumulator[channel];
    // The first hop has received its last window and can leave; the rest still gathers later
    // frames, so only the copy in out is normalised. The cleared tail is where the next frame's
    // newest samples are added.
    std::copy (acc, acc + hop, out);
    std::memmove (acc, acc + hop, sizeof (float) * static_cast<std::size_t> (fftSize - hop));
    std::fill (acc + fftSize - hop, acc + fftSize, 0.0f);
    for (int i = 0; i < hop; ++i)
        out[i] *= normaliser[i];
}
