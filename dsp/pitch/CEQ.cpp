/*
 * Creates and runs a second-order low-pass or high-pass filter over interleaved or planar
 * channels. setParameters only stores a request and marks it stale; the next process,
 * processPlanar or getParameters call turns it into coefficients, so a retune takes effect at a
 * block start. Each channel keeps its last two inputs and outputs in x1, x2, y1 and y2, which both
 * process variants share, so a stream continues across blocks and coefficient changes. reset
 * clears that state but leaves the parameters alone.
 */
#include "dsp/pitch/CEQ.h"

#include "dsp/basics/tvnfStatus.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace Singlix
{
int CEqIf::CreateInstance (CEqIf*& out, float sampleRate, int numChannels, int type)
{
    out = nullptr;
    // The negated rate comparison also rejects NaN, which a plain sampleRate <= 0 test would let
    // through.
    if ((type != lowPass && type != highPass) || numChannels < 1 || ! (sampleRate > 0.0f))
        return tvnfErrArgument;
    try
    {
        out = new CEQ (sampleRate, numChannels, type);
    }
    catch (const std::bad_alloc&)
    {
        return tvnfErrMemory;
    }
    return tvnfOk;
}

int CEqIf::DestroyInstance (CEqIf*& p)
{
    if (p == nullptr)
        return tvnfErrArgument;
    delete p;
    p = nullptr;
    return tvnfOk;
}

CEQ::CEQ (float fs, int numChannels, int t)
    : type (t), sampleRate (fs), channels (numChannels)
{
    x1.resize (channels);
    x2.resize (channels);
    y1.resize (channels);
    y2.resize (channels);
    // Both defaults lie in the bypass range tested by updateCoefficients (0.5 > 0.45, 0 < 0.01),
    // so a new filter passes audio unchanged until setParameters is called.
    requestedFrequency = type == lowPass ? 0.5f : 0.0f;
    currentFrequency = requestedFrequency;
}

void CEQ::setParameters (float frequencyHz, float gainDb, float q)
{
    requestedFrequency = frequencyHz / sampleRate;
    requestedGain = gainDb;
    requestedQ = q;
    stale = true;
}

void CEQ::getParameters (float* frequencyHz, float* gainDb, float* q)
{
    if (stale)
        updateCoefficients();
    if (frequencyHz != nullptr)
    {
        if (bypass)
            *frequencyHz = type == lowPass ? sampleRate * 0.5f : 0.0f;
        else
            *frequencyHz = currentFrequency * sampleRate;
    }
    if (gainDb != nullptr)
        *gainDb = currentGain;
    if (q != nullptr)
        *q = currentQ;
}

void CEQ::reset()
{
    x1.setZero();
    x2.setZero();
    y1.setZero();
    y2.setZero();
}

void CEQ::updateCoefficients()
{
    currentFrequency = requestedFrequency;
    currentGain = requestedGain;
    currentQ = requestedQ;
    stale = false;
    // At a rate of 48000 Hz a low-pass set above 21600 Hz or a high-pass set below 480 Hz is
    // bypassed.
    bypass = type == lowPass ? currentFrequency > 0.45f : currentFrequency < 0.01f;
    if (bypass)
        return;
    const double k = std::tan (M_PI * static_cast<double> (currentFrequency));
    const double k2 = k * k;
    const double r = 1.0 / (1.0 + std::sqrt (2.0) * k + k2);
    if (type == lowPass)
    {
        b0 = static_cast<float> (k2 * r);
        b1 = static_cast<float> (2.0 * k2 * r);
        b2 = b0;
    }
    else
    {
        b0 = static_cast<float> (r);
        b1 = static_cast<float> (-2.0 * r);
        b2 = b0;
    }
    // Feedback terms are stored negated so the process loops can add them. At a quarter of the
    // rate k is 1 and r about 0.293, giving a low-pass b0 0.293, b1 0.586, na1 0 and na2 -0.172,
    // which is unity gain at DC.
    na1 = static_cast<float> (-2.0 * (k2 - 1.0) * r);
    na2 = static_cast<float> (-(1.0 - std::sqrt (2.0) * k + k2) * r);
}

void CEQ::process (const float* in, float* out, int numFrames)
{
    if (stale)
        updateCoefficients();
    if (bypass)
    {
        // memmove tolerates partly overlapping buffers. Bypass leaves the channel state untouched.
        if (in != out)
            std::memmove (out, in, sizeof (float) * static_cast<std::size_t> (numFrames * channels));
        return;
    }
    for (int c = 0; c < channels; ++c)
    {
        float s1 = x1[c], s2 = x2[c], t1 = y1[c], t2 = y2[c];
        for (int i = 0; i < numFrames; ++i)
        {
            const float x = in[i * channels + c];
            // The tiny constant keeps the recursion from decaying into slow denormal numbers when
            // the input falls silent.
            const float y = b0 * x + b1 * s1 + b2 * s2 + na1 * t1 + na2 * t2 + 1e-24f;
            s2 = s1;
            s1 = x;
            t2 = t1;
            t1 = y;
            out[i * channels + c] = y;
        }
        x1[c] = s1;
        x2[c] = s2;
        y1[c] = t1;
        y2[c] = t2;
    }
}

void CEQ::processPlanar (float** in, float** out, int numFrames)
{
    if (stale)
        updateCoefficients();
    for (int c = 0; c < channels; ++c)
    {
        if (bypass)
        {
            if (in[c] != out[c])
                std::memmove (out[c], in[c], sizeof (float) * static_cast<std::size_t> (numFrames));
            continue;
        }
        float s1 = x1[c], s2 = x2[c], t1 = y1[c], t2 = y2[c];
        for (int i = 0; i < numFrames; ++i)
        {
            const float x = in[c][i];
            const float y = b0 * x + b1 * s1 + b2 * s2 + na1 * t1 + na2 * t2;
            s2 = s1;
            s1 = x;
            t2 = t1;
            t1 = y;
            out[c][i] = y;
        }
        x1[c] = s1;
        x2[c] = s2;
        y1[c] = t1;
        y2[c] = t2;
    }
}
} // namespace Singlix
