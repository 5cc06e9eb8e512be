/*
 * Supplies the second generation's factory, its constructor and the rate-dependent settings handed
 * to CPSOLASynthesisAdapter. CreateInstance checks the arguments, then create builds the object,
 * whose constructor turns the sample rate into buffer lengths.
 */
#include "dsp/psola/CPSOLASynthesisV3.h"

#include "dsp/basics/tvnfStatus.h"

namespace PSOLASynthForDurmixProV3
{
namespace
{
/** The lengths scale with the sample rate from their values at 44100 Hz. */
CPSOLASynthesisSettings secondGeneration (float fs)
{
    // Truncated to whole frames: 48000 Hz gives 8916. The same value serves as guard and as
    // keptBeforeMark.
    const int guard = static_cast<int> (fs * 8192.0f / 44100.0f);
    return {
        .guard = guard,
        .defaultCapacity = static_cast<int> (131072.0f * fs / 44100.0f),
        .keptBeforeMark = guard,
        .fadeLength = 16384,
        .roundFadeLengths = true,
        .positionFromOutput = true,
        .alignRestartsMarkSearch = true,
    };
}
} // namespace

int CPSOLASynthesisIf::CreateInstance (CPSOLASynthesisIf*& out, CPitchMarksIf* marks, int blockSize, int numChannels,
                                       int maxInputLength, float sampleRate)
{
    out = nullptr;
    // The negated comparison also refuses a NaN rate, which sampleRate <= 0 would let through.
    if (marks == nullptr || numChannels < 1 || blockSize < 0 || maxInputLength < 0 || ! (sampleRate > 0.0f))
        return tvnfErrArgument;
    return CPSOLASynthesis::create<CPSOLASynthesis> (out, marks, blockSize, numChannels, maxInputLength, sampleRate);
}

CPSOLASynthesis::CPSOLASynthesis (CPitchMarksIf* marks, int blockSize, int numChannels, int maxInputLength, float sampleRate)
    : CPSOLASynthesisAdapter (marks, blockSize, numChannels, maxInputLength, secondGeneration (sampleRate))
{
}
} // namespace PSOLASynthForDurmixProV3
