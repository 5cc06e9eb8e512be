#pragma once

/** Complex FFT of M points (M a power of two >= 2) on split real/imaginary arrays, with the
    negative-exponent sign and no scaling: radix-4 Stockham stages (self-sorting, so no
    bit reversal) and a radix-2 stage when log2 M is odd. Four-lane SSE where the platform
    has it, scalar code otherwise.

    The caller writes its input into inputReal()/inputImag(); transform() returns the index
    of the buffer pair (getReal(b)/getImag(b)) that holds the result. init allocates every
    buffer and twiddle table; transform never allocates. One thread at a time.
*/
class CtvnfComplexFft
{
public:
    CtvnfComplexFft() = default;
    ~CtvnfComplexFft();
    CtvnfComplexFft (const CtvnfComplexFft&) = delete;
    CtvnfComplexFft& operator= (const CtvnfComplexFft&) = delete;

    /** Throws std::bad_alloc when memory runs out. */
    void init (int points);
    void release();

    float* inputReal() { return re[0]; }
    float* inputImag() { return im[0]; }
    int transform();
    const float* getReal (int b) const { return re[b]; }
    const float* getImag (int b) const { return im[b]; }

private:
    int size = 0;
    float* re[2] = { nullptr, nullptr };
    float* im[2] = { nullptr, nullptr };
    float* stageTwiddles = nullptr; // per radix-4 stage: w1r, w1i, w2r, w2i, w3r, w3i (n/4 each)
};
