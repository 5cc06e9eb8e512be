/*
 * Allocates the buffers, computes the interpolation and fade tables, and keeps the positions and
 * factors the grain loop works from. init runs once, after construction, and ends in reset, which
 * needs the rows to exist. The setters store reciprocals and limits along with each factor, so
 * these must change together. inputPosition counts input frames and writePosition output frames
 * from the start of the next block; dividing by stretch converts the second into the first.
 */
#include "dsp/psola/CPSOLASynthesisCore.h"

#include "dsp/basics/tvnfBessel.h"
#include "dsp/basics/tvnfStatus.h"
#include "dsp/psola/CPitchMarksIf.h"

#include <algorithm>
#include <cmath>

CPSOLASynthesisCore::CPSOLASynthesisCore (CPitchMarksIf* m, int block, int numChannels, int maxInputLength,
                                          const CPSOLASynthesisSettings& settings)
    : generation (settings), marks (m), channels (numChannels), guard (settings.guard),
      fadeLength (settings.fadeLength),
      inputCapacity (maxInputLength > 0 ? maxInputLength : settings.defaultCapacity),
      outputCapacity (maxInputLength > 0 ? maxInputLength : settings.defaultCapacity), blockSize (block)
{
}

CPSOLASynthesisCore::~CPSOLASynthesisCore()
{
    // Both are still null if init never ran or failed at once, which delete[] accepts.
    delete[] inputRows;
    delete[] outputRows;
}

void CPSOLASynthesisCore::init()
{
    inputRows = new Vector<float>[static_cast<std::size_t> (channels)];
    outputRows = new Vector<float>[static_cast<std::size_t> (channels)];
    for (int c = 0; c < channels; ++c)
    {
        inputRows[c].resize (guard + inputCapacity);
        outputRows[c].resize (guard + outputCapacity);
    }
    // The grain interpolator's three zero crossings a wing, under a Kaiser window of beta 2
    // with the cutoff at the Nyquist frequency (of the output, when the filter is widened for
    // reading faster): within 0.6 dB up to 16 kHz of output. At beta 9 with the cutoff at 0.9
    // a grain-resampled tone lost 2.6 dB at 15 kHz an octave down and 3 dB at 10 kHz seven
    // semitones up.
    const double cutoff = 1.0, beta = 2.0;
    sincTable.resize (sincLength);
    sincDeltas.resize (sincLength);
    const double i0Beta = tvnfBesselI0 (beta);
    // The limit of sin (cutoff * x) / x at 0, where the loop's formula would divide by zero.
    sincTable[0] = static_cast<float> (cutoff);
    for (int i = 1; i < sincLength; ++i)
    {
        const double x = M_PI * i / samplesPerZeroCrossing;
        const double r = static_cast<double> (i) / (sincLength - 1);
        const bool crossing = i % samplesPerZeroCrossing == 0; // the sinc is exactly 0 there
        sincTable[i] = crossing ? 0.0f
                                : static_cast<float> (std::sin (cutoff * x) / x * tvnfBesselI0 (beta * std::sqrt (1.0 - r * r)) / i0Beta);
    }
    // Slopes for linear interpolation between entries; the last is 0 because no entry follows it.
    for (int i = 0; i < sincLength - 1; ++i)
        sincDeltas[i] = sincTable[i + 1] - sincTable[i];
    sincDeltas[sincLength - 1] = 0.0f;
    fadeTable.resize (fadeLength);
    // Rises from 0 to 1 as a cubed sine, about 0.35 halfway. Grains fade out with one minus this
    // curve, so overlapping fades of equal length sum to 1.
    for (int i = 0; i < fadeLength; ++i)
        fadeTable[i] = static_cast<float> (std::pow (std::sin (i * (M_PI / 2.0) / (fadeLength - 1)), 3.0));
    reset();
}

// Returns stretch and pitch to 1 and ends a freeze, but keeps the block size, the transient
// settings, the grain resampling choice and the shared marks.
int CPSOLASynthesisCore::reset()
{
    inputPosition = writeFraction = 0.0;
    fill = writePosition = ready = received = grainLength = period = 0;
    previousTransientMark = currentMarkPosition = currentIndex = previousIndex = 0;
    repeatCount = 1;
    outputEnd = 0;
    // Cleared before setStretchFactor, which would otherwise leave invStretch at 0.
    frozen = false;
    setStretchFactor (1.0f);
    setPitchFactor (1.0f);
    lastWasTransient = false;
    for (int c = 0; c < channels; ++c)
    {
        inputRows[c].setZero();
        outputRows[c].setZero();
    }
    return tvnfOk;
}

int CPSOLASynthesisCore::setStartPosition (int inputPos)
{
    const int i = marks->findNearestMark (0, inputPos);
    int r = 0;
    if (inputPos >= 0)
    {
        r = std::max (0, marks->getMarkPosition (std::max (i, 0)));
        inputPosition = r;
        // The next frame given to process counts as this one. With the mark at 1000 and
        // grainLength 200 it is frame 800, so the mark lies 200 frames into the buffer, leaving
        // input for the grain's rise.
        received = r - grainLength;
    }
    else
    {
        inputPosition = 0.0;
        received = 0;
    }
    fill = 0;
    period = 0;
    writeFraction = 0.0;
    previousTransientMark = 0;
    currentIndex = i;
    previousIndex = 0;
    repeatCount = 1;
    return r;
}

int CPSOLASynthesisCore::shiftMarkIndex (int delta)
{
    if (delta < previousIndex)
    {
        previousIndex += delta;
        currentIndex += delta;
    }
    return tvnfOk;
}

int CPSOLASynthesisCore::setPitchFactor (float p)
{
    // Written as a negation so that NaN is refused along with zero and negative factors.
    if (! (p > 0.0f))
        return tvnfErrArgument;
    pitch = p;
    invPitch = 1.0f / p;
    // Table step per input frame, with 7 fractional bits. Pitch 1 gives 32768; pitch 2 gives
    // 16384, which widens the filter to twice the input frames; pitch 0.5 is held at 32768.
    filterStep = static_cast<int> (std::min (256.0f, 256.0f / p) * 128.0f + 0.5f);
    // A widened filter sums more frames, so the gain drops in step: 0.495 at pitch 2.
    interpolationGain = 0.99f * std::min (1.0f, invPitch);
    maxInvPitchOne = std::max (invPitch, 1.0f);
    minPitchOne = std::min (p, 1.0f);
    return tvnfOk;
}

int CPSOLASynthesisCore::setStretchFactor (float s)
{
    if (! (s > 0.0f))
        return tvnfErrArgument;
    stretch = s;
    // While frozen the new stretch is only remembered; an invStretch of 0 keeps planGrain from
    // advancing the input position, and setFreeze restores the reciprocal.
    invStretch = frozen ? 0.0f : 1.0f / s;
    maxInvStretchOne = std::max (1.0f / s, 1.0f);
    return tvnfOk;
}

int CPSOLASynthesisCore::setGrainResamplingDisabled (bool off)
{
    grainResampling = ! off;
    return tvnfOk;
}

int CPSOLASynthesisCore::setTransientMode (bool on)
{
    transientMode = on;
    return tvnfOk;
}

int CPSOLASynthesisCore::setTransientLookahead (int frames)
{
    transientLookahead = frames;
    return tvnfOk;
}

int CPSOLASynthesisCore::setTransientThreshold (float threshold)
{
    transientThreshold = threshold;
    return tvnfOk;
}

int CPSOLASynthesisCore::setBlockSize (int size)
{
    blockSize = std::max (0, size);
    return tvnfOk;
}

int CPSOLASynthesisCore::setFreeze (bool freeze)
{
    frozen = freeze;
    invStretch = freeze ? 0.0f : 1.0f / stretch;
    maxInvStretchOne = std::max (1.0f / stretch, 1.0f);
    return tvnfOk;
}

double CPSOLASynthesisCore::getInputPosition() const
{
    if (generation.positionFromOutput)
        return inputPosition - writePosition / static_cast<double> (stretch);
    return inputPosition;
}

int CPSOLASynthesisCore::alignInputPosition (double offset)
{
    // With stretch 2, writePosition 600 and offset 1000 this is 1300: the next grain lies 600
    // output frames, or 300 input frames, past the block's start.
    const double position = writePosition / static_cast<double> (stretch) + offset;
    // planGrain searches from previousIndex, so a move backwards has to restart it to reach
    // earlier marks.
    if (generation.alignRestartsMarkSearch && position < inputPosition)
        previousIndex = 0;
    inputPosition = position;
    return tvnfOk;
}

float CPSOLASynthesisCore::getCurrentPitchPeriod() const
{
    const int i = marks->findNearestMark (currentIndex - 1, static_cast<int> (inputPosition));
    // -1 stands both for no mark found and for an unvoiced one.
    if (i < 0 || marks->getMarkVoicing (i) <= 0.0f)
        return -1.0f;
    return static_cast<float> (marks->getMarkPeriod (i));
}

float CPSOLASynthesisCore::getCurrentEnergy() const
{
    return marks->getMarkEnergy (currentIndex);
}

float CPSOLASynthesisCore::getCurrentPitchSpread() const
{
    return std::fabs (marks->getMarkPitchSpread (currentIndex));
}
