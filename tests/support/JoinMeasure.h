#pragma once

// What a listener hears at a join of a loop's audio (a slice end, a slice restart, a reversed
// slice): whether the join brings in sound from outside the slices it joins (louder than the
// material on both sides of it is there), and whether it steps harder than that material does.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sonivo::test
{
/** Which part of its sample (0 its start, 1 its end; -1 silence) a loop plays at each time of
    a pass through it (0 to 1), as its resampling mode and ratio and its reversed eighths say:
    the slices of the resampling grid play their material at the ratio from their start, once
    (Sliced, then silence) or over and over (Looped); Vari-Speed and Pitch-Speed play the
    sample through at the ratio; a reversed eighth plays its material from its end. */
struct LoopOrder
{
    int mode = 0; // 0 Vari-Speed, 1 Sliced, 2 Looped, 3 Pitch-Speed
    double ratio = 1.0;
    bool oddEighthsReversed = false;
    int resamplingSlices = 16;

    double partAt (double time) const
    {
        time -= std::floor (time);
        double place = time;
        if (mode == 1 || mode == 2)
        {
            const double slot = std::floor (time * resamplingSlices);
            double into = (time * resamplingSlices - slot) * ratio;
            if (into >= 1.0 && mode == 1)
                return -1.0;
            into -= std::floor (into);
            place = (slot + into) / resamplingSlices;
        }
        if (!oddEighthsReversed)
            return place;
        const int eighth = juce::jlimit (0, 7, (int)std::floor (place * 8.0));
        const double into = place * 8.0 - eighth;
        return (eighth + (eighth % 2 == 1 ? 1.0 - into : into)) / 8.0;
    }
};

/** The 1-ms level (decibels) of a looping sample's first channel around every part of it
    (around its ends, its start follows its end). */
class MaterialLevels
{
public:
    explicit MaterialLevels (const juce::AudioBuffer<float>& sample, double rate = 44100.0)
        : frames (sample.getNumSamples ()), half ((int)std::lround (0.0005 * rate))
    {
        sums.resize ((size_t)frames + 1, 0.0);
        steps.resize ((size_t)frames, 0.0f);
        const float* data = sample.getReadPointer (0);
        for (int i = 0; i < frames; ++i)
        {
            sums[(size_t)i + 1] = sums[(size_t)i] + (double)data[i] * data[i];
            steps[(size_t)i] = std::abs (data[i] - data[i > 0 ? i - 1 : frames - 1]);
        }
    }

    /** The largest step from one frame to the next of the sample within a millisecond of
        part (0 to 1); 0 for a negative part. */
    double stepAt (double part) const
    {
        if (part < 0.0 || steps.empty ())
            return 0.0;
        const int centre = (int)std::lround (part * frames);
        double top = 0.0;
        for (int i = centre - 2 * half; i <= centre + 2 * half; ++i)
            top = std::max (top, (double)steps[(size_t)(((i % frames) + frames) % frames)]);
        return top;
    }

    /** At part (0 to 1) of the sample; silence for a negative part. */
    double dbAt (double part) const
    {
        if (part < 0.0 || frames < 2 * half + 1)
            return -80.0;
        const int centre = (int)std::lround (part * frames);
        const double power = (upTo (centre + half) - upTo (centre - half)) / (2 * half);
        return std::max (-80.0, 10.0 * std::log10 (power + 1.0e-20));
    }

private:
    double upTo (int k) const
    {
        const int turns = k >= 0 ? k / frames : -((-k + frames - 1) / frames);
        return turns * sums.back () + sums[(size_t)(k - turns * frames)];
    }

    int frames, half;
    std::vector<double> sums;
    std::vector<float> steps;
};

/** The worst of a join, or of many. */
struct JoinFigures
{
    /** How far the loudest 1-ms window of the join lies above the loudest the material on
        both sides of it is there (decibels). */
    double rise = -100.0;
    /** The largest sample-to-sample step of the join over the largest the material has on
        both sides of it. */
    double stepRatio = 0.0;
    int riseAt = -1, stepAt = -1; // frames

    void takeWorst (const JoinFigures& other)
    {
        if (other.rise > rise)
            rise = other.rise, riseAt = other.riseAt;
        if (other.stepRatio > stepRatio)
            stepRatio = other.stepRatio, stepAt = other.stepAt;
    }
};

/** The audio of a loop at its joins, at rate: what it played (played), the same frames with
    every join cut instead of faded (cut: the rendered material on both sides of each join as
    it is, up to the join; empty where the loop cannot be played so, its steps are then read
    from what played, outside the joins), and the 1-ms level (decibels) of the material each
    frame plays as the loop's order gives it (material: the sample's own level, before any
    rendering could carry sound across a slice border). */
struct JoinAudio
{
    const std::vector<float>& played;
    const std::vector<float>& cut;
    const std::vector<double>& material;
    double rate;
    /** Without a cut: the largest step of the material around what each frame plays, in the
        output's frames (MaterialLevels::stepAt scaled by the frames of the sample an output
        frame moves through); a hit that starts right at a join steps so itself. */
    const std::vector<double>* materialStep = nullptr;
};

/** Measures the join at frame `join`, whose fade spans fade frames after it.
    - Level: every 1-ms window of what played from 6 ms before the join (where the material
      of the slice it leaves ends) to 1 ms after the fade, against the loudest the material is
      from 8 ms before the join to 3 ms after the fade, and the loudest the loop plays from
      12 to 6 ms before the join and from 2 to 8 ms after the fade.
    - Step: every step of what played from the first frame the join changed (within 4
      frames of it; before that frame it is the material itself) to 1 ms after the fade,
      against the largest step of the cut from `side` frames before the join to `side` frames
      after the fade, leaving out the cut itself (the steps into that frame and the two after
      it).
    Levels below -80 dBFS and steps below 0.0002 count as those: silence on both sides lets
    nothing be heard either way. */
inline JoinFigures measureJoin (const JoinAudio& audio, int join, int fade, int side)
{
    const auto& played = audio.played;
    const bool haveCut = !audio.cut.empty ();
    const auto& cut = haveCut ? audio.cut : played;
    const int size = (int)std::min ({played.size (), cut.size (), audio.material.size ()});
    const int ms = (int)std::lround (0.001 * audio.rate);
    const int half = ms / 2;
    const auto levelDb = [&] (int centre)
    {
        double sum = 0.0;
        for (int i = centre - half; i < centre - half + ms; ++i)
            sum += (double)played[(size_t)i] * played[(size_t)i];
        return std::max (-80.0, 10.0 * std::log10 (sum / ms + 1.0e-20));
    };

    JoinFigures figures;
    const int levelFrom = join - 6 * ms, levelTo = join + fade + ms;
    const int stepFrom = join - ms, stepTo = join + fade + ms;
    const int from = std::max (join - 8 * ms, join - side), to = stepTo + std::max (2 * ms, side);
    if (from < half + 1 || join - 12 * ms < half + 1 || to >= size - half
        || levelTo + 8 * ms >= size - half)
        return figures;

    // The material: the sample's own level where the loop plays it, and the loudest the
    // loop itself plays on both sides, clear of the join (a sound pitched down has louder
    // milliseconds than its sample has, a part of a period being longer).
    double material = -80.0;
    for (int i = join - 8 * ms; i <= join + fade + 3 * ms; ++i)
        material = std::max (material, audio.material[(size_t)i]);
    for (int centre = join - 12 * ms; centre < join - 6 * ms; centre += std::max (1, ms / 10))
        material = std::max (material, levelDb (centre));
    for (int centre = levelTo + ms; centre < levelTo + 7 * ms; centre += std::max (1, ms / 10))
        material = std::max (material, levelDb (centre));
    // Where the join starts: the first frame the fade changed (the event may fire a frame
    // off the nominal one). Before it both are the material itself.
    int first = haveCut ? join : stepFrom;
    for (int i = join - 4; haveCut && i <= join + 4; ++i)
        if (played[(size_t)i] != cut[(size_t)i])
        {
            first = i;
            break;
        }
    float ownStep = 0.0002f;
    for (int i = from; i < to; ++i)
    {
        // Left out: the cut's own step, or (without a cut) the join itself.
        const bool joining = haveCut ? i >= first && i <= first + 2 : i >= stepFrom && i <= stepTo;
        if (!joining)
            ownStep = std::max (ownStep, std::abs (cut[(size_t)i] - cut[(size_t)i - 1]));
    }
    if (!haveCut && audio.materialStep != nullptr)
        for (int i = join - 8 * ms; i <= join + fade + 3 * ms; ++i)
            ownStep = std::max (ownStep, (float)(*audio.materialStep)[(size_t)i]);

    for (int centre = levelFrom; centre <= levelTo; centre += std::max (1, ms / 10))
    {
        const double rise = levelDb (centre) - material;
        if (rise > figures.rise)
            figures.rise = rise, figures.riseAt = centre;
    }
    for (int i = std::max (stepFrom, first); i < stepTo; ++i)
    {
        const double ratio = std::abs (played[(size_t)i] - played[(size_t)i - 1]) / ownStep;
        if (ratio > figures.stepRatio)
            figures.stepRatio = ratio, figures.stepAt = i;
    }
    return figures;
}

/** Every join at the given frames (ascending), the material of each kept within 10 ms and
    clear of its neighbours' fades; the worst of them. */
inline JoinFigures measureJoins (const JoinAudio& audio, const std::vector<int>& joins, int fade)
{
    JoinFigures worst;
    const int ms = (int)std::lround (0.001 * audio.rate);
    for (size_t k = 0; k < joins.size (); ++k)
    {
        int side = 10 * ms;
        if (k > 0)
            side = std::min (side, joins[k] - (joins[k - 1] + fade + ms));
        if (k + 1 < joins.size ())
            side = std::min (side, joins[k + 1] - (joins[k] + fade + ms));
        worst.takeWorst (measureJoin (audio, joins[k], fade, std::max (side, 2 * ms)));
    }
    return worst;
}
/** Where a loop joins audio that does not run on from what it played, as times of its
    timeline within one pass (0 its start, 1 its end), for a resampling mode (0 Vari-Speed,
    1 Sliced, 2 Looped, 3 Pitch-Speed) and ratio over resamplingSlices slices, with every
    other one of flagSlices slices reversed or none: slice starts where the resampler restarts
    the source (every mode but Vari-Speed), slice ends of the Sliced and Looped modes (half way
    through each slice at ratio 2; at 0.5 the next slice comes first), the borders of the
    reversed slices and the loop's end. */
inline std::vector<double> loopJoinTimes (int mode, double ratio, bool reversed,
                                          int resamplingSlices, int flagSlices)
{
    std::vector<double> times{1.0}; // the loop's end, where it joins its start
    for (int k = 1; k <= resamplingSlices; ++k)
    {
        if (mode != 0)
            times.push_back ((double)k / resamplingSlices);
        if ((mode == 1 || mode == 2) && ratio > 1.0)
            times.push_back ((k - 0.5) / resamplingSlices);
    }
    if (reversed)
        for (int k = 1; k <= flagSlices; ++k)
            times.push_back ((double)k / flagSlices);
    std::sort (times.begin (), times.end ());
    times.erase (std::unique (times.begin (), times.end ()), times.end ());
    return times;
}
} // namespace sonivo::test
