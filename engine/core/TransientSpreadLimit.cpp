#include "engine/core/TransientSpreadLimit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int framesPerMs = 44;                // at 44.1 kHz
constexpr int compared = 2 * framesPerMs;      // the stretches a change is found between
constexpr int sustained = 10 * framesPerMs;    // how long the loud side of a drop lasts
constexpr double changeRatio = 16.0;           // 12 dB, in power
constexpr double audiblePower = 1.0e-6;        // -60 dB: the loud side must reach it
constexpr int shadow = 24 * framesPerMs;       // the quiet side kept clear (rendering frames)
constexpr int context = 20 * framesPerMs;      // either side, for the level of the rendering
constexpr double spreadMargin = 1.585;         // 2 dB, in power
constexpr int gainRamp = 16;                   // frames over which the gain moves
constexpr int onsetGuard = 8;                  // frames before an onset the gain is back at 1 by
constexpr int sharpRise = 4;                   // frames within which a sharp hit is at strength
constexpr int misplacedBy = 256;               // the most frames an onset is looked for early
constexpr int shiftCrossfade = 64;             // frames over which a new shift takes over

/** Per-frame power of the channels' mean square, summed over ranges that may wrap around
    (a circle) or run past the ends (zero there). */
class PowerSums
{
public:
    PowerSums (const juce::AudioBuffer<float>& audio, bool circle) : wraps (circle)
    {
        const int n = audio.getNumSamples(), channels = audio.getNumChannels();
        std::vector<double> power ((size_t) n, 0.0);
        for (int c = 0; c < channels; ++c)
        {
            const float* data = audio.getReadPointer (c);
            for (int i = 0; i < n; ++i)
                power[(size_t) i] += (double) data[i] * data[i] / channels;
        }
        sums.resize ((size_t) n + 1, 0.0);
        for (int i = 0; i < n; ++i)
            sums[(size_t) i + 1] = sums[(size_t) i] + power[(size_t) i];
    }

    /** The mean power over frames [from, from + count). */
    double mean (long long from, int count) const
    {
        return (upTo (from + count) - upTo (from)) / count;
    }

    long long size() const { return (long long) sums.size() - 1; }

private:
    double upTo (long long k) const
    {
        const auto n = size();
        if (! wraps)
            return sums[(size_t) std::clamp (k, 0LL, n)];
        const long long turns = k >= 0 ? k / n : -((-k + n - 1) / n);
        return (double) turns * sums.back() + sums[(size_t) (k - turns * n)];
    }

    bool wraps;
    std::vector<double> sums;
};

struct Change
{
    long long at;   // the sample's frame where the level jumps
    bool onset;     // rises (else falls)
    double sharpness; // how many times louder the loud side is
};

/** The sudden changes of the sample's level, each at the frame where it is sharpest (the
    frames within a millisecond of each other that compare so are one change). */
std::vector<Change> findChanges (const PowerSums& power, bool circular)
{
    std::vector<Change> changes;
    const long long m = power.size();
    const long long from = circular ? 0 : compared, to = circular ? m : m - compared;
    Change run { -1, false, 0.0 };
    long long lastOfRun = -1;
    for (long long x = from; x < to; ++x)
    {
        const double before = power.mean (x - compared, compared);
        const double after = power.mean (x, compared);
        const bool onset = after >= changeRatio * before && after >= audiblePower;
        // A drop ends a sound that lasted (a beat, a held note), not a short hit, whose body
        // the stretch spreads as it spreads its attack.
        const bool drop = before >= changeRatio * after && before >= audiblePower
                          && power.mean (x - sustained, sustained - compared) * 4.0 >= before;
        if (! onset && ! drop)
            continue;
        const double sharpness = onset ? after / juce::jmax (before, 1.0e-30)
                                       : before / juce::jmax (after, 1.0e-30);
        if (run.at >= 0 && run.onset == onset && x - lastOfRun <= framesPerMs)
        {
            if (sharpness > run.sharpness)
                run = { x, onset, sharpness };
        }
        else
        {
            if (run.at >= 0)
                changes.push_back (run);
            run = { x, onset, sharpness };
        }
        lastOfRun = x;
    }
    if (run.at >= 0)
        changes.push_back (run);
    // On a circle a change may run across the end into the start: one change.
    if (circular && changes.size() > 1)
    {
        const auto& first = changes.front();
        const auto& last = changes.back();
        if (first.onset == last.onset && first.at + m - last.at <= framesPerMs)
        {
            if (last.sharpness > first.sharpness)
                changes.front() = { last.at - m, last.onset, last.sharpness };
            changes.pop_back();
        }
    }
    return changes;
}

/** The largest magnitude of the rendering's frame i over its channels; 0 for i < 0 (a frame
    outside a one-shot). */
float framePeak (const juce::AudioBuffer<float>& rendering, long long i)
{
    float peak = 0.0f;
    for (int c = 0; c < rendering.getNumChannels() && i >= 0; ++c)
        peak = juce::jmax (peak, std::abs (rendering.getSample (c, (int) i)));
    return peak;
}

/** Scales count frames of the rendering from frame first (through index) by gains. */
template <typename Index>
void applyGains (juce::AudioBuffer<float>& rendering, long long first, const float* gains,
                 int count, const Index& index)
{
    for (int k = 0; k < count; ++k)
    {
        const long long i = index (first + k);
        if (i < 0 || gains[k] >= 1.0f)
            continue;
        for (int c = 0; c < rendering.getNumChannels(); ++c)
            rendering.setSample (c, (int) i, rendering.getSample (c, (int) i) * gains[k]);
    }
}

/** Brings the frames right before an onset's place in the rendering (frame at), where the
    limit's gain comes back to 1 (the last gainRamp frames), down to the level the rendering
    has in the millisecond before them, so that the hit starts at its place: the stretch
    smears the first frames of a sharp hit (noise, a snare) ahead of it, and a slice that
    ends there (restarted or cut short while the next slice holds the hit) would end on
    them, a click of the next slice's hit. The gain comes down no faster than 1 / onsetGuard
    per frame, so that it makes no step of its own. */
template <typename Index>
void clearBeforeOnset (juce::AudioBuffer<float>& rendering, long long at, const Index& index)
{
    const auto peakAt = [&] (long long r) { return framePeak (rendering, index (r)); };
    float level = 0.0f;
    for (long long r = at - gainRamp - framesPerMs; r < at - gainRamp; ++r)
        level = juce::jmax (level, peakAt (r));
    const float allowed = level * (float) std::sqrt (spreadMargin);

    // The gain each of those frames needs, then, from the place backwards, the lowest gain
    // that rises by at most 1 / onsetGuard per frame away from every frame that needs less.
    constexpr int span = gainRamp + onsetGuard;
    float gains[span];
    float carried = 1.0f;
    for (int k = span - 1; k >= 0; --k)
    {
        carried = juce::jmin (1.0f, carried + 1.0f / onsetGuard);
        if (k >= onsetGuard)
        {
            const float peak = peakAt (at - span + k);
            if (peak > allowed)
                carried = juce::jmin (carried, allowed / peak);
        }
        gains[k] = carried;
    }
    applyGains (rendering, at - span, gains, span, index);
}

/** Brings the first frames after a drop's place in the rendering (frame at), where the
    limit's gain is still coming down (the first gainRamp frames), to the level the rendering
    has in the 2 ms after them (the peak of a sine of that level, within 2 dB): the stretch
    carries the last frames of the loud side past its end, and a slice that is read
    backwards from there (a reversed slice ends on its first frames) would end on a burst of
    the sound before it. The loud side ends at the place, as in the sample; after the cleared
    frames the gain goes back up by no more than 1 / onsetGuard per frame. */
template <typename Index>
void clearAfterDrop (juce::AudioBuffer<float>& rendering, long long at, const Index& index)
{
    const int channels = rendering.getNumChannels();
    const auto peakAt = [&] (long long r) { return framePeak (rendering, index (r)); };
    // The peak a steady sound (a sine) of the level after them has.
    double power = 0.0;
    for (long long r = at + gainRamp; r < at + gainRamp + compared; ++r)
    {
        const long long i = index (r);
        for (int c = 0; c < channels && i >= 0; ++c)
            power += juce::square ((double) rendering.getSample (c, (int) i)) / channels;
    }
    const float allowed = (float) std::sqrt (2.0 * power / compared * spreadMargin);

    // The gain each cleared frame needs, then the lowest gain that moves by at most
    // 1 / onsetGuard per frame away from every frame that needs less, both ways within the
    // quiet side (the loud side ends at the place, as in the sample).
    constexpr int span = gainRamp + onsetGuard; // from at
    float gains[span];
    for (int k = 0; k < span; ++k)
    {
        gains[k] = 1.0f;
        if (k < gainRamp)
        {
            const float peak = peakAt (at + k);
            if (peak > allowed)
                gains[k] = allowed / peak;
        }
    }
    for (int k = 1; k < span; ++k)
        gains[k] = juce::jmin (gains[k], gains[k - 1] + 1.0f / onsetGuard);
    for (int k = span - 2; k >= 0; --k)
        gains[k] = juce::jmin (gains[k], gains[k + 1] + 1.0f / onsetGuard);
    applyGains (rendering, at, gains, span, index);
}

/** The first frame in [from, to) whose magnitude reaches a third of the loudest there: where
    a hit in that stretch starts, earlier sound that spread ahead of it (at some tens of dB
    below it) aside. -1 in silence. */
long long firstRise (const juce::AudioBuffer<float>& audio, long long from, long long to, bool circular)
{
    const int n = audio.getNumSamples();
    const auto magnitude = [&] (long long r)
    {
        if (circular)
            r = ((r % n) + n) % n;
        else if (r < 0 || r >= n)
            return 0.0f;
        float v = 0.0f;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            v = juce::jmax (v, std::abs (audio.getSample (c, (int) r)));
        return v;
    };
    float loudest = 0.0f;
    for (long long r = from; r < to; ++r)
        loudest = juce::jmax (loudest, magnitude (r));
    if (! (loudest > 0.0f))
        return -1;
    for (long long r = from; r < to; ++r)
        if (magnitude (r) >= loudest / 3.0f)
            return r;
    return -1;
}

/** Moves the rendering, between one onset and the next, by as many frames as the stretch put
    the onset off its place in the sample (the first generation of engines drifts by about a
    frame in two thousand, the spread of a pitch shift moves onsets too), so that every onset
    sounds where the sample has it. A new shift takes over in the quiet before its onset. */
template <typename ToRendering>
void placeOnsets (juce::AudioBuffer<float>& rendering, const juce::AudioBuffer<float>& source,
                  const std::vector<Change>& changes, const ToRendering& toRendering, bool circular)
{
    const int n = rendering.getNumSamples();
    struct Shift
    {
        long long from; // where it starts taking over
        long long at;   // the onset's place
        long long by;   // read this many frames later
    };
    std::vector<Shift> shifts;
    long long previous = -1;
    bool moves = false;
    for (const auto& change : changes)
    {
        if (! change.onset)
            continue;
        // Where the hit starts in the sample, and where the stretch put it.
        const long long sampled = firstRise (source, change.at - compared, change.at + compared, circular);
        if (sampled < 0)
            continue;
        const long long at = toRendering (sampled);
        const long long rendered = firstRise (rendering, at - misplacedBy,
                                              at + compared + misplacedBy / 4, circular);
        const long long by = rendered >= 0 ? rendered - at : 0;
        const long long lead = previous < 0 ? shadow : juce::jmin ((long long) shadow, (at - previous) / 2);
        if (lead < shiftCrossfade + misplacedBy / 4)
            continue; // too close to the last: it keeps that one's shift
        shifts.push_back ({ at - lead, at, by });
        moves = moves || by != 0;
        previous = at;
    }
    if (! moves)
        return;

    const juce::AudioBuffer<float> original (rendering);
    const auto read = [&] (int c, long long r) -> float
    {
        if (circular)
            r = ((r % n) + n) % n;
        else if (r < 0 || r >= n)
            return 0.0f;
        return original.getSample (c, (int) r);
    };
    // Frames before the first shift keep the last one's (on a circle) or none.
    const long long before = circular ? shifts.back().by : 0;
    for (size_t k = 0; k < shifts.size(); ++k)
    {
        const auto& shift = shifts[k];
        const long long last = k > 0 ? shifts[k - 1].by : before;
        const long long end = k + 1 < shifts.size() ? shifts[k + 1].from
                                                    : (circular ? shifts.front().from + n : n);
        for (long long r = shift.from; r < end; ++r)
        {
            const long long into = r - shift.from;
            const float w = into < shiftCrossfade ? (float) into / shiftCrossfade : 1.0f;
            long long i = r;
            if (circular)
                i = ((i % n) + n) % n;
            else if (i < 0 || i >= n)
                continue;
            for (int c = 0; c < rendering.getNumChannels(); ++c)
                rendering.setSample (c, (int) i, w < 1.0f ? (1.0f - w) * read (c, r + last) + w * read (c, r + shift.by)
                                                         : read (c, r + shift.by));
        }
    }
}
} // namespace

void limitSpreadAroundTransients (juce::AudioBuffer<float>& rendering,
                                  const juce::AudioBuffer<float>& source, bool circular)
{
    const int n = rendering.getNumSamples(), m = source.getNumSamples();
    if (n < 2 * context || m < 2 * context || source.getNumChannels() < 1
        || rendering.getNumChannels() < 1)
        return;
    const PowerSums sourcePower (source, circular);
    const auto changes = findChanges (sourcePower, circular);
    if (changes.empty())
        return;

    const double scale = (double) n / m; // rendering frames per sample frame
    const auto toRendering = [scale] (long long x) { return (long long) std::llround (x * scale); };
    const auto index = [n, circular] (long long r) -> long long
    {
        if (circular)
            return ((r % n) + n) % n;
        return r >= 0 && r < n ? r : -1;
    };
    placeOnsets (rendering, source, changes, toRendering, circular);

    const PowerSums renderedPower (rendering, circular);
    std::vector<float> gain ((size_t) n, 1.0f);
    std::vector<long long> sharpOnsets, drops; // their places in the rendering

    for (size_t k = 0; k < changes.size(); ++k)
    {
        const auto& change = changes[k];
        // The quiet side, in the sample, up to the neighbouring change at most: [quietFrom,
        // quietTo). Its loudest millisecond is what the rendering may hold there. The stretch
        // spreads over its own frames: the side spans as many of the rendering's.
        const auto sideFrames = (long long) std::llround (shadow / scale);
        long long quietFrom = change.at - sideFrames, quietTo = change.at + sideFrames;
        if (change.onset)
        {
            quietTo = change.at;
            if (k > 0)
                quietFrom = std::max (quietFrom, changes[k - 1].at);
        }
        else
        {
            quietFrom = change.at;
            if (k + 1 < changes.size())
                quietTo = std::min (quietTo, changes[k + 1].at);
        }
        if (quietTo - quietFrom < framesPerMs)
            continue;
        double reference = 0.0;
        for (long long w = quietFrom; w + framesPerMs <= quietTo; ++w)
            reference = std::max (reference, sourcePower.mean (w, framesPerMs));

        // How loud the rendering is against the sample around the change.
        const double sampleAround = sourcePower.mean (change.at - context, 2 * context);
        const long long r0 = toRendering (change.at - context);
        const int renderedFrames = (int) juce::jmax (1LL, toRendering (change.at + context) - r0);
        const double renderedAround = renderedPower.mean (r0, renderedFrames);
        if (! (sampleAround > 0.0))
            continue;
        const double limit = reference * (renderedAround / sampleAround) * spreadMargin;
        // A hit that starts at full strength (a third of its loudest within its first
        // frames) has nothing of itself before its place: what the rendering has there is
        // smear. A hit that rises (a kick's sine) keeps the frames its rise starts with.
        // Likewise, the sound that ends at a drop has nothing of itself after its place.
        if (change.onset)
        {
            const auto rise = firstRise (source, change.at - compared, change.at + compared,
                                         circular);
            if (rise >= change.at && rise < change.at + sharpRise)
                sharpOnsets.push_back (toRendering (change.at));
        }
        else
        {
            drops.push_back (toRendering (change.at));
        }

        // An onset, now in its place, keeps the frames its rise may start with.
        const long long rFrom = toRendering (quietFrom);
        const long long rTo = toRendering (quietTo) - (change.onset ? onsetGuard : 0);
        for (long long r = rFrom; r < rTo; ++r)
        {
            const long long i = index (r);
            if (i < 0)
                continue;
            const double have = renderedPower.mean (r - framesPerMs / 2, framesPerMs);
            if (have > limit && have > 0.0)
                gain[(size_t) i] = std::min (gain[(size_t) i], (float) std::sqrt (limit / have));
        }
    }

    // The gain moves over gainRamp frames.
    std::vector<float> smoothed ((size_t) n);
    const int half = gainRamp / 2;
    for (int r = 0; r < n; ++r)
    {
        double sum = 0.0;
        for (int k = -half; k < half; ++k)
        {
            const long long i = index (r + k);
            sum += i >= 0 ? gain[(size_t) i] : 1.0;
        }
        smoothed[(size_t) r] = (float) (sum / gainRamp);
    }
    for (int c = 0; c < rendering.getNumChannels(); ++c)
    {
        float* data = rendering.getWritePointer (c);
        for (int r = 0; r < n; ++r)
            data[r] *= smoothed[(size_t) r];
    }

    // The frames right before an onset's place, where the gain above comes back to 1.
    for (const long long at : sharpOnsets)
        clearBeforeOnset (rendering, at, index);
    // The frames right after a drop's place, where the gain above is still coming down.
    for (const long long at : drops)
        clearAfterDrop (rendering, at, index);
}
