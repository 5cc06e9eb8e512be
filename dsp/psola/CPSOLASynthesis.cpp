/*
 * Supplies the settings of one generation and a factory that checks its arguments before building
 * anything and leaves out null on every error return.
 */
#include "dsp/psola/CPSOLASynthesis.h"

#include "dsp/basics/tvnfStatus.h"

namespace PSOLASynthForDurmixPro
{
namespace
{
constexpr CPSOLASynthesisSettings firstGeneration {
    .guard = 8192,
    .defaultCapacity = 131072,
    .keptBeforeMark = 4096,
    .fadeLength = 32768,
    .roundFadeLengths = false,
    .positionFromOutput = false,
    .alignRestartsMarkSearch = false,
};
} // namespace

int CPSOLASynthesisIf::CreateInstance (CPSOLASynthesisIf*& out, CPitchMarksIf* marks, int blockSize, int numChannels,
                                       int maxInputLength)
{
    out = nullptr;
    // Zero passes for both sizes: a maxInputLength of 0 makes the core use defaultCapacity, 131072
    // frames.
    if (marks == nullptr || numChannels < 1 || blockSize < 0 || maxInputLength < 0)
        return tvnfErrArgument;
    return CPSOLASynthesis::create<CPSOLASynthesis> (out, marks, blockSize, numChannels, maxInputLength);
}

CPSOLASynthesis::CPSOLASynthesis (CPitchMarksIf* marks, int blockSize, int numChannels, int maxInputLength)
    : CPSOLASynthesisAdapter (marks, blockSize, numChannels, maxInputLength, firstGeneration)
{
}
} // namespace PSOLASynthForDurmixPro
