#pragma once

/** The input preparation shared by both FFT back ends: copy L samples unless in place,
    zero-pad to N and apply the window unless its type is rectangular. Internal. */
inline void tvnfFFTPrepareInput (float* dst, const float* src, int inputLength, int fftSize,
                                 const float* window, int windowType)
{
    if (dst != src)
        for (int i = 0; i < inputLength; ++i)
            dst[i] = src[i];
    for (int i = inputLength; i < fftSize; ++i)
        dst[i] = 0.0f;
    if (windowType != 0)
        for (int i = 0; i < inputLength; ++i)
            dst[i] *= window[i];
}
