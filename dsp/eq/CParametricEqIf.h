#pragma once

/** A single-band, multichannel biquad equaliser with thirteen designs (types 0..12):
    0 first-order low-pass, 1 low-pass, 2 first-order high-pass, 3 high-pass, 4 band-pass,
    5 first-order low shelf, 6 low shelf, 7 first-order high shelf, 8 high shelf, 9 peak,
    10 notch, 11 first-order all-pass, 12 all-pass.

    Status: 0 success, 2 refused (null or non-positive arguments, parameter out of range).
    Parameters: 0 frequency (10..20000 Hz), 1 Q (0.1..24), 2 gain (-96..+24 dB).

    Lifecycle: CreateInstance (channels and sample rate fixed) -> set parameters any time ->
    process block by block (allocation-free; coefficients are recomputed once after a
    change) -> DestroyInstance. Uses the general heap; one thread at a time.
*/
class CParametricEqIf
{
public:
    enum ParameterIndex
    {
        frequencyParameter = 0,
        qParameter = 1,
        gainParameter = 2
    };

    static int CreateInstance (CParametricEqIf*& out, int numChannels, float sampleRate);
    static int DestroyInstance (CParametricEqIf*& p);

    virtual int process (float** in, float** out, int numFrames) = 0;
    virtual int setFilterType (int type) = 0;
    virtual int getFilterType() = 0;
    virtual int setParameter (int index, float value) = 0;
    virtual float getParameter (int index) = 0;
    /** Gain in dB at the given frequency with the current settings. */
    virtual float getMagnitudeResponse (float frequencyHz) = 0;
    virtual int setDenormalNoise (bool on) = 0;
    virtual bool getDenormalNoise() = 0;
    virtual int setBypass (bool on) = 0;
    virtual bool getBypass() = 0;
    /** Zeroes the delay registers; parameters, type, bypass and noise stay. */
    virtual int reset() = 0;
    virtual ~CParametricEqIf() = default;
};
