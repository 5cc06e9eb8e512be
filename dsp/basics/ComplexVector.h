#pragma once

#include "dsp/basics/Vector.h"

#include <cstdint>
#include <utility>

/** A split-complex vector: the real parts, then the imaginary parts, in one owned block of
    2·bins floats from the library allocator. ComplexVector::Section is a view of part of
    another vector and frees nothing. Operations with another operand work on
    min(bins, other's bins). Its results do not depend on the routine-table back end.

    resize allocates (set-up time only); everything else is allocation-free. A Section is
    valid while its parent keeps its storage. One thread at a time.
*/
class ComplexVector
{
public:
    class Section;

    ComplexVector() = default;
    virtual ~ComplexVector();
    ComplexVector (const ComplexVector&) = delete;
    ComplexVector& operator= (const ComplexVector&) = delete;

    /** Discards the contents; 0 leaves an empty vector, otherwise zeroed storage.
        Throws std::bad_alloc for numBins >= 268435454. */
    void resize (int numBins);
    int size() const { return bins; }
    /** Zeroes the owned storage (owning vectors only). */
    void setZero();
    void copyFrom (const ComplexVector& other);

    void getReal (Vector<float>& out) const;
    void getImag (Vector<float>& out) const;
    void setReal (const Vector<float>& in);

    /** dst[0..n) = Re[0..n), dst[n..2n-2) = Im[1..n-1): for n = N/2 + 1 the (re, im) pair
        that tvnfSpectrumPack takes. */
    void toPacked (float* dst) const;
    /** The reverse; Im[0] and Im[n-1] become 0. */
    void fromPacked (const float* src);

    void getMagnitude (Vector<float>& out) const;
    void getPhase (Vector<float>& out) const;
    void rotate (float angle);
    void setPhase (float angle);
    void scale (float gain);
    void multiplyReal (const Vector<float>& gains);
    /** Complex product with the IEEE rules for infinite operands. */
    void multiply (const ComplexVector& other);
    void add (const ComplexVector& other);
    void subtract (const ComplexVector& other);

    std::pair<float*, float*> getSplitAt (int offset) { return { real + offset, imag + offset }; }
    float* getReal() { return real; }
    float* getImag() { return imag; }
    const float* getReal() const { return real; }
    const float* getImag() const { return imag; }

protected:
    void release();

    int32_t bins = 0;
    float* real = nullptr;
    float* imag = nullptr;
    float* storage = nullptr;
};

class ComplexVector::Section : public ComplexVector
{
public:
    Section (ComplexVector& parent, int offset, int numBins);
};
