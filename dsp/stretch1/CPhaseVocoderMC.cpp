/*
 * Turns each hop of input into a hop of time-scaled output by changing phases in the spectrum and
 * overlap-adding the result. Analysis fills a channel's spectrum and phases; for channel 0 it also
 * supplies the magnitudes and phase advances from which the peak rotations are found. Synthesis of
 * every channel reads those shared rotations, so channel 0 has to run first in a frame. Hop
 * changes rebuild the window and normaliser and rescale output still waiting in the overlap
 * buffers.
 */
#include "dsp/stretch1/CPhaseVocoderMC.h"

#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"
#include "dsp/stretch/tvnfPeakPicking.h"
#include "dsp/stretch/tvnfVocoderMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace tvnf::vocoder;

namespace
{
void copyFloats (float* dst, const float* src, int n)
{
    std::memcpy (dst, src, sizeof (float) * static_cast<std::size_t> (n));
}
} // namespace

CPhaseVocoderMC::CPhaseVocoderMC()
{
    tvnfInit (-1);
}

CPhaseVocoderMC::~CPhaseVocoderMC() = default;

int CPhaseVocoderMC::init (int frameSize, int synthesisHop, int analysisHop, int channels)
{
    N = frameSize;
    half = N / 2;
    numChannels = channels;
    anaHop = analysisHop;
    synHop = synthesisHop;
    const int B = half + 1;

    frame.init (channels, N, true);
    spectrum.init (channels, N, true);
    previousPhase.init (channels, B, true);
    synthesisPhase.init (channels, B, true);
    // The overlap-add buffer holds one frame and room for the shift.
    overlap.init (channels, 2 * N, true);
    window.init (1, N, true);
    hamming.init (1, N, true);
    sumScratch.init (1, N, true);
    for (int i = 0; i < N; ++i)
        hamming[0][i] = 0.53836 - 0.46164 * std::cos (2.0 * 3.14159265358979323846 * i / (N - 1));
    // Zero matches no real power, so buildWindow has to build the window even when init is called
    // again.
    windowPower = 0;
    normaliser.init (2, N, true);
    expectedAdvance.init (1, B, true);
    magnitudeHistory.init (3, B, true);
    advance.init (1, B, true);
    phase.init (channels, B, true);
    rotationCos.init (1, B, true);
    rotationSin.init (1, B, true);
    rotationAngle.init (1, B, true);
    work.init (2, N, true);
    peaks.init (1, B, true);
    regionMap.init (1, B, true);
    peakScratch.init (1, B, true);

    if (fft.create (N) != tvnfOk || fft.get() == nullptr)
        return tvnfErrMemory;

    // The window comes first because the normaliser sums its squares.
    buildWindow();
    buildNormaliser (normaliser[0], synHop);
    clear();
    return tvnfOk;
}

// More overlap allows a higher, narrower power of the base window: a hop of N / 2 gives log2(3)
// and power 1, N / 4 gives log2(5) and power 2, N / 8 gives log2(9) and power 3, the cap.
void CPhaseVocoderMC::buildWindow()
{
    const double overlapCount = static_cast<double> (N) / anaHop + 1.0;
    int power = std::min (3, static_cast<int> (std::floor (std::log2 (overlapCount))));
    if (power < 2)
        power = 1;
    // The window depends on the hop only through its power: hop changes (every factor
    // change) mostly keep it.
    if (power != windowPower)
    {
        windowPower = power;
        const double* h = hamming[0];
        float* w = window[0];
        for (int i = 0; i < N; ++i)
        {
            double v = h[i];
            for (int k = 1; k < power; ++k)
                v *= h[i];
            w[i] = static_cast<float> (v);
        }
    }
    // Phase a bin-centred sinusoid gains over one analysis hop. It depends on the hop itself, so
    // it is refreshed even when the window is kept.
    float* e = expectedAdvance[0];
    for (int k = 0; k <= half; ++k)
        e[k] = static_cast<float> (2.0 * 3.14159265358979323846 * anaHop * k / N);
}

// Position i of the accumulator holds the newest frame at i, the one before at i + hop, and so on.
// For N = 8 and hop 2, norm[1] is 1 / (w[1]² + w[3]² + w[5]² + w[7]²).
void CPhaseVocoderMC::buildNormaliser (float* norm, int hop)
{
    // norm[i] = 1 / (sum of w² at i, i + hop, i + 2·hop, ... below N): summed from the end,
    // each position adds its own square to the sum one hop later.
    const float* w = window[0];
    double* sum = sumScratch[0];
    for (int i = N - 1; i >= 0; --i)
    {
        sum[i] = static_cast<double> (w[i]) * w[i] + (i + hop < N ? sum[i + hop] : 0.0);
        norm[i] = sum[i] > 0.0 ? static_cast<float> (1.0 / sum[i]) : 1.0f;
    }
}

void CPhaseVocoderMC::setHops (int synthesisHop, int analysisHop, float newRatio)
{
    const bool anaChanged = analysisHop != anaHop;
    const bool synChanged = synthesisHop != synHop;
    if (anaChanged)
    {
        anaHop = analysisHop;
        buildWindow();
    }
    if (anaChanged || synChanged)
    {
        // Pending overlap-add content at position i holds the frames summed under the old
        // hops, i.e. the signal over the old normaliser at i; re-weight it sample by sample
        // (old over new) so that it reads as if summed under the new hops. One scalar for the
        // whole buffer leaves a step at every hop change.
        copyFloats (normaliser[1], normaliser[0], N);
        buildNormaliser (normaliser[0], synthesisHop);
        // Before the first frame nothing is pending. Later, an old weight of 0.5 and a new one of
        // 0.25 scale the pending sample by 2, so its normalised value stays the same.
        if (frameCount > 0)
        {
            float* ratio = normaliser[1];
            tvnfDiv (ratio, normaliser[0], N);
            for (int c = 0; c < numChannels; ++c)
                tvnfMul (overlap[c], ratio, N);
        }
    }
    synHop = synthesisHop;
    // leadPhases still uses the former ratio in its next run and adopts this one at the end.
    pendingRatio = newRatio;
}

void CPhaseVocoderMC::setBinLimit (int limit)
{
    binLimit = std::clamp (limit, 0, half);
}

// Hops, window and normaliser survive, but the ratio falls back to 1, so setHops has to supply it
// again.
void CPhaseVocoderMC::clear()
{
    frame.clear();
    spectrum.clear();
    previousPhase.clear();
    synthesisPhase.clear();
    overlap.clear();
    magnitudeHistory.clear();
    advance.clear();
    phase.clear();
    rotationCos.clear();
    rotationSin.clear();
    rotationAngle.clear();
    ratio = pendingRatio = 1.0f;
    binLimit = half;
    numPeaks = frameCount = 0;
}

void CPhaseVocoderMC::shiftOnly (int c, const float* in)
{
    slideIn (frame[c], N, in, anaHop);
}

void CPhaseVocoderMC::analyse (int c, const float* in)
{
    slideIn (frame[c], N, in, anaHop);
    // Window, then rotate for a zero-phase transform: second half first.
    float* w = work[0];
    copyFloats (w, frame[c], N);
    tvnfMul (w, window[0], N);
    float* X = spectrum[c];
    copyFloats (X, w + half, half);
    copyFloats (X + half, w, half);
    fft->forward (X, X);
    // The 1e-7 threshold in leadPhases applies to magnitudes at this scale; changing the scale
    // shifts the transient test.
    tvnfMulConst (X, N, 2.0f / static_cast<float> (N));

    float* ph = phase[c];
    tvnfPhase (ph, X, half);
    // DC and Nyquist are real values sharing index 0, so their phase is just 0 or pi, by sign.
    ph[0] = X[tvnfRealIndex (0, half)] >= 0.0f ? 0.0f : pi;
    ph[half] = X[tvnfImagIndex (0, half)] >= 0.0f ? 0.0f : pi;

    if (c == 0)
    {
        const float* e = expectedAdvance[0];
        const float* prev = previousPhase[0];
        float* adv = advance[0];
        // Adds the wrapped deviation to the expected advance. At hop N / 4, bin 5 expects 2.5 pi;
        // a measured difference of 0.6 pi deviates by -1.9 pi, wrapped to 0.1 pi, giving 2.6 pi.
        for (int k = 1; k < binLimit; ++k)
            adv[k] = e[k] + princArg (ph[k] - prev[k] - e[k]);
        adv[0] = 0.0f;
        magnitudeHistory.rotateRowsDown();
        float* mag = magnitudeHistory[0];
        tvnfMagnitude (mag, X, half);
        // Halved because the 2 / N scale doubles bins that have a mirror image, and these two have
        // none.
        mag[0] = 0.5f * std::fabs (X[tvnfRealIndex (0, half)]);
        mag[half] = 0.5f * std::fabs (X[tvnfImagIndex (0, half)]);
    }
}

// Finds one rotation per peak, which synthesise applies to the peak's whole region. Needs the
// advance and magnitudes of the same frame from analyse.
void CPhaseVocoderMC::leadPhases()
{
    tvnfPeakInput in;
    in.instFrequency = advance[0];
    in.magnitude = magnitudeHistory[0];
    in.fftSize = N;
    in.analysisHop = anaHop;
    in.numBins = binLimit;
    in.simpleRules = true;
    numPeaks = binLimit > 1 ? tvnfPickPeaks (in, peaks[0], regionMap[0], peakScratch[0]) : 0;
    ++frameCount;

    // Transients: spectral flux of each peak's region against an earlier frame.
    const float* cur = magnitudeHistory[0];
    const float* ref = (ratio > 1.0f && anaHop == N / 4) ? magnitudeHistory[1] : magnitudeHistory[2];
    const float* ph = phase[0];
    const float* adv = advance[0];
    float* sp = synthesisPhase[0];
    const int* map = regionMap[0];
    for (int k = 0; k < numPeaks; ++k)
    {
        const int b = peaks[0][k];
        // For peaks 10, 20 and 30, the third scan runs from 20 to 30 and on through the region of
        // 30; the first two start at bin 0.
        const int start = k < 2 ? 0 : peaks[0][k - 1];
        double num = 0.0, den = 0.0;
        for (int j = start; j < binLimit && (j <= b || map[j] == b); ++j)
        {
            const double d = static_cast<double> (cur[j]) - ref[j];
            // Nearly unchanged bins stay out of both sums, so steady energy does not hide an
            // onset.
            if (std::fabs (d) > 1e-7)
            {
                num += d * d;
                den += static_cast<double> (ref[j]) * ref[j];
            }
        }
        // A region rising from 0.1 to 0.25 gives 0.0225 / 0.01 = 2.25, a transient; 0.1 to 0.15
        // gives 0.25, not one. The tiny addend avoids 0 / 0 when no bin changed.
        const bool transient = num / (den + 1e-24) > 1.0;
        // A transient takes the analysis phase, making the rotation zero; otherwise the synthesis
        // phase advances by the scaled amount.
        const float newPhase = princArg (transient ? ph[b] : sp[b] + adv[b] * ratio);
        const float rot = newPhase - ph[b];
        rotationAngle[0][b] = rot;
        rotationCos[0][b] = std::cos (rot);
        rotationSin[0][b] = std::sin (rot);
    }
    ratio = pendingRatio;
}

void CPhaseVocoderMC::synthesise (int c, float* out)
{
    float* X = spectrum[c];
    const float* ph = phase[c];
    float* sp = synthesisPhase[c];
    const int* map = regionMap[0];
    const float dc = X[tvnfRealIndex (0, half)];
    const float nyquist = X[tvnfImagIndex (0, half)];

    // Without peaks there are no rotations to read: the frame adds silence, and the synthesis
    // phase follows the input so a later peak continues from there.
    if (numPeaks == 0)
    {
        tvnfSetZero (X, N);
        copyFloats (sp, ph, half + 1);
    }
    else
    {
        for (int i = 1; i < half; ++i)
        {
            const int re = tvnfRealIndex (i, half);
            const int im = tvnfImagIndex (i, half);
            if (i >= binLimit)
            {
                X[re] = X[im] = 0.0f;
                sp[i] = ph[i];
                continue;
            }
            const int k = map[i];
            const float cr = rotationCos[0][k];
            const float sr = rotationSin[0][k];
            const float a = X[re];
            const float b = X[im];
            X[re] = a * cr - b * sr;
            X[im] = a * sr + b * cr;
            // The sum becomes the base that leadPhases advances in the next frame.
            sp[i] = ph[i] + rotationAngle[0][k];
        }
        sp[0] = ph[0];
        sp[half] = ph[half];
        X[tvnfRealIndex (0, half)] = dc;
        X[tvnfImagIndex (0, half)] = nyquist;
    }
    copyFloats (previousPhase[c], ph, half + 1);

    float* y = work[1];
    fft->inverse (y, X);
    tvnfMulConst (y, N, 0.5f);
    // Undo the zero-phase rotation, window again and overlap-add.
    float* w = work[0];
    copyFloats (w, y + half, half);
    copyFloats (w + half, y, half);
    tvnfMul (w, window[0], N);
    float* acc = overlap[c];
    tvnfAdd (acc, w, N);
    // No later frame reaches these first synHop samples. Only the copy is normalised; the
    // accumulator stays raw, which the reweighting in setHops relies on.
    copyFloats (out, acc, synHop);
    tvnfMul (out, normaliser[0], synHop);
    shiftLeft (acc, 2 * N, synHop);
}

void CPhaseVocoderMC::processChannel (int c, const float* in, float* out)
{
    analyse (c, in);
    if (c == 0)
        leadPhases();
    synthesise (c, out);
}
