/*
 * Runs a phase vocoder in numbered steps, so a caller can spread one frame over several calls.
 * Each channel is windowed and transformed, then turned into magnitudes and phases; channel 0
 * alone supplies the instantaneous frequencies and peaks, so its steps come first. The call order
 * is init, reset, setParameters, process: init only zero-fills the windows, and reset clears the
 * hops so that the next setParameters sees a change and builds them. Channels share the scratch
 * rows in work, so one channel's steps must finish before the next channel starts.
 */
#include "dsp/stretch/CPhaseVocoderV3.h"

#include "dsp/basics/tvnfTableFills.h"
#include "dsp/stretch/tvnfVocoderMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace tvnf::vocoder;

CPhaseVocoderV3::CPhaseVocoderV3() : CPhaseVocoderV3 (false)
{
}

CPhaseVocoderV3::CPhaseVocoderV3 (bool mobileVariant) : mobile (mobileVariant)
{
    tvnfInit (-1);
}

CPhaseVocoderV3::~CPhaseVocoderV3() = default;

int CPhaseVocoderV3::init (int L, int Ha, int Hs, int nc, float factor)
{
    frameLength = L;
    halfFrame = L / 2;
    analysisHop = Ha;
    synthesisHop = outputHop = Hs;
    timeFactor = factor;
    previousFactor = 0.0f;
    numChannels = nc;
    // The transform length is L rounded up to a power of two, and every per-bin buffer is sized
    // from it, so a later frame length must not exceed the L given here.
    fftSize = tvnfNextPowerOfTwo (L);
    const int N = fftSize;
    const int B = N / 2;
    processedBins = splitBin = B;
    perBinMode = splitMode = sideInputEnabled = false;
    analysedFrames = numPeaks = currentStep = previousStep = 0;
    externalPositionEnabled = true;

    // Zero-filled although reset and setParameters give every buffer its contents, so that
    // two engines built alike always produce identical output.
    input.init (nc, 2 * L, true);
    spectrum.init (nc, N + 1, true);
    sideInput.init (nc, L, true);
    accumulator.init (nc, 2 * L, true);
    analysisPhase.init (nc, B + 1, true);
    synthesisPhase.init (nc, B + 1, true);
    heldMagnitude.init (nc, B + 1, true);
    sideAccumulator.init (nc, 2 * L, true);
    magnitude.init (nc, B + 1, true);
    magnitudeHistory.init (32, B + 1, true);
    synthesisSpectrum.init (1, N, true);
    transientState.init (1, B, true);
    previousState.init (1, B, true);
    phaseWork.init (1, B + 1, true);
    peakPhaseByBin.init (1, B + 1, true);
    flux.init (1, B, true);
    timeCentroid.init (1, B, true);
    rotation.init (3, B, true);
    instFrequency.init (1, B, true);
    timeWeighted.init (1, N, true);
    regionEnergy.init (1, B, true);
    work.init (2, N, true);
    expectedAdvance.init (1, N, true);
    windows.init (3, L, true);
    normaliser.init (2, L, true);
    peakScratch.init (3, B, true);
    cosineTable.init (1, L, true);
    peakPhaseList.init (1, B, true);
    sideWindow.init (1, N, true);
    masks.init (2, N, true);
    timeRamp.init (1, N, true);
    rotationSpectrum.init (1, N, true);
    rotationByBin.init (1, B + 1, true);
    peakList.init (1, B, true);
    regionMap.init (1, B, true);
    peakScratchList.init (1, B, true);

    float* angles = work[0];
    for (int n = 0; n < L; ++n)
        angles[n] = static_cast<float> (2.0 * 3.14159265358979323846 * n / (L > 1 ? L - 1 : 1));
    // Only the cosines are kept; the sines land in scratch. The table spans L - 1 intervals, which
    // makes windows built from it symmetric: entry j equals entry L - 1 - j.
    tvnfSinCos (work[1], cosineTable[0], angles, L);

    fft.create (N);

    // Runs from -1 up to 1 - 2/N and is exactly 0 at N/2, the frame centre. For N = 8 the entries
    // are -1, -0.75 and so on up to 0.75.
    for (int i = 0; i < N; ++i)
        timeRamp[0][i] = (2.0f / static_cast<float> (N)) * static_cast<float> (i) - 1.0f;

    buildSideWindow (Hs);
    previousFactor = factor;
    return 0;
}

// Builds a half-sine of 2h samples around the middle of the transform frame, zero elsewhere. With
// N = 2048 and h = 256 it covers samples 768 to 1279. A hop of 0 clears the window, while a hop of
// N/2 or more leaves the old one in place.
void CPhaseVocoderV3::buildSideWindow (int h)
{
    const int N = fftSize;
    const int m = N / 2;
    float* w = sideWindow[0];
    if (h >= m)
        return;
    tvnfSetZero (w, N);
    for (int k = 0; k < 2 * h; ++k)
        w[m - h + k] = static_cast<float> (std::sin (k * 3.14159265358979323846 / (2 * h - 1 > 0 ? 2 * h - 1 : 1)));
}

// Returns to the state before the first frame without allocating. Both hops and previousFactor
// become 0, which no valid setting matches, so the next setParameters rebuilds the analysis
// window, the synthesis window and the expected phase advances.
void CPhaseVocoderV3::reset()
{
    const int B = fftSize / 2;
    halfFrame = frameLength / 2;
    synthesisHop = outputHop = analysisHop = 0;
    processedBins = splitBin = B;
    analysedFrames = numPeaks = currentStep = previousStep = windowCountdown = 0;
    previousFactor = 0.0f;
    externalPosition = externalReduced = 0;
    transientOffset = 0;
    externalPositionEnabled = true;
    perBinMode = splitMode = sideInputEnabled = false;
    bypass = true;
    frameHasTransients = false;

    input.clear();
    sideInput.clear();
    accumulator.clear();
    sideAccumulator.clear();
    analysisPhase.clear();
    synthesisPhase.clear();
    heldMagnitude.clear();
    magnitudeHistory.clear();
    transientState.clear();
    previousState.clear();
    peakList.clear();
    regionMap.clear();
    peakScratchList.clear();
    normaliser.clear();
    // Row 1 starts at the smallest normal float instead of 0, so it holds no zero divisor.
    for (int i = 0; i < frameLength; ++i)
        normaliser[1][i] = 1.17549435e-38f;
    buildSideWindow (0);
}

// Reduces the position to its signed distance from the nearest multiple of the analysis hop. With
// a hop of 256, position 1000 gives 1128 % 256 - 128 = -24, since 1024 is the nearest multiple.
// Position -300 gives -172 - 128 = -300, which is clamped to -128.
void CPhaseVocoderV3::recomputeReducedPosition()
{
    const int Ha = analysisHop;
    if (Ha <= 0)
    {
        externalReduced = 0;
        return;
    }
    // The remainder takes the sign of the dividend, as C++'s % does.
    externalReduced = std::max (-Ha / 2, ((externalPosition + Ha / 2) % Ha) - Ha / 2);
}

void CPhaseVocoderV3::setTransientPosition (int position, bool enabled)
{
    externalPosition = position;
    externalPositionEnabled = enabled;
    recomputeReducedPosition();
}

int CPhaseVocoderV3::setNumBins (int bins)
{
    processedBins = std::max (0, std::min (fftSize / 2, bins));
    return processedBins;
}

// Switching per-bin mode off does not bring bypass back; reset does that.
void CPhaseVocoderV3::setPerBinMode (bool perBin)
{
    perBinMode = perBin;
    if (perBin)
        bypass = false;
}

void CPhaseVocoderV3::setSplitMode (bool split)
{
    splitMode = split;
}

void CPhaseVocoderV3::updateAnalysisWindow (bool plain, float factor)
{
    const int L = frameLength;
    float* aw = windows[0];
    if (plain)
    {
        raisedHamming (aw, cosineTable[0], work[0], L, 1);
        return;
    }
    // A factor of 1.5 separates the two window shapes. A previousFactor of 0 belongs to neither
    // side, so the first call after reset always builds a window.
    const bool sameSide = factor >= 1.5f ? previousFactor >= 1.5f
                                         : (previousFactor > 0.0f && previousFactor < 1.5f);
    if (mobile)
    {
        if (! sameSide)
            raisedHamming (aw, cosineTable[0], work[0], L, factor < 1.5f ? 2 : 3);
        return;
    }
    // analysisHop is still the previous hop here, because setParameters stores the new one only
    // after this call.
    if (sameSide && analysisHop < L / 4)
        return;
    raisedHamming (aw, cosineTable[0], work[0], L, factor < 1.5f ? 4 : 3);
}

// The windows and tables are rebuilt only when a hop changes. A new factor with unchanged hops
// does no more than clear bypass, and timeFactor keeps its old value.
void CPhaseVocoderV3::setParameters (int L2, int Ha2, int Hs2, float factor)
{
    if (! (Hs2 == synthesisHop && Ha2 == analysisHop))
    {
        const int L = frameLength;
        const int N = fftSize;
        // Phase in radians that a sinusoid at the centre of bin k gains over one analysis hop. For
        // N = 2048, a hop of 256 and k = 4 this is 2 pi * 4 * 256 / 2048 = pi.
        if (Ha2 != analysisHop)
            for (int k = 0; k < N; ++k)
                expectedAdvance[0][k] = static_cast<float> (k * 2.0 * 3.14159265358979323846 * Ha2 / N);

        updateAnalysisWindow (! mobile && L / 8 < Ha2, factor);

        float* aw = windows[0];
        float* sw = windows[1];
        if (mobile)
        {
            std::memcpy (sw, aw, sizeof (float) * static_cast<std::size_t> (L));
        }
        else if (factor < 0.75f && ! (previousFactor > 0.0f && previousFactor < 1.0f))
        {
            // Asymmetric synthesis window for strong compression: Hann^10 rising, Hann^3 falling.
            for (int j = 0; j < L / 2; ++j)
            {
                const double h = 0.5 - 0.5 * cosineTable[0][j];
                double power = h;
                bool tiny = false;
                // Raises h to the tenth power and notes when it sinks below 1e-20, so that such
                // values become exact zeros rather than tiny floats. For h = 0.005 the ninth power
                // is already about 2e-21, so the sample is 0.
                for (int p = 2; p <= 10; ++p)
                {
                    power *= h;
                    tiny = tiny || power < 1e-20;
                }
                sw[j] = tiny ? 0.0f : static_cast<float> (power);
                sw[L - 1 - j] = static_cast<float> (h * h * h);
            }
        }
        else if (factor >= 0.75f && previousFactor < 0.75f)
        {
            // A previousFactor of 0 passes this test too, so the synthesis window also gets its
            // contents on the first call after reset.
            std::memcpy (sw, aw, sizeof (float) * static_cast<std::size_t> (L));
        }

        float* product = windows[2];
        std::memcpy (product, aw, sizeof (float) * static_cast<std::size_t> (L2));
        tvnfMul (product, sw, L2);

        windowCountdown = Hs2 + L / 2;
        if (splitMode)
            buildSideWindow (Hs2);

        synthesisHop = outputHop = Hs2;
        analysisHop = Ha2;
        frameLength = L2;
        timeFactor = factor;

        // The reduced position depends on the analysis hop, so this has to follow the assignment
        // of the new one.
        recomputeReducedPosition();
        if (mobile)
            rebuildGainTable();
        // Until the first frame is analysed there is no earlier sound to stay consistent with, so
        // the factor counts as the previous one at once.
        if (analysedFrames == 0)
            previousFactor = factor;
    }
    if (factor != 1.0f)
        bypass = false;
}

// A step of 0 or more encodes channel * 5 + sub-step: step 7 is channel 1, sub-step 2. Negative
// steps only feed input history, -1 for channel 0, -2 for channel 1 and so on. Steps beyond the
// last channel do no work, and the return value is the synthesis hop in every case.
int CPhaseVocoderV3::process (float** in, float** sideIn, float** out, int step)
{
    previousStep = currentStep;
    if (step < 0)
    {
        // 512 lies outside the sub-step range 0 to 4, so a history-only call cannot be taken for a
        // real step.
        currentStep = 512;
        const int c = -step - 1;
        if (step >= -512 && c < numChannels)
            analyseFrame (c, in[c], true);
        return synthesisHop;
    }
    const int c = step / 5;
    const int sub = step % 5;
    currentStep = sub;
    if (c >= numChannels)
        return synthesisHop;
    const bool sideActive = sideInputEnabled && sideIn != nullptr;
    switch (sub)
    {
        case 0: analyseFrame (c, in[c], false); break;
        case 1: measureFrame (c, sideActive ? sideIn[c] : nullptr); break;
        case 2:
            // Peaks come from channel 0 alone, and the frame is counted here once; for other
            // channels this sub-step is empty.
            if (c == 0)
            {
                pickPeaks();
                ++analysedFrames;
            }
            break;
        case 3: buildSynthesisSpectrum (c, c == 0 && splitMode && sideActive, sideActive); break;
        default: synthesiseFrame (c, out[c], sideActive); break;
    }
    return synthesisHop;
}

void CPhaseVocoderV3::analyseFrame (int c, float* in, bool inputOnly)
{
    const int L = frameLength;
    const int N = fftSize;
    const int half = L / 2;
    slideIn (input[c], L, in, analysisHop);
    // Counts down once per frame, on channel 0 only, and also for history-only calls. It stops
    // when the position is half a frame or more in the past.
    if (c == 0 && externalPosition > -half)
        externalPosition -= analysisHop;
    if (inputOnly)
        return;

    const float* buf = input[c];
    const float* aw = windows[0];
    float* w0 = work[0];
    tvnfSetZero (w0, N);
    tvnfSetZero (work[1], N);
    // Zero-phase order: the frame's second half first.
    std::memcpy (w0, buf + half, sizeof (float) * static_cast<std::size_t> (half));
    tvnfMul (w0, aw + half, half);
    std::memcpy (w0 + N - half, buf, sizeof (float) * static_cast<std::size_t> (half));
    tvnfMul (w0 + N - half, aw, half);
    fft->forward (spectrum[c], w0);
    tvnfMulConst (spectrum[c], N, 1.0f / static_cast<float> (N));

    if (c != 0 || mobile)
        return;
    // Saves the windowed frame before the time weights below overwrite w0.
    std::memcpy (work[1], w0, sizeof (float) * static_cast<std::size_t> (L));
    // Weight every sample by (its time - the frame centre) / (L/2).
    tvnfMul (w0, timeRamp[0] + half, half);
    tvnfMul (w0 + half, timeRamp[0], half);
    float* tw = timeWeighted[0];
    fft->forward (tw, w0);
    tvnfMulConst (tw, N, 1.0f / static_cast<float> (N));
    tvnfMul (tw, spectrum[0], N);
    if (N < 4)
        return;
    // Re(Xt(k)·conj X(k)); in place is safe in both layouts when walking upwards.
    const int K = N > 5 ? N / 2 : 2;
    for (int k = 1; k < K; ++k)
        tw[k] = tw[tvnfRealIndex (k, N / 2)] + tw[tvnfImagIndex (k, N / 2)];
}

void CPhaseVocoderV3::measureFrame (int c, float* sideIn)
{
    const int N = fftSize;
    const int B = N / 2;
    const int L = frameLength;
    const float* X = spectrum[c];
    float* phase = phaseWork[0];
    float* mag = magnitude[c];
    tvnfPhase (phase, X, B);
    tvnfMagnitude (mag, X, B);
    // The packed real spectrum keeps DC and Nyquist in the two slots of bin 0, so the magnitude
    // and phase computed for that bin above mean nothing and are replaced.
    const float dc = X[tvnfRealIndex (0, B)];
    const float nyquist = X[tvnfImagIndex (0, B)];
    mag[0] = 0.5f * std::fabs (dc);
    mag[B] = 0.5f * std::fabs (nyquist);

    if (c == 0)
    {
        float* omega = instFrequency[0];
        const float* e = expectedAdvance[0];
        // Takes the phase change since the last frame, removes the expected advance, wraps the
        // rest to within pi and adds the advance back, giving radians per analysis hop. With an
        // expected 10 and a measured change of 3.9, the rest of -6.1 wraps to 0.183 and the result
        // is 10.183. This must run before analysisPhase is overwritten below.
        std::memcpy (omega, phase, sizeof (float) * static_cast<std::size_t> (B));
        tvnfSub (omega, analysisPhase[0], B);
        tvnfSub (omega, e, B);
        omega[0] = 0.0f;
        tvnfPrincArg (omega, omega, B);
        omega[0] = 0.0f;
        tvnfAdd (omega, e, B);
        // Row 0 is always the newest frame; the oldest of the 32 rows is the one reused.
        magnitudeHistory.rotateRowsDown();
        std::memcpy (magnitudeHistory[0], mag, sizeof (float) * static_cast<std::size_t> (B + 1));
    }
    // DC and Nyquist are purely real, so their phase is 0 or pi by sign.
    phase[0] = dc >= 0.0f ? 0.0f : pi;
    phase[B] = nyquist >= 0.0f ? 0.0f : pi;
    std::memcpy (analysisPhase[c], phase, sizeof (float) * static_cast<std::size_t> (B + 1));

    if (sideIn == nullptr)
        return;
    if (c == 0)
    {
        tvnfSetZero (masks[0], N);
        masks[0][0] = masks[0][1] = 1.0f;
        for (int i = 0; i < N; ++i)
            masks[1][i] = 1.0f;
    }
    float* sb = sideInput[c];
    // The new side frames go in from the middle of a row of L samples, so the synthesis hop may
    // not exceed L/2 here.
    std::memcpy (sb + L / 2, sideIn, sizeof (float) * static_cast<std::size_t> (synthesisHop));
    float* w0 = work[0];
    std::memcpy (w0, sb, sizeof (float) * static_cast<std::size_t> (L));
    tvnfMul (w0, sideWindow[0], L);
    // Transformed in place: the side spectrum lives in work[0] and must be used before
    // analyseFrame clears that row for the next channel.
    fft->forward (w0, w0);
    tvnfMulConst (w0, N, 1.0f / static_cast<float> (N));
}

// Needs measureFrame to have run for channel 0 in this frame, as it reads that channel's
// magnitudes and frequencies. Only the first processedBins bins are offered to the search.
void CPhaseVocoderV3::pickPeaks()
{
    tvnfPeakInput in;
    in.instFrequency = instFrequency[0];
    in.magnitude = magnitude[0];
    in.previousState = previousState[0];
    in.fftSize = fftSize;
    in.analysisHop = analysisHop;
    in.numBins = processedBins;
    in.perBinMode = perBinMode;
    in.simpleRules = mobile;
    numPeaks = tvnfPickPeaks (in, peakList[0], regionMap[0], peakScratchList[0]);
}
