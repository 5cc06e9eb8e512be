#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace sonivo::test
{
/** A host's tempo along its timeline, in frames at its rate from the map's start: a list of
    points, the first at frame 0, each with the tempo from its frame on. The tempo holds until
    the next point, or, from a point that starts a ramp, moves linearly to the next point's
    tempo. The beat position is the tempo's exact integral, as a host with a tempo map reports
    it, whatever blocks it renders in. */
struct TempoMap
{
    struct Point
    {
        double frame;
        double bpm;
        bool ramp = false;
    };

    static TempoMap constant (double bpm, double rate) { return {{{0.0, bpm}}, rate}; }

    /** bpm until frame, then to from there on. */
    static TempoMap step (double bpm, double frame, double to, double rate)
    {
        return {{{0.0, bpm}, {frame, to}}, rate};
    }

    /** bpm until from, then linearly to to at frame until, held from there on. */
    static TempoMap ramp (double bpm, double from, double to, double until, double rate)
    {
        return {{{0.0, bpm}, {from, bpm, true}, {until, to}}, rate};
    }

    double tempoAt (double frame) const { return tempoIn (segmentAt (frame), frame); }

    /** Beats from the map's start to frame. */
    double beatAt (double frame) const
    {
        double beats = 0.0;
        for (size_t i = 0; i < points.size () && points[i].frame < frame; ++i)
        {
            const double end = i + 1 < points.size () ? std::min (frame, points[i + 1].frame) : frame;
            // The mean of a linear tempo over a stretch is the mean of its ends.
            const double mean = 0.5 * (points[i].bpm + tempoIn (i, end));
            beats += (end - points[i].frame) / rate * mean / 60.0;
        }
        return beats;
    }

    /** The frame (with its fraction) at which the beat position reaches beat. */
    double frameOfBeat (double beat) const
    {
        double lo = 0.0, hi = rate;
        while (beatAt (hi) < beat)
            hi *= 2.0;
        for (int i = 0; i < 80; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            (beatAt (mid) < beat ? lo : hi) = mid;
        }
        return 0.5 * (lo + hi);
    }

    std::vector<Point> points;
    double rate = 48000.0;

private:
    /** The tempo at frame by the segment from point i on. */
    double tempoIn (size_t i, double frame) const
    {
        const auto& p = points[i];
        if (!p.ramp || i + 1 == points.size ())
            return p.bpm;
        const auto& q = points[i + 1];
        return p.bpm + (q.bpm - p.bpm) * (frame - p.frame) / (q.frame - p.frame);
    }

    size_t segmentAt (double frame) const
    {
        size_t i = 0;
        while (i + 1 < points.size () && points[i + 1].frame <= frame)
            ++i;
        return i;
    }
};
} // namespace sonivo::test
