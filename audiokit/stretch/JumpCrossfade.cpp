#include "audiokit/stretch/JumpCrossfade.h"

#include "audiokit/stretch/CorrelatedFadeGain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace tvnControllableAudio
{
namespace
{
// The hold looks for its period among these lengths (a tone of 86 Hz to 2.8 kHz, or any
// stretch that repeats without a step), comparing the last frames played with those one
// period before them.
constexpr int shortestHold = 16;
constexpr int longestHold = 512;
constexpr int holdCompared = 48;
// Below this relative difference the repetition is as good as seamless: the search stops.
constexpr double seamless = 1.0e-4;
// The level a hold settles at is that of this many frames played last (20 ms), reached
// after settling frames at least (more where the material moves slowly, up to half the
// hold).
constexpr int recentFrames = 882;
constexpr int settling = 8;
// The frames played last over which the material's steepest step is measured (10 ms).
constexpr int steepnessFrames = 441;
// Frames over which a repetition of the hold glides from the last frame played into the
// period's own frames.
constexpr int joinGlide = 32;

// Both searches try every searchStep-th length or lag, then those next to the best.
constexpr int searchStep = 8;

double dot (const float* a, const float* b, int n) noexcept
{
    // Eight sums side by side, which the compiler keeps apart (it may not reorder one sum).
    float sums[8] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k)
            sums[k] += a[i + k] * b[i + k];
    float sum = ((sums[0] + sums[1]) + (sums[2] + sums[3]))
                + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

// The fade lines the two sides up over at most this many of its first frames.
constexpr int longestComparison = 256;
// Two sides less alike than this at every lag do not resemble each other: the fade starts
// where the jump leads. Among lags within likenessMargin of the best the nearest is taken.
constexpr double leastLikeness = 0.5;
constexpr double likenessMargin = 0.02;
} // namespace

JumpCrossfade::JumpCrossfade (int maximumFadeLength)
    : history (2, ringLength + historyLength),
      ahead (2, maximumFadeLength),
      incomingGains ((size_t) maximumFadeLength, 0.0f),
      gains ((size_t) maximumFadeLength, 0.0f),
      likeness ((size_t) maximumLag + 1, 0.0),
      periodFrames ((size_t) longestHold, 0.0f)
{
    static_assert ((ringLength & (ringLength - 1)) == 0, "the ring wraps by a mask");
    static_assert (holdCompared + longestHold <= historyLength, "the hold search reads the history");
    static_assert (longestHold + 1 <= historyLength, "the hold's glide reads a frame before its period");
    static_assert (steepnessFrames + 1 <= historyLength, "the steepness is read from the history");
    static_assert (recentFrames <= historyLength, "the hold's level is read from the history");
    history.clear();
    ahead.clear();
}

const float* JumpCrossfade::historyEnd (int c) const noexcept
{
    // Past the ring's end the frames from its start follow as a copy (lineUp), so that the
    // history runs on in one piece when it wraps.
    return history.getReadPointer (c, written < historyLength ? written + ringLength : written);
}

void JumpCrossfade::lineUp() noexcept
{
    if (filled < historyLength)
        zeroUnfilled();
    if (linedUp)
        return;
    // The history wraps when fewer frames than it holds lie before the write position.
    if (written < historyLength)
        for (int c = 0; c < 2; ++c)
        {
            float* h = history.getWritePointer (c);
            std::memcpy (h + ringLength, h, sizeof (float) * (size_t) written);
        }
    linedUp = true;
}

void JumpCrossfade::remember (const juce::AudioBuffer<float>& buffer, int start, int frames) noexcept
{
    if (stale)
    {
        written = 0;
        filled = 0;
        stale = false;
    }
    if (frames > historyLength)
    {
        start += frames - historyLength;
        frames = historyLength;
    }
    if (frames <= 0)
        return;
    const int channels = buffer.getNumChannels();
    const int first = juce::jmin (frames, ringLength - written);
    for (int c = 0; c < 2; ++c)
    {
        float* h = history.getWritePointer (c);
        const float* in = channels > 0 && ! buffer.hasBeenCleared()
                              ? buffer.getReadPointer (juce::jmin (c, channels - 1), start)
                              : nullptr;
        const auto put = [&] (int at, int from, int n)
        {
            if (in != nullptr)
                std::memcpy (h + at, in + from, sizeof (float) * (size_t) n);
            else
                std::memset (h + at, 0, sizeof (float) * (size_t) n);
        };
        put (written, 0, first);
        if (frames > first)
            put (0, first, frames - first);
    }
    written = (written + frames) & (ringLength - 1);
    linedUp = false;
    filled = juce::jmin (historyLength, filled + frames);
}

void JumpCrossfade::zeroUnfilled() noexcept
{
    // The frames not remembered since the history went stale read as silence.
    for (int k = filled; k < historyLength; ++k)
    {
        const int at = (written - 1 - k) & (ringLength - 1);
        for (int c = 0; c < 2; ++c)
            history.getWritePointer (c)[at] = 0.0f;
    }
    filled = historyLength;
    linedUp = false;
}

void JumpCrossfade::holdInto (juce::AudioBuffer<float>& outgoing, int frames) noexcept
{
    lineUp();
    const float* end[2] = { historyEnd (0), historyEnd (1) };
    // The period: the shortest length whose repetition steps least, the frames before the
    // point it repeats from (b) against the last ones played (a): |a - b|^2 against
    // |a|^2 + |b|^2. Every searchStep-th length first, then those next to the best; the
    // energy of b is carried along as its window moves back.
    const auto energyOf = [&] (int d)
    {
        double energy = 0.0;
        for (const float* e : end)
            energy += dot (e - holdCompared - d, e - holdCompared - d, holdCompared);
        return energy;
    };
    const double nowEnergy = energyOf (0);
    int period = shortestHold;
    double least = std::numeric_limits<double>::max();
    const auto consider = [&] (int d, double beforeEnergy)
    {
        double cross = 0.0;
        for (const float* e : end)
            cross += dot (e - holdCompared, e - holdCompared - d, holdCompared);
        const double energy = nowEnergy + beforeEnergy;
        const double step = energy > 0.0 ? juce::jmax (0.0, energy - 2.0 * cross) / energy : 0.0;
        if (step < least)
        {
            least = step;
            period = d;
        }
    };
    double beforeEnergy = energyOf (shortestHold);
    for (int d = shortestHold; d <= longestHold && least > seamless; d += searchStep)
    {
        consider (d, juce::jmax (0.0, beforeEnergy));
        for (const float* e : end)
            for (int i = 0; i < searchStep; ++i)
            {
                const double entering = e[-holdCompared - d - 1 - i], leaving = e[-d - 1 - i];
                beforeEnergy += entering * entering - leaving * leaving;
            }
    }
    const int coarse = period;
    for (int d = juce::jmax (shortestHold, coarse - searchStep + 1);
         d <= juce::jmin (longestHold, coarse + searchStep - 1) && least > seamless; ++d)
        if (d != coarse)
            consider (d, energyOf (d));

    // A hold louder than what played before it repeats an edge (a beat's tail that a
    // stretch carried into the next beat, reached by a slice played reversed): it settles
    // at the level of the last stretch played instead of carrying the edge on.
    double heldPower = 0.0, recentPower = 0.0;
    for (const float* e : end)
    {
        for (int i = 1; i <= period; ++i)
            heldPower += (double) e[-i] * e[-i];
        for (int i = 1; i <= recentFrames; ++i)
            recentPower += (double) e[-i] * e[-i];
    }
    heldPower /= period;
    recentPower /= recentFrames;
    const float settled = heldPower > recentPower ? (float) std::sqrt (recentPower / heldPower) : 1.0f;
    // It settles as fast as the material itself moves: at once after a sharp edge, slowly
    // from a low tone held near its crest (which a quick settle would step down).
    int settleFrames = settling;
    if (settled < 1.0f)
    {
        float steepest = 0.0f, peak = 0.0f;
        for (const float* e : end)
        {
            for (int i = 1; i < steepnessFrames; ++i)
                steepest = juce::jmax (steepest, std::abs (e[-i] - e[-i - 1]));
            for (int i = 1; i <= period; ++i)
                peak = juce::jmax (peak, std::abs (e[-i]));
        }
        if (steepest > 0.0f)
            settleFrames = (int) juce::jlimit ((double) settling, juce::jmax ((double) settling, frames / 2.0),
                                               std::ceil ((1.0 - settled) * peak / steepest));
    }

    for (int c = 0; c < juce::jmin (2, outgoing.getNumChannels()); ++c)
    {
        // Every repetition starts as the frame before the period's start led into it, but
        // from the last frame played, and glides into the period's own frames: where the
        // material does not repeat (noise, a rising edge) it joins on without a step larger
        // than the material's own there, and a period that repeats (a saw's reset included)
        // is left as it is.
        const float* from = end[c] - period;
        float* corrected = periodFrames.data();
        std::copy (from, from + period, corrected);
        const int glide = juce::jmin (period, joinGlide);
        // The glide never takes the hold beyond the period's own peak: a tone whose period
        // is not a whole number of frames would otherwise be lifted by the half frame's step
        // at every repetition (up to 2 dB on a high tone).
        float peak = 0.0f;
        for (int i = 0; i < period; ++i)
            peak = juce::jmax (peak, std::abs (from[i]));
        const float offset = end[c][-1] - from[-1];
        for (int i = 0; i < glide; ++i)
            corrected[i] = juce::jlimit (-peak, peak,
                                         corrected[i] + offset * (1.0f - (float) i / (float) glide));
        float* out = outgoing.getWritePointer (c);
        for (int j = 0; j < frames; j += period)
            std::copy (corrected, corrected + juce::jmin (period, frames - j), out + j);
        if (settled < 1.0f)
        {
            const int glide = juce::jmin (frames, settleFrames);
            outgoing.applyGainRamp (c, 0, glide, 1.0f, settled);
            outgoing.applyGain (c, glide, frames - glide, settled);
        }
    }
}

int JumpCrossfade::fadeLengthFor (const juce::AudioBuffer<float>& outgoing, int length,
                                  int longest) noexcept
{
    lineUp();
    float steepest = 0.0f, peak = 0.0f;
    for (int c = 0; c < juce::jmin (2, outgoing.getNumChannels()); ++c)
    {
        const float* played = historyEnd (c);
        for (int i = 1; i < steepnessFrames; ++i)
            steepest = juce::jmax (steepest, std::abs (played[-i] - played[-i - 1]));
        const float* held = outgoing.getReadPointer (c);
        for (int j = 0; j < length; ++j)
            peak = juce::jmax (peak, std::abs (held[j]));
    }
    if (! (steepest > 0.0f))
        return length;
    // A linear fade moves the hold by its peak over the whole fade: no faster per frame than
    // the material's steepest step, so that fade and material together step at most twice
    // as hard as the material.
    const double needed = std::ceil (peak / steepest);
    return (int) juce::jlimit ((double) length, (double) juce::jmax (length, longest), needed);
}

int JumpCrossfade::findLag (const juce::AudioBuffer<float>& outgoing, int length, int lags) noexcept
{
    const int frames = juce::jmin (length, longestComparison);
    lags = juce::jlimit (0, maximumLag, juce::jmin (lags, outgoing.getNumSamples() - frames));
    const int channels = juce::jmin (2, outgoing.getNumChannels(), ahead.getNumChannels());
    // Anything quieter than this counts as silence: nothing to line up.
    const double quiet = 1.0e-10 * frames;

    double powerIn = 0.0;
    for (int c = 0; c < channels; ++c)
        powerIn += dot (ahead.getReadPointer (c), ahead.getReadPointer (c), frames);
    if (powerIn <= quiet)
        return 0;
    // How alike the hold from lag on and the side rendered ahead are (their correlation).
    const auto likenessAt = [&] (int lag)
    {
        double cross = 0.0, powerOut = 0.0;
        for (int c = 0; c < channels; ++c)
        {
            const float* o = outgoing.getReadPointer (c, lag);
            cross += dot (o, ahead.getReadPointer (c), frames);
            powerOut += dot (o, o, frames);
        }
        return powerOut > quiet ? cross / std::sqrt (powerOut * powerIn) : 0.0;
    };
    // The nearest of the lags (every searchStep-th, then those next to it) that come within
    // likenessMargin of the best of them.
    const auto nearestGood = [&] (int from, int to, int step)
    {
        double best = -1.0;
        for (int lag = from; lag <= to; lag += step)
            best = juce::jmax (best, likeness[(size_t) lag] = likenessAt (lag));
        for (int lag = from; lag <= to; lag += step)
            if (likeness[(size_t) lag] >= best - likenessMargin)
                return std::make_pair (lag, best);
        return std::make_pair (from, best);
    };
    const auto [coarse, best] = nearestGood (0, lags, searchStep);
    if (best < leastLikeness)
        return 0;
    return nearestGood (juce::jmax (0, coarse - searchStep + 1),
                        juce::jmin (lags, coarse + searchStep - 1), 1).first;
}

void JumpCrossfade::makeGains (juce::AudioBuffer<float>& outgoing, int length, int lag) noexcept
{
    const auto fade = CorrelatedFadeGain::between (outgoing, lag, ahead, 0, length);
    const int channels = juce::jmin (2, outgoing.getNumChannels(), ahead.getNumChannels());
    const float* out[2] = { outgoing.getReadPointer (0, lag),
                            outgoing.getReadPointer (channels - 1, lag) };
    const float* in[2] = { ahead.getReadPointer (0), ahead.getReadPointer (channels - 1) };

    // The fade's own factor, and the loudest either side gets.
    float loudest = 0.0f;
    for (int j = 0; j < length; ++j)
    {
        gains[(size_t) j] = (float) fade.at ((double) j / length);
        for (int c = 0; c < channels; ++c)
            loudest = juce::jmax (loudest, std::abs (out[c][j]), std::abs (in[c][j]));
    }
    // Two sides that do not resemble each other (a tone whose pitch changed meanwhile) can
    // peak higher in a mix scaled up to their level than either does: the factor's rise above
    // 1 (it never falls below) is scaled down until the mix peaks no higher than its louder
    // side, which the plain cross-fade never passes.
    const float step = 1.0f / (float) length;
    float rise = 1.0f;
    for (int j = 0; j < length; ++j)
    {
        const float w = (float) j * step;
        const float up = gains[(size_t) j] - 1.0f;
        if (up <= 0.0f)
            continue;
        for (int c = 0; c < channels; ++c)
        {
            const float plain = std::abs ((1.0f - w) * out[c][j] + w * in[c][j]);
            if (plain * (1.0f + rise * up) > loudest)
                rise = juce::jmax (0.0f, (loudest / plain - 1.0f) / up);
        }
    }

    // Nor does it step harder than its steeper side does, or than the plain cross-fade does:
    // two sides of opposite sign that move slowly (a low tone, a bass held at a peak and a
    // trough) cross zero in a mix scaled up there, and a steep crossing is a click.
    const auto steepestOfMix = [&] (float r)
    {
        float steepest = 0.0f;
        for (int c = 0; c < channels; ++c)
        {
            float previous = 0.0f;
            for (int j = 0; j < length; ++j)
            {
                const float w = (float) j * step;
                const float mixed = (1.0f + r * (gains[(size_t) j] - 1.0f))
                                    * ((1.0f - w) * out[c][j] + w * in[c][j]);
                if (j > 0)
                    steepest = juce::jmax (steepest, std::abs (mixed - previous));
                previous = mixed;
            }
        }
        return steepest;
    };
    float sides = 0.0f;
    for (int c = 0; c < channels; ++c)
        for (int j = 1; j < length; ++j)
            sides = juce::jmax (sides, std::abs (out[c][j] - out[c][j - 1]), std::abs (in[c][j] - in[c][j - 1]));
    const float allowed = juce::jmax (sides, steepestOfMix (0.0f));
    if (rise > 0.0f && steepestOfMix (rise) > allowed)
    {
        float low = 0.0f, high = rise;
        for (int i = 0; i < 8; ++i)
        {
            const float middle = 0.5f * (low + high);
            (steepestOfMix (middle) > allowed ? high : low) = middle;
        }
        rise = low;
    }

    float* scaled[2] = { outgoing.getWritePointer (0, lag),
                         outgoing.getWritePointer (channels - 1, lag) };
    for (int j = 0; j < length; ++j)
    {
        const float w = (float) j * step;
        const float gain = 1.0f + rise * (gains[(size_t) j] - 1.0f);
        incomingGains[(size_t) j] = gain * w;
        for (int c = 0; c < channels; ++c)
            scaled[c][j] *= gain * (1.0f - w);
    }
}
} // namespace tvnControllableAudio
