#pragma once

#include "dsp/psola/CPSOLASynthesisAdapter.h"
#include "dsp/psola/CPSOLASynthesisIf.h"

namespace PSOLASynthForDurmixPro
{
/** See CPSOLASynthesisIf. Buffers per channel carry a guard of 8192 zeroed frames in front,
    so grains may read before the first buffered frame; 4096 input frames before the current
    mark are kept when older input is dropped. Rise and fall lengths are truncated, the fade
    table has 32768 entries, getInputPosition is absolute, and the need for input is unknown
    (-1) while the marks end before the block. */
class CPSOLASynthesis : public CPSOLASynthesisAdapter<CPSOLASynthesisIf>
{
public:
    CPSOLASynthesis (CPitchMarksIf* marks, int blockSize, int numChannels, int maxInputLength);
};
} // namespace PSOLASynthForDurmixPro
