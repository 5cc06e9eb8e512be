#pragma once

#include "dsp/psola/CPSOLASynthesisOperations.h"

class CPitchMarksIf;

namespace PSOLASynthForDurmixProV3
{
/** The PSOLA synthesis of the second generation (operations in CPSOLASynthesisOperations).
    The second generation's factory: buffers and guard scale with the sample rate.
*/
class CPSOLASynthesisIf : public CPSOLASynthesisOperations
{
public:
    /** maxInputLength 0 selects (int)(131072·fs/44100). Returns 0, 5000003 (null marks,
        no channels, block size or rate not positive) or 1000001. */
    static int CreateInstance (CPSOLASynthesisIf*& out, CPitchMarksIf* marks, int blockSize, int numChannels,
                               int maxInputLength, float sampleRate);
};
} // namespace PSOLASynthForDurmixProV3
