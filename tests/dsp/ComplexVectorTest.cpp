/*
 * Exercises a vector of complex bins whose real and imaginary parts lie in separate arrays: its
 * packed form, its arithmetic and views onto a part of it. A vector has to be resized before its
 * bins are written. The arithmetic test sends one vector through a chain of operations, so its
 * expected values depend on the earlier steps and their order.
 */
#include "dsp/basics/ComplexVector.h"
#include "tests/dsp/DspTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_complex_vector_test
{
using namespace sonivo::test::dsp;

namespace
{
// Resizes first, so the vector holds exactly the listed bins.
void fill (ComplexVector& v, std::initializer_list<std::pair<float, float>> values)
{
    v.resize (static_cast<int> (values.size()));
    int k = 0;
    for (const auto& [re, im] : values)
    {
        v.getReal()[k] = re;
        v.getImag()[k] = im;
        ++k;
    }
}
} // namespace

TEST (DspComplexVector, PackedFormMatchesTheSpectrumPackArrays)
{
    const int n = 16;
    ComplexVector v;
    v.resize (n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k)
    {
        v.getReal()[k] = static_cast<float> (k + 1);
        // Bins 0 and 8 get an imaginary part too, although the packed form has no room for it: 16
        // floats hold 9 real parts and the 7 imaginary parts of bins 1 to 7.
        v.getImag()[k] = static_cast<float> (-(k + 1));
    }
    std::vector<float> packed (n), spectrum (n);
    v.toPacked (packed.data());
    for (Backend b : { Backend::generic, Backend::accelerated })
    {
        SCOPED_TRACE (b);
        BackendScope scope (b);
        // The imaginary parts start after the 9 real ones, at index 9, with that of bin 1.
        tvnfSpectrumPack (spectrum.data(), packed.data(), packed.data() + n / 2 + 1, n);
        EXPECT_EQ (spectrum[0], 1.0f);
        // The real Nyquist value sits in the imaginary slot of bin 0.
        EXPECT_EQ (spectrum[static_cast<std::size_t> (tvnfImagIndex (0, n / 2))], 9.0f) << "Nyquist";
        EXPECT_EQ (spectrum[static_cast<std::size_t> (tvnfRealIndex (3, n / 2))], 4.0f);
        EXPECT_EQ (spectrum[static_cast<std::size_t> (tvnfImagIndex (3, n / 2))], -4.0f);
    }

    ComplexVector back;
    back.resize (n / 2 + 1);
    back.fromPacked (packed.data());
    // The -1 and -9 set above are lost in packing and come back as 0.
    EXPECT_EQ (back.getImag()[0], 0.0f);
    EXPECT_EQ (back.getImag()[n / 2], 0.0f);
    for (int k = 0; k <= n / 2; ++k)
        EXPECT_EQ (back.getReal()[k], v.getReal()[k]);
    for (int k = 1; k < n / 2; ++k)
        EXPECT_EQ (back.getImag()[k], v.getImag()[k]);
}

TEST (DspComplexVector, ArithmeticWorksBinByBinOnTheShorterLength)
{
    ComplexVector a, b;
    fill (a, { { 1, 2 }, { 3, -4 }, { 0, 1 } });
    fill (b, { { 2, 0 }, { 0, 1 } });

    // (1 + 2i) · 2 = 2 + 4i, and (3 - 4i) · i = 4 + 3i.
    a.multiply (b);
    EXPECT_EQ (a.getReal()[0], 2.0f);
    EXPECT_EQ (a.getImag()[0], 4.0f);
    EXPECT_EQ (a.getReal()[1], 4.0f);
    EXPECT_EQ (a.getImag()[1], 3.0f);
    EXPECT_EQ (a.getReal()[2], 0.0f) << "beyond the other's bins: unchanged";
    EXPECT_EQ (a.getImag()[2], 1.0f);

    a.add (b);
    a.subtract (b);
    EXPECT_EQ (a.getReal()[1], 4.0f);

    Vector<float> mag (3), phase (3);
    a.getMagnitude (mag);
    a.getPhase (phase);
    EXPECT_FLOAT_EQ (mag[1], 5.0f);
    EXPECT_FLOAT_EQ (phase[1], std::atan2 (3.0f, 4.0f));

    // Only the angle changes; bin 1 keeps the magnitude 5 of 4 + 3i.
    a.setPhase (0.5f);
    a.getMagnitude (mag);
    a.getPhase (phase);
    EXPECT_FLOAT_EQ (mag[1], 5.0f);
    EXPECT_FLOAT_EQ (phase[1], 0.5f);
    a.rotate (1.0f);
    a.getPhase (phase);
    EXPECT_FLOAT_EQ (phase[1], 1.5f);

    Vector<float> gains (3);
    gains[0] = 2.0f;
    gains[1] = 0.5f;
    gains[2] = 0.0f;
    // For bin 1, the gain of 0.5 and the scale of 2 cancel out: 5 · 0.5 · 2 = 5.
    a.multiplyReal (gains);
    a.scale (2.0f);
    a.getMagnitude (mag);
    EXPECT_FLOAT_EQ (mag[1], 5.0f);
    EXPECT_FLOAT_EQ (mag[2], 0.0f);
}

TEST (DspComplexVector, InfiniteProductsStayInfinite)
{
    const float inf = std::numeric_limits<float>::infinity();
    ComplexVector a, b;
    fill (a, { { inf, inf } });
    fill (b, { { 1, 0 } });
    a.multiply (b); // naive arithmetic gives inf - 0·inf = NaN here
    // A complex number counts as infinite when either part is, even if the other is NaN.
    EXPECT_TRUE (std::isinf (a.getReal()[0]) || std::isinf (a.getImag()[0]));
    EXPECT_FALSE (std::isnan (a.getReal()[0]) && std::isnan (a.getImag()[0]));
}

TEST (DspComplexVector, SectionsViewTheirParentAndFreeNothing)
{
    ComplexVector parent;
    parent.resize (8);
    {
        // Covers the parent's bins 2 to 4, so index 1 of the section is bin 3 of the parent. The
        // section ends before the parent is read, which would fail if its destructor freed the
        // shared arrays.
        ComplexVector::Section section (parent, 2, 3);
        EXPECT_EQ (section.size(), 3);
        section.getReal()[0] = 7.0f;
        auto [re, im] = section.getSplitAt (1);
        *re = 8.0f;
        *im = 9.0f;
    }
    EXPECT_EQ (parent.getReal()[2], 7.0f);
    EXPECT_EQ (parent.getReal()[3], 8.0f);
    EXPECT_EQ (parent.getImag()[3], 9.0f);
    parent.setZero();
    EXPECT_EQ (parent.getReal()[2], 0.0f);

    ComplexVector huge;
    // A resize that fails throws and leaves the vector empty.
    EXPECT_THROW (huge.resize (268435454), std::bad_alloc);
    EXPECT_EQ (huge.size(), 0);
}
} // namespace dsp_complex_vector_test
