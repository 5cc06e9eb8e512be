#pragma once

/** The input preparation shared by both FFT back ends: the L samples of src, zero-padded to
    N and multiplied by the window unless its type is rectangular. Returns what the engine
    should transform: src itself when nothing changes it (no copy), otherwise dst, which then
    holds the prepared samples. Internal. */
inline const float* tvnfFFTPrepareInput (float* dst, const float* src, int inputLength, int fftSize,
                                         const float* window, int windowType)
{
    if (windowType == 0 && inputLength == fftSize)
        return src;
    if (windowType == 0)
    {
        if (dst != src)
            for (int i = 0; i < inputLength; ++i)
                dst[i] = src[i];
    }
    else
        for (int i = 0; i < inputLength; ++i)
            dst[i] = src[i] * window[i];
    for (int i = inputLength; i < fftSize; ++i)
        dst[i] = 0.0f;
    return dst;
}
