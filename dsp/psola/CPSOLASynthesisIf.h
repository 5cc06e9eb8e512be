#pragma once

#include "dsp/psola/CPSOLASynthesisOperations.h"

class CPitchMarksIf;

namespace PSOLASynthForDurmixPro
{
/** The PSOLA synthesis of the first generation (operations in CPSOLASynthesisOperations).
    The first generation's factory: the input and output buffers hold maxInputLength frames
    per channel plus a guard of 8192 zeroed frames in front.
*/
class CPSOLASynthesisIf : public CPSOLASynthesisOperations
{
public:
    /** maxInputLength 0 selects 131072. Returns 0, 5000003 (null marks, no channels, a
        negative size) or 1000001. */
    static int CreateInstance (CPSOLASynthesisIf*& out, CPitchMarksIf* marks, int blockSize, int numChannels,
                               int maxInputLength);
};
} // namespace PSOLASynthForDurmixPro
