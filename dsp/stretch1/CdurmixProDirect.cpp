// Construction, initialisation, factor setting and reset of the first-generation Pro engine's
// hop-wise core.
#include "dsp/stretch1/CdurmixProDirect.h"
#include "dsp/basics/tvnfFactorRange.h"

#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"
#include "dsp/psola/CFFTSplit.h"
#include "dsp/psola/CPSOLAAnalysisIf.h"
#include "dsp/psola/CPSOLASynthesisIf.h"
#include "dsp/psola/CPitchMarksIf.h"
#include "dsp/resample/CResampleIf.h"
#include "dsp/stretch1/CDurmixMC.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
constexpr int resamplerHalfLength = 3;

int proFrameSizeFor (float sampleRate)
{
    if (sampleRate < 32000.0f)
        return 1024;
    if (sampleRate < 64000.0f)
        return 2048;
    if (sampleRate < 128000.0f)
        return 4096;
    if (sampleRate < 256000.0f)
        return 8192;
    return 16384;
}
} // namespace

CdurmixProDirect::CdurmixProDirect (int channels, int engineMode, float rate)
    : sampleRate (rate), numChannels (channels), frameSize (proFrameSizeFor (rate)), halfFrame (frameSize / 2),
      initialBlock (frameSize / 32), mode (engineMode)
{
    tvnfInit (-1);
}

CdurmixProDirect::~CdurmixProDirect()
{
    for (int c = 0; c < maxChannels; ++c)
    {
        if (bandA[c] != nullptr)
            tvnfFree (bandA[c]);
        if (bandB[c] != nullptr)
            tvnfFree (bandB[c]);
    }
    if (interleaved != nullptr)
        tvnfFree (interleaved);
    delete mc;
    delete marks;
    delete analysis;
    delete synthesis;
    if (resampler != nullptr)
        CResampleIf::DestroyInstance (resampler);
    if (split != nullptr)
        CFFTSplit::DestroyInstance (split);
}

int CdurmixProDirect::init()
{
    if (numChannels < 1 || numChannels > maxChannels)
        return tvnfErrMemory;
    const int F = frameSize, H = halfFrame;

    mc = new CDurmixMC (F / 32, numChannels, 2, sampleRate);
    if (mc->init() != tvnfOk)
        return tvnfErrMemory;
    float smallest = 0.1f;
    mc->setStretchRefPitchFactor (&smallest, false, 1.0f);
    mc->clearForceResample();

    if (CPitchMarksIf::CreateInstance (marks) != tvnfOk || marks->allocate (2048) != tvnfOk)
        return tvnfErrMemory;

    const int lead = mc->getAnalysisHop() / (sampleRate < 32000.0f ? 4 : 2);
    const bool accelerated = tvnfGetInitLevel() >= 2 && tvnfGetInitLevel() <= 4; // not used by the resampler
    if (CResampleIf::CreateInstance (resampler, resamplerHalfLength, 5 * H, numChannels, 0, accelerated) != tvnfOk)
        return tvnfErrMemory;
    const int r = CResampleIf::getNumInputFramesNeeded (resampler, H, 1.0f, 1.0f);

    // Sized for the worst case: the vocoder's need for one hop of output, and the first-hop
    // and look-ahead needs at the smallest combined factor (0.1) with its latency deficit.
    bufferLength = std::max (32768, static_cast<int> (1.5 * mc->getFramesNeeded (r + lead)));
    mc->setOutputSurplus (-2 * F);
    const int worstNeed = std::max (vocoderHopNeed(), static_cast<int> (H / 2.0f + F / 0.1f + F));
    bufferLength = std::max (bufferLength, worstNeed + H);

    using PSOLASynthForDurmixPro::CPSOLASynthesisIf;
    if (CPSOLAAnalysisIf::CreateInstance (analysis, marks, -1, numChannels, false, 1, sampleRate, bufferLength)
            != tvnfOk
        || CPSOLASynthesisIf::CreateInstance (synthesis, marks, F / 32, numChannels, bufferLength) != tvnfOk)
        return tvnfErrMemory;
    synthesis->setGrainResamplingDisabled (true);
    synthesis->setTransientThreshold (0.7f);

    // The output resampler applies the pitch to the whole band. Its three zero crossings a
    // wing under a Kaiser window of beta 9 with the cutoff at 0.9 lost a decibel at 12.5 kHz
    // at equal rates and nearly 3 dB at 15 kHz an octave down; under beta 2.5 with the cutoff
    // at the Nyquist frequency they stay within 0.7 dB up to 16 kHz of output. Such a kernel's
    // taps do not sum to the same gain at every fraction of a frame, which below pitch 1 was
    // heard as a tone and seen as slope jumps on a chord: each output is divided by its sum.
    CResampleIf::DestroyInstance (resampler);
    if (CResampleIf::CreateInstance (resampler, resamplerHalfLength, bufferLength, numChannels, 0, accelerated) != tvnfOk)
        return tvnfErrMemory;
    resampler->setPassband (1.0f, 2.5f, true);

    const int rate = static_cast<int> (sampleRate);
    if (CFFTSplit::CreateInstance (split, rate, numChannels, H, bufferLength, splitFrequency) != tvnfOk)
        return tvnfErrMemory;

    mc->reset();
    mc->setSplitFrequency (splitFrequency);

    for (int c = 0; c < numChannels; ++c)
    {
        bandA[c] = tvnfMallocFloat (bufferLength);
        bandB[c] = tvnfMallocFloat (bufferLength);
        tvnfSetZero (bandA[c], bufferLength);
        tvnfSetZero (bandB[c], bufferLength);
    }
    const int interleavedFrames = H / 2 + 2 * bufferLength;
    interleaved = tvnfMallocFloat (numChannels * interleavedFrames);
    tvnfSetZero (interleaved, numChannels * interleavedFrames);

    formantFactor = 1.0f;
    envelopeOrder = 128;
    timeFactor = pitchFactor = 1.0f;
    float one = 1.0f;
    if (setStretchRefPitchFactor (&one, false, 1.0f) != tvnfOk)
        return tvnfErrMemory;
    reset();
    return tvnfOk;
}

float CdurmixProDirect::maxStretch() const
{
    // One hop yields about H/2 × stretch output frames; with a block and drift correction on
    // top, half the queue must hold it.
    return static_cast<float> (bufferLength) / (2.0f * halfFrame);
}

int CdurmixProDirect::applyFactors (float stretch, float pitch, bool pitchIsReference, bool, float* writtenBack)
{
    if (! tvnfFactorsServed (stretch, pitch, tvnfWideMinPitchFactor, tvnfWideMaxPitchFactor))
        return tvnfErrArgument;
    const float combined = pitch * stretch;
    if (! (combined >= 0.1f && combined <= 10.0f))
        return tvnfErrArgument;
    // Beyond these the output of one hop or the latency deficit would not fit the queues.
    if (! (stretch <= maxStretch()) || ! (pitch >= 1.0f / 16.0f))
        return tvnfErrArgument;

    float c = combined;
    const int status = mc->setStretchRefPitchFactor (&c, false, 1.0f);
    mc->clearForceResample();
    if (status != tvnfOk)
        return status;

    timeFactor = c;
    if (pitchIsReference)
    {
        pitchFactor = pitch * c / combined;
        *writtenBack = pitchFactor;
    }
    else
    {
        pitchFactor = pitch;
        *writtenBack = c / pitch;
    }
    positionLead = mc->getAnalysisHop() / 2;
    return tvnfOk;
}

int CdurmixProDirect::setPitchRefStretchFactor (float* pitch, bool adjustLatency, float stretch)
{
    const int status = applyFactors (stretch, *pitch, true, adjustLatency, pitch);
    if (status == tvnfOk)
        afterFactors (stretch, adjustLatency);
    return status;
}

int CdurmixProDirect::setStretchRefPitchFactor (float* stretch, bool adjustLatency, float pitch)
{
    const int status = applyFactors (*stretch, pitch, false, adjustLatency, stretch);
    if (status == tvnfOk)
        afterFactors (*stretch, adjustLatency);
    return status;
}

void CdurmixProDirect::afterFactors (float stretch, bool adjustLatency)
{
    const double F = frameSize;
    targetOutPos = adjustLatency && ! notStarted ? expectedOutPos - (F / pitchFactor - F) : expectedOutPos;

    // Large stretches give the vocoder more of the spectrum; PSOLA keeps the rest.
    float f = 2000.0f;
    if (stretch > 2.5f)
        f = std::min (2000.0f * (stretch - 1.5f) * (stretch - 1.5f) * (stretch - 1.5f), sampleRate / 2.0f);
    splitFrequency = f;
    split->setSplitFrequency (f);
    mc->setSplitFrequency (f);

    if (notStarted)
    {
        const float perPitch = std::max (1.0f / pitchFactor, 1.0f);
        flushBudget = static_cast<int> ((getMaxInputPerHop() + frameSize) * perPitch);
    }
}

int CdurmixProDirect::getOutputLatency()
{
    if (expectedOutPos == targetOutPos)
        return static_cast<int> (frameSize / pitchFactor);
    return frameSize;
}

int CdurmixProDirect::processTransition (float**, int, float**, int)
{
    return tvnfErrConfig;
}

int CdurmixProDirect::reset()
{
    split->reset();
    mc->reset();
    // The vocoder's reset forgets the time factor's position bookkeeping and its band limit.
    float c = timeFactor;
    mc->setStretchRefPitchFactor (&c, false, 1.0f);
    mc->clearForceResample();
    mc->setSplitFrequency (splitFrequency);
    marks->reset();
    analysis->reset();
    synthesis->reset();
    synthesis->setStartPosition (0);
    synthesis->setStretchFactor (timeFactor);
    synthesis->getInputFramesNeededFor (initialBlock);
    CResampleIf::reset (resampler);
    flushBudget = 4 * halfFrame;
    analysisFlushed = false;
    notStarted = true;
    splitDelayDropped = false;
    hopCount = resampledHop = outputFrames = bandFrames = bandFramesAnalysed = stage = 0;
    pvInputPosition = 0.0;
    expectedOutPos = actualOutPos = targetOutPos = producedMinusExpected = 0.0;
    synthTimeFactor = resampleFactor = 1.0f;
    formantFactor = 1.0f;
    envelopeOrder = 128;
    return tvnfOk;
}

int CdurmixProDirect::getMaxFramesNeeded (float stretch, float pitch)
{
    const float savedPitch = pitchFactor;
    const float savedStretch = timeFactor / pitchFactor;
    float p = pitch;
    if (setPitchRefStretchFactor (&p, true, stretch) != tvnfOk)
        return -1;
    mc->setOutputSurplus (-2 * frameSize);
    const int r = std::max (getInputFramesNeeded(), getMaxInputPerHop());
    mc->setOutputSurplus (-frameSize);
    p = savedPitch;
    setPitchRefStretchFactor (&p, false, savedStretch);
    reset();
    return r;
}

int CdurmixProDirect::setStereoInputMode (int stereoMode)
{
    return mc->setStereoInputMode (stereoMode);
}

void CdurmixProDirect::applyEnvelopeOrder()
{
    // A raised formant factor narrows the envelope's detail in proportion.
    split->setEnvelopeOrder (formantFactor > 1.0f ? static_cast<int> (std::floor (envelopeOrder / formantFactor))
                                                  : envelopeOrder);
}

int CdurmixProDirect::setFormantFactor (float factor)
{
    formantFactor = factor;
    split->setFormantFactor (factor);
    applyEnvelopeOrder();
    return tvnfOk;
}

int CdurmixProDirect::setEnvelopeOrder (int order)
{
    envelopeOrder = static_cast<int> (std::floor (order * static_cast<double> (sampleRate) / 44100.0));
    applyEnvelopeOrder();
    return tvnfOk;
}

double CdurmixProDirect::getInputPosition()
{
    return static_cast<double> (mc->getInputPosition());
}
