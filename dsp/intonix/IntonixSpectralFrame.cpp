/*
 * Provides the storage behind analysis frames and the conversion between FFT layout and complex
 * bins. Memory is obtained in reserve and configure; push then hands out existing records until
 * the room is used up. Both conversions overwrite scratch, so it must hold nothing the caller
 * still needs.
 */
#include "dsp/intonix/IntonixSpectralFrame.h"

#include "dsp/basics/tvnfRoutines.h"

#include <new>

void SpectralPeakList::reserve (int n)
{
    // Releasing first invalidates pointers obtained from push, and a request of zero or less
    // leaves an empty list without room.
    release();
    if (n <= 0)
        return;
    auto* memory = static_cast<SpectralPeak*> (tvnfMalloc (sizeof (SpectralPeak) * static_cast<std::size_t> (n), 16));
    for (int i = 0; i < n; ++i)
        new (memory + i) SpectralPeak();
    peaks = memory;
    room = n;
    count = 0;
}

SpectralPeak* SpectralPeakList::push()
{
    if (count >= room)
        return nullptr;
    // clear resets only the count, so a reused record still carries old ratios and weights until
    // the default is assigned.
    SpectralPeak* p = peaks + count++;
    *p = SpectralPeak();
    return p;
}

void SpectralPeakList::release()
{
    if (peaks != nullptr)
        tvnfFree (peaks); // trivially destructible records
    peaks = nullptr;
    room = count = 0;
}

void SpectralFrame::configure (int fftSize, int capacity, int numChannels)
{
    const int bins = fftSize / 2 + 1;
    // With an unchanged channel count the array stays and only its vectors are resized.
    if (numChannels != channels || spectra == nullptr)
    {
        spectra.reset (new ComplexVector[static_cast<std::size_t> (numChannels)]);
        channels = numChannels;
    }
    for (int c = 0; c < channels; ++c)
        spectra[static_cast<std::size_t> (c)].resize (bins);
    magnitude.resize (bins);
    envelope.resize (bins);
    inverseEnvelope.resize (bins);
    binFrequency.resize (bins);
    binStates.resize (bins);
    for (int k = 0; k < bins; ++k)
        binStates[k] = 1;
    peakCapacity = capacity;
    peaks.reserve (capacity);
    envelopeValid = false;
    analysisSlot = synthesisSlot = 0;
}

void intonixUnpackSpectrum (ComplexVector& dst, const float* native, float* scratch, int fftSize)
{
    const int bins = fftSize / 2 + 1;
    tvnfSpectrumUnpack (scratch, scratch + bins, native, fftSize);
    dst.fromPacked (scratch);
}

void intonixPackSpectrum (float* native, const ComplexVector& src, float* scratch, int fftSize)
{
    const int bins = fftSize / 2 + 1;
    src.toPacked (scratch);
    tvnfSpectrumPack (native, scratch, scratch + bins, fftSize);
}
