#include "dsp/eq/CParametricEq.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int statusOk = 0;
constexpr int statusRefused = 2;
constexpr float ln10 = 2.3025851f;

struct Range
{
    float low, high;
};
constexpr Range parameterRanges[3] = { { 10.0f, 20000.0f }, { 0.1f, 24.0f }, { -96.0f, 24.0f } };
} // namespace

int CParametricEqIf::CreateInstance (CParametricEqIf*& out, int numChannels, float sampleRate)
{
    out = nullptr;
    if (numChannels <= 0)
        return statusRefused;
    out = new tvnParamEQ::CParametricEq (numChannels, sampleRate);
    return statusOk;
}

int CParametricEqIf::DestroyInstance (CParametricEqIf*& p)
{
    if (p == nullptr)
        return statusRefused;
    delete p;
    p = nullptr;
    return statusOk;
}

namespace tvnParamEQ
{
CParametricEq::CParametricEq (int channels, float rate)
    : sampleRate (rate), numChannels (channels), state (static_cast<std::size_t> (channels))
{
    for (auto& value : noise)
    {
        // Two successive rand() results summed with wrap-around in 32 bits.
        const uint32_t r1 = static_cast<uint32_t> (std::rand());
        const uint32_t r2 = static_cast<uint32_t> (std::rand());
        const auto sum = static_cast<int32_t> (r1 + r2 + 2u);
        value = static_cast<float> (sum) * 1e-20f * (1.0f / 2147483648.0f);
    }
    reset();
    setBypass (false);
    setDenormalNoise (true);
}

int CParametricEq::setFilterType (int type)
{
    filterType = type;
    dirty = true;
    return statusOk;
}

int CParametricEq::setParameter (int index, float value)
{
    if (index < 0 || index > 2)
        return statusRefused;
    const Range r = parameterRanges[index];
    if (! (value >= r.low && value <= r.high))
        return statusRefused;
    (index == 0 ? frequency : index == 1 ? q : gainDb) = value;
    dirty = true;
    return statusOk;
}

float CParametricEq::getParameter (int index)
{
    switch (index)
    {
        case frequencyParameter: return frequency;
        case qParameter: return q;
        case gainParameter: return gainDb;
        default: return 0.0f;
    }
}

int CParametricEq::setDenormalNoise (bool on)
{
    antiDenormalNoise = on;
    return statusOk;
}

int CParametricEq::setBypass (bool on)
{
    bypass = on;
    return statusOk;
}

int CParametricEq::reset()
{
    // The coefficients depend on the settings alone, whose setters mark them for recomputing;
    // emptied registers carry nothing over, so the design stays as it is (a loop's note-on
    // resets every section of its filter).
    for (auto& s : state)
        s = { 0.0f, 0.0f };
    return statusOk;
}

namespace
{
/** A 2 x 2 matrix in double precision, rows first. */
struct Matrix2
{
    double m11, m12, m21, m22;

    Matrix2 operator* (const Matrix2& o) const
    {
        return { m11 * o.m11 + m12 * o.m21, m11 * o.m12 + m12 * o.m22,
                 m21 * o.m11 + m22 * o.m21, m21 * o.m12 + m22 * o.m22 };
    }

    /** False (and out untouched) when the matrix is singular for its own scale. */
    bool invert (Matrix2& out) const
    {
        const double det = m11 * m22 - m12 * m21;
        const double scale = std::fabs (m11 * m22) + std::fabs (m12 * m21);
        if (! (std::fabs (det) > 1e-9 * scale))
            return false;
        out = { m22 / det, -m12 / det, -m21 / det, m11 / det };
        return true;
    }
};

/** The controllability matrix [B, A B] of a state update: its columns are the states one
    and two frames of input reach. */
template <typename Update>
Matrix2 reach (const Update& u)
{
    return { u.b1, u.a11 * u.b1 + u.a12 * u.b2, u.b2, u.a21 * u.b1 + u.a22 * u.b2 };
}
} // namespace

void CParametricEq::updateCoefficients()
{
    dirty = false;
    const StateUpdate directBefore = makeDirectForm();
    const StateUpdate variableBefore = stateVariable;
    const float w = 2.0f * 3.14159265f * frequency / sampleRate;
    const float sinW = std::sin (w);
    const float cosW = std::cos (w);
    const float alpha = sinW / (2.0f * q);
    const float d = 1.0f / (1.0f + alpha);
    float c0, c1, c2, a1, a2;

    switch (filterType)
    {
        case 0:
        {
            const float p = std::exp (-w);
            c0 = (1.0f - p) / 1.12f;
            c1 = 0.12f * c0;
            c2 = 0.0f;
            a1 = -p;
            a2 = 0.0f;
            break;
        }
        case 1:
            c0 = (1.0f - cosW) / 2.0f * d;
            c1 = (1.0f - cosW) * d;
            c2 = c0;
            a1 = -2.0f * cosW * d;
            a2 = (1.0f - alpha) * d;
            break;
        case 2:
        {
            const float p = std::exp (-w);
            c0 = (1.0f + p) / 2.0f;
            c1 = -c0;
            c2 = 0.0f;
            a1 = -p;
            a2 = 0.0f;
            break;
        }
        case 3:
            c0 = (1.0f + cosW) / 2.0f * d;
            c1 = -(1.0f + cosW) * d;
            c2 = c0;
            a1 = -2.0f * cosW * d;
            a2 = (1.0f - alpha) * d;
            break;
        case 4:
            c0 = alpha * d;
            c1 = 0.0f;
            c2 = -alpha * d;
            a1 = -2.0f * cosW * d;
            a2 = (1.0f - alpha) * d;
            break;
        case 5:
        case 7:
        {
            const float sign = filterType == 5 ? -1.0f : 1.0f;
            const float v = std::exp (sign * std::fabs (gainDb) * 0.05f * ln10);
            float p, qq;
            if (gainDb > 0.0f)
            {
                p = std::exp (-v * w);
                qq = std::exp (-w);
            }
            else
            {
                p = std::exp (-w);
                qq = std::exp (-v * w);
            }
            if (filterType == 5)
            {
                c0 = -1.0f;
                c1 = qq;
            }
            else
            {
                const float k = (1.0f - p) / (1.0f - qq);
                c0 = k;
                c1 = -k * qq;
            }
            c2 = 0.0f;
            a1 = -p;
            a2 = 0.0f;
            break;
        }
        case 6:
        case 8:
        {
            const float A = std::exp (gainDb * 0.025f * ln10);
            const float beta = 2.0f * std::sqrt (A) * alpha;
            const float sgn = filterType == 6 ? 1.0f : -1.0f; // low shelf vs high shelf
            const float a0 = (A + 1.0f) + sgn * (A - 1.0f) * cosW + beta;
            c0 = A * ((A + 1.0f) - sgn * (A - 1.0f) * cosW + beta) / a0;
            c1 = sgn * 2.0f * A * ((A - 1.0f) - sgn * (A + 1.0f) * cosW) / a0;
            c2 = A * ((A + 1.0f) - sgn * (A - 1.0f) * cosW - beta) / a0;
            a1 = -sgn * 2.0f * ((A - 1.0f) + sgn * (A + 1.0f) * cosW) / a0;
            a2 = ((A + 1.0f) + sgn * (A - 1.0f) * cosW - beta) / a0;
            break;
        }
        case 9:
        {
            const float A = std::exp (gainDb * 0.025f * ln10);
            const float dp = 1.0f / (1.0f + alpha / A);
            c0 = (1.0f + alpha * A) * dp;
            c1 = -2.0f * cosW * dp;
            c2 = (1.0f - alpha * A) * dp;
            a1 = -2.0f * cosW * dp;
            a2 = (1.0f - alpha / A) * dp;
            break;
        }
        case 10:
            c0 = d;
            c1 = -2.0f * cosW * d;
            c2 = d;
            a1 = -2.0f * cosW * d;
            a2 = (1.0f - alpha) * d;
            break;
        case 11:
        {
            const float p = std::exp (-w);
            c0 = p;
            c1 = -1.0f;
            c2 = 0.0f;
            a1 = -p;
            a2 = 0.0f;
            break;
        }
        case 12:
            c0 = (1.0f - alpha) * d;
            c1 = -2.0f * cosW * d;
            c2 = (1.0f + alpha) * d;
            a1 = -2.0f * cosW * d;
            a2 = (1.0f - alpha) * d;
            break;
        default:
            return; // unknown type: the coefficients stay as they were
    }
    const bool changed = b0 != c0 || b1 != c1 || b2 != c2 || minusA1 != -a1 || minusA2 != -a2;
    b0 = c0;
    b1 = c1;
    b2 = c2;
    minusA1 = -a1;
    minusA2 = -a2;
    stateVariable = makeStateVariable (w);
    if (changed && variableBefore.valid && stateVariable.valid)
        carryStateOver (directBefore, variableBefore, stateVariable);
}

CParametricEq::StateUpdate CParametricEq::makeDirectForm() const
{
    // s1 <- -a1 s1 + s2 + (b1 - a1 b0) x, s2 <- -a2 s1 + (b2 - a2 b0) x.
    StateUpdate u;
    u.a11 = minusA1;
    u.a12 = 1.0;
    u.a21 = minusA2;
    u.a22 = 0.0;
    u.b1 = (double) b1 + (double) minusA1 * b0;
    u.b2 = (double) b2 + (double) minusA2 * b0;
    u.valid = true;
    return u;
}

CParametricEq::StateUpdate CParametricEq::makeStateVariable (float w) const
{
    // g is the integrators' gain tan (w / 2): the bilinear transform warped at the design's
    // frequency, as the cookbook's designs are. Its damping is 1 / Q; the shelves move g by
    // sqrt (A), the peak divides the damping by A (the cookbook's denominators).
    const double tanHalfAngle = std::tan (0.5 * (double) w);
    double g = tanHalfAngle;
    double damping = 1.0 / (double) q;
    const double a = std::exp ((double) gainDb * 0.025 * 2.302585092994046);
    switch (filterType)
    {
        case 1: case 3: case 4: case 10: case 12: break;
        case 6: g /= std::sqrt (a); break;
        case 8: g *= std::sqrt (a); break;
        case 9: damping /= a; break;
        default: return {};
    }
    // Per frame: t = x - s2, band = g1 s1 + g2 t, low = s2 + g2 s1 + g3 t,
    // s1 <- 2 band - s1, s2 <- 2 low - s2.
    const double g1 = 1.0 / (1.0 + g * (g + damping)), g2 = g * g1, g3 = g * g2;
    StateUpdate u;
    u.a11 = 2.0 * g1 - 1.0;
    u.a12 = -2.0 * g2;
    u.a21 = 2.0 * g2;
    u.a22 = 1.0 - 2.0 * g3;
    u.b1 = 2.0 * g2;
    u.b2 = 2.0 * g3;
    u.tanHalfAngle = tanHalfAngle;
    u.valid = true;
    return u;
}

void CParametricEq::carryStateOver (const StateUpdate& directBefore, const StateUpdate& variableBefore,
                                    const StateUpdate& variableNow)
{
    // Both forms of one design are the same filter: the state either reached through the
    // same input is related by reach (variable form) x reach (direct form)^-1. Out of the
    // old direct form into the old variable form, then back into the new direct form.
    Matrix2 directBeforeInverse {}, variableNowInverse {};
    if (! reach (directBefore).invert (directBeforeInverse)
        || ! reach (variableNow).invert (variableNowInverse))
        return; // a design without a state (a peak or shelf at 0 dB): nothing to carry over
    // A falling frequency lets go of the band state by the square of the fall, except in a
    // low-pass; see the class.
    const double fall = variableNow.tanHalfAngle / variableBefore.tanHalfAngle;
    const double bandScale = fall < 1.0 && filterType != 1 ? fall * fall : 1.0;
    const Matrix2 release { bandScale, 0.0, 0.0, 1.0 };
    const Matrix2 carry = reach (makeDirectForm()) * variableNowInverse * release * reach (variableBefore)
                          * directBeforeInverse;
    for (auto& s : state)
    {
        const double s1 = s[0], s2 = s[1];
        s = { static_cast<float> (carry.m11 * s1 + carry.m12 * s2),
              static_cast<float> (carry.m21 * s1 + carry.m22 * s2) };
    }
}

int CParametricEq::process (float** in, float** out, int numFrames)
{
    if (dirty)
        updateCoefficients();
    if (in == nullptr || out == nullptr || numFrames <= 0)
        return statusRefused;

    if (bypass)
    {
        if (in != out)
            for (int ch = 0; ch < numChannels; ++ch)
                if (in[ch] != out[ch])
                    std::memmove (out[ch], in[ch], sizeof (float) * static_cast<std::size_t> (numFrames));
        return statusOk;
    }

    // The coefficients are copied into locals: read through this, they would be reloaded
    // after every output store (the output may alias the object as far as the compiler
    // knows). Two channels run in one loop, so that their recurrences overlap.
    const float c0 = b0, c1 = b1, c2 = b2, m1 = minusA1, m2 = minusA2;
    if (antiDenormalNoise)
        run<true> (in, out, numFrames, c0, c1, c2, m1, m2);
    else
        run<false> (in, out, numFrames, c0, c1, c2, m1, m2);
    return statusOk;
}

template <bool withNoise>
void CParametricEq::run (float** in, float** out, int numFrames, float c0, float c1, float c2,
                         float m1, float m2)
{
    const float* dither = noise.data();
    int ch = 0;
    // A pair runs together unless one channel's output is the other's input.
    for (; ch + 1 < numChannels && in[ch] != out[ch + 1] && in[ch + 1] != out[ch]; ch += 2)
    {
        const float* xa = in[ch];
        const float* xb = in[ch + 1];
        float* ya = out[ch];
        float* yb = out[ch + 1];
        auto& stateA = state[static_cast<std::size_t> (ch)];
        auto& stateB = state[static_cast<std::size_t> (ch + 1)];
        float a1 = stateA[0], a2 = stateA[1], d1 = stateB[0], d2 = stateB[1];
        for (int n = 0; n < numFrames; ++n)
        {
            float va = xa[n];
            float vb = xb[n];
            if constexpr (withNoise)
            {
                va += dither[n & 511];
                vb += dither[n & 511];
            }
            const float oa = c0 * va + a1;
            const float ob = c0 * vb + d1;
            a1 = c1 * va + m1 * oa + a2;
            d1 = c1 * vb + m1 * ob + d2;
            a2 = c2 * va + m2 * oa;
            d2 = c2 * vb + m2 * ob;
            ya[n] = oa;
            yb[n] = ob;
        }
        stateA = { a1, a2 };
        stateB = { d1, d2 };
    }
    for (; ch < numChannels; ++ch)
    {
        const float* x = in[ch];
        float* y = out[ch];
        auto& channelState = state[static_cast<std::size_t> (ch)];
        float s1 = channelState[0], s2 = channelState[1];
        for (int n = 0; n < numFrames; ++n)
        {
            float v = x[n];
            if constexpr (withNoise)
                v += dither[n & 511];
            const float o = c0 * v + s1;
            s1 = c1 * v + m1 * o + s2;
            s2 = c2 * v + m2 * o;
            y[n] = o;
        }
        channelState = { s1, s2 };
    }
}

float CParametricEq::getMagnitudeResponse (float frequencyHz)
{
    if (dirty)
        updateCoefficients();
    const float a1 = -minusA1;
    const float a2 = -minusA2;
    const float s = std::sin (3.14159265f * frequencyHz / sampleRate);
    const float phi = 4.0f * s * s;
    const float num = (b0 + b1 + b2) * (b0 + b1 + b2) - phi * (b1 * (b0 + b2) + 4.0f * b0 * b2)
                      + phi * phi * b0 * b2;
    const float den = (1.0f + a1 + a2) * (1.0f + a1 + a2) - phi * (a1 * (1.0f + a2) + 4.0f * a2)
                      + phi * phi * a2;
    return (std::log (num) - std::log (den)) * 4.3429446f;
}
} // namespace tvnParamEQ
