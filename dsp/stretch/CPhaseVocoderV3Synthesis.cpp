// Synthesis spectrum and overlap-add of CPhaseVocoderV3.

#include "dsp/stretch/CPhaseVocoderV3.h"

#include "dsp/stretch/tvnfVocoderMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace tvnf::vocoder;

void CPhaseVocoderV3::computePeakRotations()
{
    const float* phi0 = analysisPhase[0];
    const float* sigma0 = synthesisPhase[0];
    const float* e = expectedAdvance[0];
    float* omega = instFrequency[0];
    const int* peaks = peakList[0];
    auto* state = transientState[0];
    const float f = previousFactor;
    const bool fresh = previousStep < currentStep;
    // The first frame after a reset has no earlier synthesis phases to advance from: every peak
    // starts from its analysis phase, as an onset does. Advancing from the cleared phases would
    // give the peaks arbitrary phases and spread a transient there over the frame.
    const bool first = analysedFrames <= 1;
    float* rotations = peakScratch[0];
    float* sines = peakScratch[1];
    float* cosines = peakScratch[2];
    for (int i = 0; i < numPeaks; ++i)
    {
        const int p = peaks[i];
        float theta;
        if ((state[p] == kTransientOnset && fresh) || first)
        {
            // Reset the peak's phases to the analysis phases.
            omega[p] = princArg (phi0[p] - sigma0[p] - e[p]) + e[p];
            theta = omega[p] + sigma0[p];
        }
        else
        {
            theta = omega[p] * f + sigma0[p];
            if (state[p] == kTransientOnset)
                state[p] = kTransientNone;
        }
        theta = princArg (theta);
        peakPhaseByBin[0][p] = theta;
        peakPhaseList[0][i] = theta;
        rotations[i] = theta - phi0[p];
    }
    tvnfSinCos (sines, cosines, rotations, numPeaks);
    for (int i = 0; i < numPeaks; ++i)
    {
        const int p = peaks[i];
        rotation[0][p] = rotations[i];
        rotation[1][p] = cosines[i];
        rotation[2][p] = sines[i];
    }
}

void CPhaseVocoderV3::buildRotationSpectrum()
{
    // Every bin is rotated by the phase change of its peak; bins from M up stay silent.
    const int N = fftSize;
    const int B = N / 2;
    const int M = processedBins;
    const int* map = regionMap[0];
    float* R = rotationSpectrum[0];
    float* byBin = rotationByBin[0];
    tvnfSetZero (R, N);
    tvnfSetZero (byBin, B + 1);
    const auto* state = transientState[0];
    const auto* previous = previousState[0];
    frameHasTransients = false;
    for (int k = 1; k < M; ++k)
    {
        const int p = map[k];
        R[tvnfRealIndex (k, B)] = rotation[1][p];
        R[tvnfImagIndex (k, B)] = rotation[2][p];
        byBin[k] = rotation[0][p];
        frameHasTransients = frameHasTransients || state[p] != kTransientNone || previous[k] == kTransientOnset;
    }
}

void CPhaseVocoderV3::buildSynthesisSpectrum (int c, bool split, bool sideActive)
{
    const int N = fftSize;
    const int B = N / 2;
    const int L = frameLength;
    const int M = processedBins;
    const bool fresh = previousStep < currentStep;
    if (c == 0 && numPeaks > 0 && fresh)
        classifyTransients();
    if (c == 0 && mobile)
        bypass = previousFactor == 1.0f && ! perBinMode;
    const int offset = transientOffset;
    float* Y = synthesisSpectrum[0];
    const float f = previousFactor;

    if (numPeaks == 0)
    {
        // Nothing to synthesise below the bin limit; DC and Nyquist still come from the analysis.
        tvnfSetZero (Y, N);
        float* sp = synthesisPhase[c];
        std::memcpy (sp, analysisPhase[c], sizeof (float) * static_cast<std::size_t> (B + 1));
        Y[tvnfRealIndex (0, B)] = std::cos (sp[0]) * 2.0f * magnitude[c][0];
        Y[tvnfImagIndex (0, B)] = std::cos (sp[B]) * 2.0f * magnitude[c][B];
    }
    else
    {
        if (c == 0)
        {
            computePeakRotations();
            buildRotationSpectrum();
        }
        const float* X = spectrum[c];
        const float* mag = magnitude[c];
        float* held = heldMagnitude[c];
        float* sp = synthesisPhase[c];
        std::memcpy (sp, analysisPhase[c], sizeof (float) * static_cast<std::size_t> (B + 1));
        if (M > 1)
            tvnfAdd (sp + 1, rotationByBin[0] + 1, M - 1);
        std::memcpy (Y, X, sizeof (float) * static_cast<std::size_t> (N));
        tvnfComplexMul (Y, rotationSpectrum[0], B);

        const auto* state = transientState[0];
        const auto* previous = previousState[0];
        const int* map = regionMap[0];
        if (mobile || ! frameHasTransients)
        {
            if (M > 1)
                std::memcpy (held + 1, mag + 1, sizeof (float) * static_cast<std::size_t> (M - 1));
        }
        else
        {
            const float onsetScale = onsetCompensation (offset, f);
            const float delta = static_cast<float> (offset) * (1.0f - f);
            for (int k = 1; k < M; ++k)
            {
                const int p = map[k];
                const int re = tvnfRealIndex (k, B);
                const int im = tvnfImagIndex (k, B);
                switch (state[p])
                {
                    case kTransientHold:
                        Y[re] = held[k] * std::cos (sp[k]);
                        Y[im] = held[k] * std::sin (sp[k]);
                        break;
                    case kTransientOnset:
                        if (delta != 0.0f)
                        {
                            sp[k] += twoPi * delta * static_cast<float> (k) / static_cast<float> (L);
                            Y[re] = mag[k] * std::cos (sp[k]);
                            Y[im] = mag[k] * std::sin (sp[k]);
                        }
                        Y[re] *= onsetScale;
                        Y[im] *= onsetScale;
                        break;
                    default:
                        if (previous[k] != kTransientOnset)
                            held[k] = mag[k];
                        break;
                }
            }
        }
        Y[tvnfRealIndex (0, B)] = std::cos (sp[0]) * 2.0f * mag[0];
        Y[tvnfImagIndex (0, B)] = std::cos (sp[B]) * 2.0f * mag[B];

        if (split)
            markSideRegions();
    }

    if (c == numChannels - 1)
    {
        const int* map = regionMap[0];
        for (int k = 1; k < M; ++k)
            previousState[0][k] = transientState[0][map[k]];
        previousFactor = timeFactor;
    }
    if (sideActive)
    {
        tvnfMul (work[0], masks[0], N);
        tvnfMul (Y, masks[1], N);
    }
}

void CPhaseVocoderV3::markSideRegions()
{
    // The side input takes whole peak regions, those whose peak lies at or above the split bin
    // and is steady (state 0, no onset in the previous frame, time centroid below 0.3), judged
    // at the peak: a partial whose bins came partly from the side and partly from the vocoder
    // summed its two renderings out of phase (a notch of up to 14 dB around the split), and
    // per-bin states, read at bins that are no peaks, split regions at random.
    const int B = fftSize / 2;
    const int M = processedBins;
    const int* peaks = peakList[0];
    const int* map = regionMap[0];
    const float* mag = magnitude[0];
    const auto* state = transientState[0];
    const auto* previous = previousState[0];
    int* side = peakScratchList[0]; // by peak bin: 1 when the region goes to the side
    int lowest = numPeaks; // list index of the lowest peak that goes to the side
    for (int i = 0; i < numPeaks; ++i)
    {
        const int p = peaks[i];
        side[p] = p >= splitBin && state[p] == kTransientNone && previous[p] != kTransientOnset
                  && timeCentroid[0][p] < 0.3f;
    }
    // The side frame spans only two synthesis hops, so a partial it carries spreads over many
    // bins; the faint regions next to one (its own skirts, or the analysis's noise floor) go
    // with it, or the part of it that falls there is lost (up to 2.5 dB at compressing factors).
    for (int i = 0; i < numPeaks; ++i)
    {
        if (! side[peaks[i]])
            continue;
        const float faint = 0.03f * mag[peaks[i]];
        int j = i - 1;
        for (; j >= 0 && ! side[peaks[j]] && mag[peaks[j]] < faint; --j)
            side[peaks[j]] = 1;
        lowest = std::min (lowest, j + 1);
        for (j = i + 1; j < numPeaks && ! side[peaks[j]] && mag[peaks[j]] < faint; ++j)
            side[peaks[j]] = 1;
    }
    // Regions ascend with the bins: those of peaks at or above the split bin lie above `first`.
    int first = M;
    while (first > 1 && map[first - 1] >= splitBin)
        --first;
    int marked = 0;
    for (int k = first; k < M; ++k)
        marked += side[map[k]];
    // Where nearly every region above the split goes to the side, all of them do.
    const int candidates = M - first;
    const bool all = candidates > 0 && static_cast<float> (candidates - marked) / static_cast<float> (candidates) < 0.25f;
    if (lowest >= numPeaks && ! all)
        return;
    int k = lowest > 0 && lowest < numPeaks ? peaks[lowest - 1] : 1;
    if (all)
        k = std::min (k, first);
    for (k = std::max (1, k); k < M; ++k)
    {
        if (! side[map[k]] && ! (all && k >= first))
            continue;
        const int re = tvnfRealIndex (k, B);
        const int im = tvnfImagIndex (k, B);
        masks[0][re] = masks[0][im] = 1.0f;
        masks[1][re] = masks[1][im] = 0.0f;
    }
}

float CPhaseVocoderV3::onsetCompensation (int offset, float factor) const
{
    // The frames before an onset hold the spectrum from before it, so of the overlapping
    // frames the output is normalised by, only this one and the later ones carry the onset.
    // Its phases are reset here and the later frames propagate them, which keeps the onset at
    // one place in the output: there it is weighted by the analysis window at its place in
    // each frame (moving by the analysis hop) times the synthesis window (moving by the
    // synthesis hop). This frame makes up the difference to the normalising sum, so that the
    // onset keeps its level: the sum of every frame in steady running, and after a reset or
    // a hop change the running sum of the frames that exist, which the start-up correction
    // divides by.
    const int L = frameLength;
    const int half = L / 2;
    const int Ha = analysisHop;
    const int Hs = outputHop;
    if (Ha <= 0 || Hs <= 0)
        return 1.0f;
    const float* aw = windows[0];
    const float* sw = windows[1];
    const float* product = windows[2];
    const int a = std::clamp (half + offset, 0, L - 1);
    const int s = std::clamp (half + static_cast<int> (std::lround (offset * factor)), 0, L - 1);
    const double own = static_cast<double> (aw[a]) * sw[s];
    double later = 0.0;
    for (int k = 1; a - k * Ha >= 0 && s - k * Hs >= 0; ++k)
        later += static_cast<double> (aw[a - k * Ha]) * sw[s - k * Hs];
    double sum = 0.0;
    if (windowCountdown > -half)
    {
        sum = normaliser[1][s];
        for (int k = 0; s - k * Hs >= 0; ++k)
            sum += product[s - k * Hs];
    }
    else
        for (int q = s % Hs; q < L; q += Hs)
            sum += product[q];
    // An onset at the very edge of the frame has next to no weight here: it is left as it is
    // rather than multiplied into noise. The bounds keep a misplaced onset from being boosted
    // or muted more than a few decibels.
    if (own <= 1e-6)
        return 1.0f;
    return static_cast<float> (std::clamp ((sum - later) / own, 0.25, 4.0));
}

void CPhaseVocoderV3::synthesiseFrame (int c, float* out, bool sideActive)
{
    const int L = frameLength;
    const int N = fftSize;
    const int half = L / 2;
    const int Hs = outputHop;
    float* y = synthesisSpectrum[0];
    fft->inverse (y, bypass ? spectrum[c] : y);

    float* acc = accumulator[c];
    const float* sw = windows[1];
    tvnfMulAdd (acc, y + N - half, sw, half);
    tvnfMulAdd (acc + half, y, sw + half, half);

    float* gains = normaliser[0];
    if (! mobile && c == 0 && windowCountdown > -half)
    {
        float* sum = normaliser[1];
        tvnfAdd (sum, windows[2], L);
        for (int i = 0; i < Hs; ++i)
            gains[i] = 1.0f;
        tvnfReplaceBelow (sum, Hs, 1e-5f, 1e-5f);
        tvnfDiv (gains, sum, Hs);
        shiftLeft (sum, L, Hs);
        windowCountdown -= Hs;
    }
    tvnfMul (acc, gains, Hs);

    if (sideActive)
    {
        float* w0 = work[0];
        float* sideAcc = sideAccumulator[c];
        fft->inverse (w0, w0);
        tvnfMul (w0, sideWindow[0], N);
        tvnfAdd (sideAcc, w0, L);
        if (! bypass)
            tvnfAdd (acc, sideAcc, Hs);
        shiftLeft (sideAcc, L, Hs);
        tvnfSetZero (sideAcc + half, L - half);
        float* sb = sideInput[c];
        std::memmove (sb + half - Hs, sb + half, sizeof (float) * static_cast<std::size_t> (L - half));
        tvnfSetZero (sb + half, L - half);
    }

    std::memcpy (out, acc, sizeof (float) * static_cast<std::size_t> (Hs));
    shiftLeft (acc, L, Hs);

    if (c == numChannels - 1 && windowCountdown == half)
        buildSideWindow (Hs);
}
