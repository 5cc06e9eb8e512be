/*
 * Ties the shared splitter core to one fixed set of options: the factory passes it to the core's
 * create and the constructor passes it to the base class, so both work from the same settings.
 */
#include "dsp/psola/CFFTSplitV3.h"

#include "dsp/psola/CSpectralEnvelopeV3.h"

#include <limits>

namespace
{
// The int maximum leaves the channel count without a practical upper limit. Being constexpr, the
// record needs generationSettings to be a compile-time constant too.
constexpr CFFTSplitSettings secondGeneration {
    .maxChannels = std::numeric_limits<int>::max(),
    .adaptiveSplit = false,
    .subtractHighBand = false,
    .wholePartials = false,
    .zeroTinyHighBand = false,
    .copyHopWhenUnwarped = false,
    .warpLowBinsByRatio = false,
    .zeroNyquistWhenWarping = false,
    .orderScalesWithRate = true,
    .resetClearsWholeBuffers = false,
    .envelope = CSpectralEnvelopeV3::generationSettings,
};
} // namespace

int CFFTSplitV3::CreateInstance (CFFTSplitV3*& out, int sampleRate, int numChannels, int fftSize, int bufferLength,
                                 float splitFrequency)
{
    return create (out, secondGeneration, sampleRate, numChannels, fftSize, bufferLength, splitFrequency);
}

CFFTSplitV3::CFFTSplitV3 (int sampleRate, int numChannels, int fftSize, int bufferLength, float splitFrequency)
    : CFFTSplitCore (secondGeneration, sampleRate, numChannels, fftSize, bufferLength, splitFrequency)
{
}
