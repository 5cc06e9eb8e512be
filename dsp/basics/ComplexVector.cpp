/*
 * Keeps complex numbers as two parallel float arrays and does spectrum arithmetic on them in
 * place. resize makes one block and points real and imag into its two halves; the operations then
 * go through these pointers and bins, so they work alike on an owning vector and on a Section.
 * Only storage marks ownership, which is why release and setZero test it.
 */
#include "dsp/basics/ComplexVector.h"

#include "dsp/basics/tvnfRoutines.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <new>

ComplexVector::~ComplexVector()
{
    release();
}

void ComplexVector::release()
{
    if (storage != nullptr)
        tvnfFree (storage);
    storage = real = imag = nullptr;
    bins = 0;
}

void ComplexVector::resize (int numBins)
{
    // The old block goes first, so a failed allocation leaves an empty vector, not the former
    // contents. bins is set last, once the storage is there and zeroed.
    release();
    if (numBins <= 0)
        return;
    if (numBins >= 268435454) // 8·bins bytes would not fit the allocator's int32 sizes
        throw std::bad_alloc();
    storage = static_cast<float*> (tvnfMalloc (8 * static_cast<std::size_t> (numBins), 16));
    std::fill (storage, storage + 2 * numBins, 0.0f);
    real = storage;
    imag = storage + numBins;
    bins = numBins;
}

void ComplexVector::setZero()
{
    // A Section has no storage of its own, so this leaves the parent's values alone.
    if (storage != nullptr)
        std::fill (storage, storage + 2 * bins, 0.0f);
}

void ComplexVector::copyFrom (const ComplexVector& other)
{
    const int n = std::min (bins, other.bins);
    std::copy (other.real, other.real + n, real);
    std::copy (other.imag, other.imag + n, imag);
}

void ComplexVector::getReal (Vector<float>& out) const
{
    std::copy (real, real + std::min (bins, out.size()), out.data());
}

void ComplexVector::getImag (Vector<float>& out) const
{
    std::copy (imag, imag + std::min (bins, out.size()), out.data());
}

void ComplexVector::setReal (const Vector<float>& in)
{
    std::copy (in.data(), in.data() + std::min (bins, in.size()), real);
}

void ComplexVector::toPacked (float* dst) const
{
    // For 5 bins this writes 8 floats: 5 real parts, then the imaginary parts of bins 1 to 3. The
    // imaginary parts of the first and last bin are dropped, since they are zero in the spectrum
    // of a real signal.
    if (bins == 0)
        return;
    std::copy (real, real + bins, dst);
    if (bins > 2)
        std::copy (imag + 1, imag + bins - 1, dst + bins);
}

void ComplexVector::fromPacked (const float* src)
{
    // An empty vector must leave here, as imag[bins - 1] below would be imag[-1].
    if (bins == 0)
        return;
    std::copy (src, src + bins, real);
    if (bins > 2)
        std::copy (src + bins, src + 2 * bins - 2, imag + 1);
    imag[0] = 0.0f;
    imag[bins - 1] = 0.0f;
}

void ComplexVector::getMagnitude (Vector<float>& out) const
{
    const int n = std::min (bins, out.size());
    for (int k = 0; k < n; ++k)
        out[k] = std::sqrt (real[k] * real[k] + imag[k] * imag[k]);
}

void ComplexVector::getPhase (Vector<float>& out) const
{
    const int n = std::min (bins, out.size());
    // The angle lies between -π and π; a bin of 0 + 0i gives 0.
    for (int k = 0; k < n; ++k)
        out[k] = std::atan2 (imag[k], real[k]);
}

void ComplexVector::rotate (float angle)
{
    const float c = std::cos (angle), s = std::sin (angle);
    for (int k = 0; k < bins; ++k)
    {
        // Both parts are read before either is written, because the new imaginary part needs the
        // old real one. A quarter turn takes 1 + 0i to about 0 + 1i.
        const float re = real[k], im = imag[k];
        real[k] = re * c - im * s;
        imag[k] = re * s + im * c;
    }
}

void ComplexVector::setPhase (float angle)
{
    const float c = std::cos (angle), s = std::sin (angle);
    for (int k = 0; k < bins; ++k)
    {
        // Keeps the magnitude and replaces the phase: 3 + 4i with angle 0 becomes 5 + 0i.
        const float m = std::sqrt (real[k] * real[k] + imag[k] * imag[k]);
        real[k] = m * c;
        imag[k] = m * s;
    }
}

void ComplexVector::scale (float gain)
{
    tvnfMulConst (real, bins, gain);
    tvnfMulConst (imag, bins, gain);
}

void ComplexVector::multiplyReal (const Vector<float>& gains)
{
    const int n = std::min (bins, gains.size());
    tvnfMul (real, gains.data(), n);
    tvnfMul (imag, gains.data(), n);
}

void ComplexVector::multiply (const ComplexVector& other)
{
    const int n = std::min (bins, other.bins);
    for (int k = 0; k < n; ++k)
    {
        // std::complex follows the IEEE (Annex G) rules for infinite operands.
        const std::complex<float> p = std::complex<float> (real[k], imag[k])
                                      * std::complex<float> (other.real[k], other.imag[k]);
        // Stored only after the whole product is known, so other may be this same vector. (1 +
        // 2i)·(3 + 4i) gives -5 + 10i.
        real[k] = p.real();
        imag[k] = p.imag();
    }
}

void ComplexVector::add (const ComplexVector& other)
{
    const int n = std::min (bins, other.bins);
    for (int k = 0; k < n; ++k)
    {
        real[k] += other.real[k];
        imag[k] += other.imag[k];
    }
}

void ComplexVector::subtract (const ComplexVector& other)
{
    const int n = std::min (bins, other.bins);
    for (int k = 0; k < n; ++k)
    {
        real[k] -= other.real[k];
        imag[k] -= other.imag[k];
    }
}

// Takes the parent's pointers as they are now, so a later resize of the parent leaves this view
// dangling. The caller keeps offset + numBins within the parent's size. The null storage stops the
// destructor from freeing the parent's block.
ComplexVector::Section::Section (ComplexVector& parent, int offset, int numBins)
{
    bins = numBins;
    real = parent.real + offset;
    imag = parent.imag + offset;
    storage = nullptr;
}
