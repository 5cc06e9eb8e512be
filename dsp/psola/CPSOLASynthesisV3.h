#pragma once

#include "dsp/psola/CPSOLASynthesisAdapter.h"
#include "dsp/psola/CPSOLASynthesisV3If.h"

namespace PSOLASynthForDurmixProV3
{
/** See CPSOLASynthesisIf. Buffers per channel carry a guard of (int)(8192·fs/44100) zeroed
    frames in front, so grains may read before the first buffered frame, and as much input
    before the current mark is kept when older input is dropped. Rise and fall lengths are
    rounded, the fade table has 16384 entries, getInputPosition is the offset that
    alignInputPosition takes, and aligning backwards searches the marks from the first
    again. */
class CPSOLASynthesis : public CPSOLASynthesisAdapter<CPSOLASynthesisIf>
{
public:
    CPSOLASynthesis (CPitchMarksIf* marks, int blockSize, int numChannels, int maxInputLength, float sampleRate);
};
} // namespace PSOLASynthForDurmixProV3
