/*
 * Holds the process-wide routine pointers and decides which back end fills them. A static object
 * calls tvnfInit at load; tvnfInit picks an install function, which runs the fill and records the
 * level that later tvnfInit calls compare against. The pointers are null until that first fill,
 * and no lock guards the bookkeeping.
 */
#include "dsp/basics/tvnfRoutines.h"

#include "dsp/basics/tvnfTableFills.h"

namespace
{
bool initialised = false;
int32_t currentLevel = -1;

int genericRealIndex (int bin, int)
{
    // Bin 3 has its real part at 6 and its imaginary part at 7; for bin 0, slots 0 and 1 hold DC
    // and Nyquist.
    return 2 * bin;
}

int genericImagIndex (int bin, int)
{
    return 2 * bin + 1;
}

// Fills the table while the library is loaded, before any DSP object exists.
struct LoadTimeInit
{
    LoadTimeInit() { tvnfInit (-1); }
} loadTimeInit;
} // namespace

// These null initialisers are constants, applied before loadTimeInit's constructor runs, so they
// cannot wipe the table it fills although they stand below it.
float* (*tvnfMallocFloat) (int) = nullptr;
void (*tvnfFreeFloat) (float**) = nullptr;
void (*tvnfSetZero) (float*, int) = nullptr;
void (*tvnfStdDev) (const float*, float*, int) = nullptr;
void (*tvnfMean) (const float*, float*, int) = nullptr;
void (*tvnfRms) (const float*, float*, int) = nullptr;
void (*tvnfFindMax) (const float*, float*, int32_t*, int) = nullptr;
void (*tvnfFindMin) (const float*, float*, int32_t*, int) = nullptr;
void (*tvnfMaxElem) (float*, const float*, int) = nullptr;
void (*tvnfAdd) (float*, const float*, int) = nullptr;
void (*tvnfAddConst) (float*, int, float) = nullptr;
void (*tvnfSub) (float*, const float*, int) = nullptr;
void (*tvnfMul) (float*, const float*, int) = nullptr;
void (*tvnfMulConst) (float*, int, float) = nullptr;
void (*tvnfDiv) (float*, const float*, int) = nullptr;
void (*tvnfMulAdd) (float*, const float*, const float*, int) = nullptr;
void (*tvnfAbs) (float*, int) = nullptr;
void (*tvnfExp) (float*, int) = nullptr;
void (*tvnfSqrt) (float*, int) = nullptr;
void (*tvnfLog) (float*, int, float, float) = nullptr;
void (*tvnfReplaceBelow) (float*, int, float, float) = nullptr;
void (*tvnfReplaceAbove) (float*, int, float, float) = nullptr;
void (*tvnfDotProduct) (const float*, const float*, float*, int) = nullptr;
void (*tvnfSpectrumPack) (float*, const float*, const float*, int) = nullptr;
void (*tvnfSpectrumUnpack) (float*, float*, const float*, int) = nullptr;
void (*tvnfComplexAdd) (float*, const float*, int) = nullptr;
void (*tvnfComplexMul) (float*, const float*, int) = nullptr;
void (*tvnfNop)() = nullptr;
void (*tvnfPhase) (float*, const float*, int) = nullptr;
void (*tvnfComplexMulAdd) (float*, const float*, const float*, int) = nullptr;
void (*tvnfMagnitude) (float*, const float*, int) = nullptr;
void (*tvnfConjugate) (float*, int) = nullptr;
void (*tvnfPrincArg) (float*, const float*, int) = nullptr;
void (*tvnfSinCos) (float*, float*, const float*, int) = nullptr;
int (*tvnfFFTCreate) (CtvnfFFT_If**, int, int, int) = nullptr;
int (*tvnfFFTDestroy) (CtvnfFFT_If**) = nullptr;
int (*tvnfRealIndex) (int, int) = nullptr;
int (*tvnfImagIndex) (int, int) = nullptr;
void (*tvnfSqrtAligned) (float*, int) = nullptr;

// A drop to level 0 holds against later calls with -1 or 10: tvnfInit (10) then returns early
// because 10 >= 0.
void tvnfInit (int level)
{
    // Once initialised, only an explicit lower level (0) changes anything.
    if (initialised && (level == -1 || level >= currentLevel))
        return;

    if (level != 0)
        tvnfInstallAcceleratedTable();
    else
        tvnfInstallGenericTable();
}

int32_t tvnfGetInitLevel()
{
    return currentLevel;
}

// The fills live in their own files; these two set the bookkeeping around them.
void tvnfFillGenericEntries();
void tvnfFillAcceleratedEntries();

void tvnfInstallGenericTable()
{
    initialised = true;
    tvnfRealIndex = genericRealIndex;
    tvnfImagIndex = genericImagIndex;
    tvnfFillGenericEntries();
    currentLevel = 0;
}

void tvnfInstallAcceleratedTable()
{
    // The generic fill goes first, so an entry the accelerated fill does not set keeps its generic
    // value.
    tvnfInstallGenericTable();
    tvnfFillAcceleratedEntries();
    currentLevel = 10;
}

int tvnfNextPowerOfTwo (int x)
{
    int p = 1;
    // For x = 5, p goes 1, 2, 4, 8. The second bound stops p at 2^30, before another shift would
    // overflow int.
    while (p < x && p < (1 << 30))
        p <<= 1;
    return p;
}

bool tvnfIsPowerOfTwo (int x)
{
    // x & (x - 1) clears the lowest set bit: 8 & 7 is 0, but 6 & 5 leaves 4. Zero would pass that
    // test, hence x > 0.
    return x > 0 && (x & (x - 1)) == 0;
}
