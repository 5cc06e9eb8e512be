/*
 * Correlates two signals by multiplying one spectrum with the conjugate of the other and
 * transforming back. CreateInstance makes the transform and two work buffers, process reuses them
 * on each call, and DestroyInstance or a failed creation frees them through the destructor.
 */
#include "dsp/basics/CtvnfCcf_If.h"

#include "dsp/basics/CtvnfFFT_If.h"
#include "dsp/basics/tvnfRoutines.h"
#include "dsp/basics/tvnfStatus.h"
#include "dsp/basics/tvnfTableFills.h"

#include <algorithm>
#include <memory>

int CtvnfCcf_If::CreateInstance (CtvnfCcf_If*& out, int maxLength, bool normalise)
{
    // Cleared first, so the caller holds null after any error return.
    out = nullptr;
    // The transform needs at least 4 points, so a single sample cannot be correlated.
    if (maxLength < 2 || maxLength > (1 << 24))
        return tvnfErrArgument;
    tvnfInit (-1);

    std::unique_ptr<CtvnfCcf_If> ccf (new CtvnfCcf_If());
    // Twice the length leaves room for zero padding, so the ends of the circular result do not
    // overlap: maxLength 1000 gives 2048 points.
    ccf->size = tvnfNextPowerOfTwo (2 * maxLength);
    ccf->normalise = normalise ? 1 : 0;
    const int status = tvnfFFTCreate (&ccf->fft, ccf->size, 1, 0);
    if (status != tvnfOk)
        return status;
    ccf->first = tvnfMallocFloat (ccf->size);
    ccf->second = tvnfMallocFloat (ccf->size);
    out = ccf.release();
    return tvnfOk;
}

int CtvnfCcf_If::DestroyInstance (CtvnfCcf_If*& p)
{
    if (p == nullptr)
        return tvnfErrArgument;
    delete p;
    p = nullptr;
    return tvnfOk;
}

CtvnfCcf_If::~CtvnfCcf_If()
{
    // The null tests matter when creation stopped halfway and some members were never filled.
    if (fft != nullptr)
        tvnfFFTDestroy (&fft);
    if (first != nullptr)
        tvnfFreeFloat (&first);
    if (second != nullptr)
        tvnfFreeFloat (&second);
}

void CtvnfCcf_If::process (float* out, const float* x, const float* y, const int32_t lengths[2])
{
    const int n = size;
    const int l0 = lengths[0];
    const int l1 = lengths[1];
    const int k = std::min (l0, l1);
    const int e = l0 + l1 - 1;
    // An empty signal returns with out untouched. Neither length may exceed the maxLength given at
    // creation.
    if (k < 1)
        return;

    tvnfSetZero (first, n);
    tvnfSetZero (second, n);
    std::copy (x, x + l0, first);
    std::copy (y, y + l1, second);

    float sx = 1.0f, sy = 1.0f;
    if (normalise != 0)
    {
        // Taken before the transforms overwrite the samples, and over the real lengths only, not
        // the zero padding.
        tvnfStdDev (first, &sx, l0);
        tvnfStdDev (second, &sy, l1);
    }

    fft->forward (first, first);
    fft->forward (second, second);
    tvnfConjugate (second, n);
    tvnfComplexMul (first, second, n / 2);
    tvnfMulConst (first, n, 1.0f / static_cast<float> (n));
    if (normalise != 0)
        tvnfMulConst (first, n, 1.0f / (static_cast<float> (k) * sx * sy));
    fft->inverse (first, first);

    if (out == nullptr)
        return;
    // Negative lags sit at the end of the circular result.
    const int m = std::min (e, k - 1);
    // For two signals of 3 samples and n = 8, k is 3, e is 5 and m is 2: first[6..7] gives lags -2
    // and -1, then first[0..2] gives lags 0 to 2.
    std::copy (first + n - k + 1, first + n - k + 1 + m, out);
    std::copy (first, first + (e - m), out + m);
}
