/*
 * Feeds synthetic signals to a pitch analysis one overlapping window at a time, for tests that
 * inspect the spectral peaks it finds. A test builds a signal from sine partials and passes it on
 * with window indices rising from 0. Each window is analysed into a frame from a pool reused as a
 * ring, and the peak searches read such frames.
 */
#pragma once

#include "dsp/intonix/PitchAnalysis.h"
#include "tests/dsp/StretchTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace sonivo::test::dsp::intonix
{
constexpr float rate = 44100.0f;
constexpr int N = 4096;

/** An analysis at 44.1 kHz with a pool of frames; feeds one window per call. */
class IntonixAnalysis : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PitchAnalysis::Config c;
        c.sampleRate = rate;
        c.fftSize = N;
        c.hop = N / 8;
        analysis.configure (c);
        analysis.setTrackerHoldMs (50.0f);
        analysis.setTrackerToleranceCents (70.0f);
        analysis.setOnsetHoldMs (50.0f);
        analysis.setOnsetThreshold (-0.3f);
        // Comes after configure because the analysis itself gives the pool size. Running SetUp
        // again frees the old pool, so frame pointers taken before are invalid.
        frames.reset (new SpectralFrame[static_cast<std::size_t> (analysis.getHistoryLength())]);
        for (int i = 0; i < analysis.getHistoryLength(); ++i)
            frames[static_cast<std::size_t> (i)].configure (N, N / 4, 1);
    }

    /** Analyses window `index` of the signal (hop N/8); returns the due frame. */
    SpectralFrame* feed (const std::vector<float>& x, int index)
    {
        // The signal needs at least index * 512 + 4096 samples: window 20 reads samples 10240 to
        // 14335.
        std::vector<float> w (x.begin() + index * (N / 8), x.begin() + index * (N / 8) + N);
        float* ch[1] = { w.data() };
        SpectralFrame& f = frames[static_cast<std::size_t> (index % analysis.getHistoryLength())];
        last = &f;
        return analysis.analyseFrame (f, ch);
    }

    static std::vector<float> tones (std::initializer_list<std::pair<double, double>> partials, int n)
    {
        std::vector<float> x (static_cast<std::size_t> (n), 0.0f);
        for (int i = 0; i < n; ++i)
            for (auto [f, a] : partials)
                x[static_cast<std::size_t> (i)] += static_cast<float> (a * std::sin (2.0 * stretchPi * f * i / rate));
        return x;
    }

    const SpectralPeak* loudest (const SpectralFrame& f) const
    {
        const SpectralPeak* best = nullptr;
        for (int i = 0; i < f.peaks.size(); ++i)
            if (best == nullptr || f.peaks[i].amplitude > best->amplitude)
                best = &f.peaks[i];
        return best;
    }

    static const SpectralPeak* loudestNear (const SpectralFrame& f, float hz)
    {
        const SpectralPeak* best = nullptr;
        // The 5 Hz limit is exclusive: around 440 Hz, 444 counts and 445 does not. Without a match
        // the result is null.
        for (int i = 0; i < f.peaks.size(); ++i)
            if (std::fabs (f.peaks[i].frequency - hz) < 5.0f && (best == nullptr || f.peaks[i].amplitude > best->amplitude))
                best = &f.peaks[i];
        return best;
    }

    PitchAnalysis analysis;
    std::unique_ptr<SpectralFrame[]> frames;
    // The frame filled by the latest feed, kept separately from the due frame that feed returns.
    SpectralFrame* last = nullptr;
};
} // namespace sonivo::test::dsp::intonix
