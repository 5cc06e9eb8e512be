/*
 * Binds the shared splitter core to one constant set of first-generation settings, which creation
 * uses for its channel limit and the constructor hands on for processing.
 */
#include "dsp/psola/CFFTSplit.h"

#include "dsp/psola/CSpectralEnvelope.h"

namespace
{
// With a formant factor of 1, copyHopWhenUnwarped puts the input hop in the first band and
// subtractHighBand then takes the high band out of it.
constexpr CFFTSplitSettings firstGeneration {
    .maxChannels = CFFTSplit::maxChannels,
    .adaptiveSplit = true,
    .subtractHighBand = true,
    .wholePartials = true,
    .zeroTinyHighBand = true,
    .copyHopWhenUnwarped = true,
    .warpLowBinsByRatio = true,
    .zeroNyquistWhenWarping = true,
    .orderScalesWithRate = false,
    .resetClearsWholeBuffers = true,
    .envelope = CSpectralEnvelope::generationSettings,
};
} // namespace

int CFFTSplit::CreateInstance (CFFTSplit*& out, int sampleRate, int numChannels, int fftSize, int bufferLength,
                               float splitFrequency)
{
    return create (out, firstGeneration, sampleRate, numChannels, fftSize, bufferLength, splitFrequency);
}

CFFTSplit::CFFTSplit (int sampleRate, int numChannels, int fftSize, int bufferLength, float splitFrequency)
    : CFFTSplitCore (firstGeneration, sampleRate, numChannels, fftSize, bufferLength, splitFrequency)
{
}
