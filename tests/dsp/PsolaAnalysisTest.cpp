#include "dsp/basics/tvnfStatus.h"
#include "dsp/psola/CPSOLAAnalysis.h"
#include "dsp/psola/CPitchMarksIf.h"
#include "tests/dsp/DspTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// The program compiles its sources in combined units: this file's helpers and tests live in
// a namespace of its own, so that they never meet those of the same names in other files.
namespace dsp_psola_analysis_test
{
namespace
{
constexpr double pi = 3.14159265358979323846;

/** A pulse-like periodic wave with an exact period in frames (sharp peak once per period). */
std::vector<float> periodicWave (int period, int frames, float amplitude = 0.5f)
{
    std::vector<float> x (static_cast<std::size_t> (frames));
    for (int i = 0; i < frames; ++i)
    {
        const double ph = 2.0 * pi * (i % period) / period;
        x[static_cast<std::size_t> (i)] = static_cast<float> (
            amplitude * (0.6 * std::sin (ph) + 0.3 * std::sin (2.0 * ph + 0.5) + 0.2 * std::sin (3.0 * ph + 1.0)));
    }
    return x;
}

struct MarksDeleter
{
    void operator() (CPitchMarksIf* m) const { delete m; }
};
using MarksPtr = std::unique_ptr<CPitchMarksIf, MarksDeleter>;

MarksPtr makeMarks (int capacity = 2048)
{
    CPitchMarksIf* m = nullptr;
    EXPECT_EQ (CPitchMarksIf::CreateInstance (m), 0);
    if (capacity > 0)
    {
        EXPECT_EQ (m->allocate (capacity), 0);
    }
    return MarksPtr (m);
}

struct AnalysisRun
{
    MarksPtr marks;
    std::unique_ptr<CPSOLAAnalysisIf> analysis;

    AnalysisRun (int blockMode, bool tracking, float rate = 44100.0f, int channels = 1, int markCapacity = 2048)
        : marks (makeMarks (markCapacity))
    {
        CPSOLAAnalysisIf* a = nullptr;
        EXPECT_EQ (CPSOLAAnalysisIf::CreateInstance (a, marks.get(), blockMode, channels, tracking, 1, rate, 0), 0);
        analysis.reset (a);
    }
    CPSOLAAnalysis& concrete() { return *dynamic_cast<CPSOLAAnalysis*> (analysis.get()); }

    /** Feeds mono x in blocks. */
    void feed (const std::vector<float>& x, int block = 256)
    {
        for (std::size_t i = 0; i < x.size(); i += static_cast<std::size_t> (block))
        {
            const int n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (block), x.size() - i));
            ASSERT_LE (n, analysis->getFreeSpace());
            float* ch[1] = { const_cast<float*> (x.data() + i) };
            ASSERT_EQ (analysis->analyse (ch, n), 0);
        }
    }
    std::vector<int> positions() const
    {
        std::vector<int> p;
        for (int i = 0; i < marks->getNumMarks(); ++i)
            p.push_back (marks->getMarkPosition (i));
        return p;
    }
};
} // namespace

TEST (PitchMarkList, QueriesFollowTheirContracts)
{
    auto m = makeMarks (8);
    for (int p : { 0, 100, 200, 230, 400 })
        ASSERT_EQ (m->addMarkWithPeriod (p, 12.0f, 0.5f, 0.1f, 0.0f, 99.6f), 0);
    struct Case
    {
        const char* what;
        int got, expected;
    };
    int idx0 = 0, idx1 = 1, idxLast = 4;
    const int next0 = m->getNextMarkDistance (&idx0, 150);
    const int next1 = m->getNextMarkDistance (&idx1, 500);
    const int nextLast = m->getNextMarkDistance (&idxLast, 0);
    const Case cases[] = {
        { "nearest walks forward while closer", m->findNearestMark (0, 210), 2 },
        { "nearest stops at the first increase", m->findNearestMark (0, 120), 1 },
        { "nearest reaches the end", m->findNearestMark (1, 10000), 4 },
        { "nearest needs start < count - 1", m->findNearestMark (4, 0), -1 },
        { "negative start counts from 0", m->findNearestMark (-3, 0), 0 },
        { "next distance beyond minDistance", next0, 200 },
        { "next distance moves the index", idx0, 2 },
        { "no mark far enough: -1", next1, -1 },
        { "no mark far enough: index kept", idx1, 1 },
        { "last mark has no next", nextLast, -1 },
        { "distance", m->getMarkDistance (2), 30 },
        { "distance of the last mark", m->getMarkDistance (4), -1 },
        { "period truncated", m->getMarkPeriod (1), 99 },
        { "position out of range", m->getMarkPosition (5), -1 },
        { "last position", m->getLastMarkPosition(), 400 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.got, c.expected);
    }
    EXPECT_EQ (m->getMarkVoicing (-1), -1.0f);
    EXPECT_EQ (m->getMarkEnergy (1), 0.5f);

    m->keepLastMarks (2);
    ASSERT_EQ (m->getNumMarks(), 2);
    EXPECT_EQ (m->getMarkPosition (0), 230);
    EXPECT_EQ (m->allocate (16), tvnfErrConfig);
    m->keepLastMarks (0);
    EXPECT_EQ (m->getLastMarkPosition(), -1);
}

TEST (PitchMarkList, SetMarksChecksSizesAndAFullListNeverReallocates)
{
    auto fresh = makeMarks (0);
    const PitchMark src[3] = { { 0, 0, 0, 0, 0, 0 }, { 10, 1, 0, 12, 0, 10 }, { 20, 1, 0, 12, 0, 10 } };
    ASSERT_EQ (fresh->setMarks (src, 3), 0);
    EXPECT_EQ (fresh->getNumMarks(), 3);
    EXPECT_EQ (fresh->getMarkPosition (2), 20);

    auto m = makeMarks (4);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ (m->addMark (i * 10, 0, 0, 0, 0), 0);
    sonivo::test::dsp::RealtimeAllocationCounter counter;
    EXPECT_EQ (m->addMark (40, 0, 0, 0, 0), tvnfErrConfig);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (m->getNumMarks(), 4);
    EXPECT_EQ (m->getLastMarkPosition(), 30);
}

TEST (PsolaAnalysisCreate, RefusesBadArgumentsAndSeedsTheList)
{
    auto marks = makeMarks();
    CPSOLAAnalysisIf* a = reinterpret_cast<CPSOLAAnalysisIf*> (0x1);
    EXPECT_EQ (CPSOLAAnalysisIf::CreateInstance (a, nullptr, -1, 1, false, 1, 44100.0f, 0), tvnfErrArgument);
    EXPECT_EQ (a, nullptr);
    EXPECT_EQ (CPSOLAAnalysisIf::CreateInstance (a, marks.get(), -1, 1, false, 1, 512000.0f, 0), tvnfErrArgument);
    EXPECT_EQ (CPSOLAAnalysisIf::CreateInstance (a, marks.get(), -1, 1, false, 1, 44100.0f, 0), 0);
    ASSERT_EQ (marks->getNumMarks(), 1);
    EXPECT_EQ (marks->getMarkPosition (0), 0);
    marks->addMark (77, 0, 0, 0, 0);
    a->reset();
    ASSERT_EQ (marks->getNumMarks(), 1);
    EXPECT_EQ (marks->getMarkPosition (0), 0);
    delete a;
}

TEST (PsolaAnalysisCreate, BlockModeSizes)
{
    struct Case
    {
        int blockMode;
        bool tracking;
        float rate;
        int length, hop, minPeriod, window, range;
    };
    const Case cases[] = {
        { -1, false, 44100.0f, 256, 128, 64, 256, 128 },
        { -1, true, 48000.0f, 256, 128, 64, 256, 128 }, // tracking is forced off
        { -1, false, 22050.0f, 256, 128, 64, 256, 128 },
        { -1, false, 96000.0f, 512, 256, 128, 512, 256 },
        { -1, false, 192000.0f, 1024, 512, 256, 1024, 512 },
        // The plain set-up's window spans 1.5 × 768 frames per rate class, so that a period
        // of a 50 Hz tone fits its search (see the test below).
        { 0, false, 44100.0f, 1152, 1024, 1152, 1152, 576 },
        { 0, false, 96000.0f, 2304, 2048, 2304, 2304, 1152 },
        { 1024, true, 44100.0f, 1024, 1024, 32, 1024, 256 },
        { 1024, false, 44100.0f, 1024, 1024, 128, 1024, 256 },
        { 512, false, 96000.0f, 1024, 2048, 256, 1024, 64 },
        { 256, false, 22050.0f, 256, 512, 64, 256, 32 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "mode " << c.blockMode << " at " << c.rate);
        AnalysisRun run (c.blockMode, c.tracking, c.rate);
        auto& a = run.concrete();
        EXPECT_EQ (a.getBaseLength(), c.length);
        EXPECT_EQ (a.getHop(), c.hop);
        EXPECT_EQ (a.getMinPeriod(), c.minPeriod);
        EXPECT_EQ (a.getWindow(), c.window);
        EXPECT_EQ (a.getHalfWindow(), c.window / 2);
        EXPECT_EQ (a.getSearchRange(), c.range);
    }
}

// The plain set-up (the monophonic engines that resample their grains) searches the next mark
// up to a base length away. With a window of 384 frames a tone below 115 Hz got marks at a
// fixed 192 frames, off its period, and its grains, resampled by the pitch, met out of phase:
// an octave down a 100 Hz tone came out 2.5 dB low.
TEST (PsolaAnalysis, PlainSetUpPlacesMarksWholePeriodsApartDownToFiftyHertz)
{
    for (double hz : { 50.0, 73.0, 107.0, 200.0, 440.0 })
    {
        SCOPED_TRACE (::testing::Message() << hz << " Hz");
        AnalysisRun run (0, false);
        const double period = 44100.0 / hz;
        std::vector<float> x (44100);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<float> (0.5 * std::sin (2.0 * pi * static_cast<double> (i) / period));
        run.feed (x);
        const auto p = run.positions();
        ASSERT_GT (p.size(), 20u);
        for (std::size_t i = 3; i < p.size(); ++i)
        {
            const double d = p[i] - p[i - 1];
            const double periods = std::max (1.0, std::round (d / period));
            EXPECT_NEAR (d, periods * period, 0.01 * period + 1.0) << "mark " << i;
        }
    }
}

// The longest mark distance an analysis reports is what the monophonic engines size their
// reach by: no material may bring two marks further apart. Each set-up the engines use, on
// silence, tones from 25 Hz (beyond what tracking follows) to 3 kHz, noise and a sweep.
TEST (PsolaAnalysis, NoTwoMarksLieFurtherApartThanTheLongestMarkDistance)
{
    struct SetUp
    {
        int blockMode;
        bool tracking;
    };
    const SetUp setUps[] = { { -1, false }, { 0, false }, { 1024, true }, { 2048, true } };
    std::vector<std::vector<float>> materials;
    materials.emplace_back (44100, 0.0f);
    for (double hz : { 25.0, 55.0, 220.0, 3000.0 })
    {
        std::vector<float> x (44100);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<float> (0.5 * std::sin (2.0 * pi * hz * static_cast<double> (i) / 44100.0));
        materials.push_back (x);
    }
    std::vector<float> noise (44100), sweep (44100);
    unsigned state = 7u;
    for (std::size_t i = 0; i < noise.size(); ++i)
    {
        state = state * 1664525u + 1013904223u;
        noise[i] = 0.3f * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
        const double t = static_cast<double> (i) / 44100.0;
        sweep[i] = static_cast<float> (0.5 * std::sin (2.0 * pi * (20.0 * t + 1000.0 * t * t)));
    }
    materials.push_back (noise);
    materials.push_back (sweep);
    for (const auto& setUp : setUps)
        for (std::size_t k = 0; k < materials.size(); ++k)
        {
            SCOPED_TRACE (::testing::Message() << "block mode " << setUp.blockMode << ", material " << k);
            AnalysisRun run (setUp.blockMode, setUp.tracking);
            run.feed (materials[k]);
            const auto p = run.positions();
            ASSERT_GT (p.size(), 3u);
            int longest = 0;
            for (std::size_t i = 1; i < p.size(); ++i)
                longest = std::max (longest, p[i] - p[i - 1]);
            EXPECT_LE (longest, run.analysis->getLongestMarkDistance());
        }
}

// A full mark list refuses marks. The analysis used to go on past them, and the synthesis then
// met a gap of thousands of frames between two marks (a grain of that period asks for more
// input than an engine holds). It now holds the input back until marks are dropped, and
// then places the missing marks one period apart.
TEST (PsolaAnalysis, AFullMarkListHoldsTheInputBackUntilMarksAreDropped)
{
    AnalysisRun run (-1, false, 44100.0f, 1, 16);
    const auto x = periodicWave (100, 16384);
    float* ch[1] = { const_cast<float*> (x.data()) };
    ASSERT_EQ (run.analysis->analyse (ch, 8192), 0);
    ASSERT_EQ (run.marks->getNumMarks(), 16);
    EXPECT_GT (run.concrete().getBufferSize() - run.analysis->getFreeSpace(), 4096) << "the input waits";
    // From here on the owner drops all but the last two marks before each block.
    std::vector<int> placed = run.positions();
    int recorded = run.marks->getNumMarks();
    for (int i = 8192; i < 16384; i += 256)
    {
        run.marks->keepLastMarks (2);
        recorded = 2;
        ch[0] = const_cast<float*> (x.data() + i);
        ASSERT_LE (256, run.analysis->getFreeSpace());
        ASSERT_EQ (run.analysis->analyse (ch, 256), 0);
        for (; recorded < run.marks->getNumMarks(); ++recorded)
            placed.push_back (run.marks->getMarkPosition (recorded));
    }
    ASSERT_GT (placed.size(), 150u);
    for (std::size_t i = 2; i < placed.size(); ++i)
        EXPECT_EQ (placed[i] - placed[i - 1], 100) << "mark " << i;
}

TEST (PsolaAnalysis, FirstMarkOnceTwoBaseLengthsAreBuffered)
{
    AnalysisRun run (-1, false);
    const auto x = periodicWave (100, 512);
    float* ch[1] = { const_cast<float*> (x.data()) };
    ASSERT_EQ (run.analysis->analyse (ch, 511), 0);
    EXPECT_EQ (run.marks->getNumMarks(), 1);
    ch[0] = const_cast<float*> (x.data() + 511);
    ASSERT_EQ (run.analysis->analyse (ch, 1), 0);
    ASSERT_GE (run.marks->getNumMarks(), 2);
    EXPECT_EQ (run.marks->getMarkPosition (1), 100);
    EXPECT_EQ (run.marks->getMarkPeriod (1), 100);
}

TEST (PsolaAnalysis, SilencePlacesUnvoicedMarksHalfAWindowApart)
{
    AnalysisRun run (-1, false);
    run.feed (std::vector<float> (8192, 0.0f));
    const auto p = run.positions();
    ASSERT_GT (p.size(), 50u);
    for (std::size_t i = 1; i < p.size(); ++i)
    {
        EXPECT_EQ (p[i] - p[i - 1], 128) << i;
        EXPECT_EQ (run.marks->getMarkVoicing (static_cast<int> (i)), 0.0f);
        EXPECT_EQ (run.marks->getMarkTransientness (static_cast<int> (i)), 0.0f);
    }
}

TEST (PsolaAnalysis, PeriodicInputGetsOneVoicedMarkPerPeriod)
{
    struct Case
    {
        int period;
        int channels;
    };
    for (const Case c : { Case { 100, 1 }, Case { 147, 2 }, Case { 90, 1 } })
    {
        SCOPED_TRACE (::testing::Message() << "period " << c.period << ", channels " << c.channels);
        AnalysisRun run (-1, false, 44100.0f, c.channels);
        const auto x = periodicWave (c.period, 20000);
        const std::vector<float> half (x.begin(), x.end()); // second channel: same signal
        for (std::size_t i = 0; i < x.size(); i += 300)
        {
            const int n = static_cast<int> (std::min<std::size_t> (300, x.size() - i));
            float* ch[2] = { const_cast<float*> (x.data() + i), const_cast<float*> (half.data() + i) };
            ASSERT_EQ (run.analysis->analyse (ch, n), 0);
        }
        const auto p = run.positions();
        ASSERT_GT (p.size(), 100u);
        // The first few marks settle within a frame; after that every distance is the period.
        for (std::size_t i = 2; i < p.size(); ++i)
        {
            EXPECT_NEAR (p[i] - p[i - 1], c.period, i < 8 ? 1 : 0) << "mark " << i;
            EXPECT_EQ (run.marks->getMarkVoicing (static_cast<int> (i)), 12.0f);
        }
        // Energy is the mean square of the channel sum over one period.
        const double amp = 0.5 * c.channels;
        const double expected = amp * amp * (0.36 + 0.09 + 0.04) / 2.0;
        EXPECT_NEAR (run.marks->getMarkEnergy (50), expected, expected * 0.02);
    }
}

TEST (PsolaAnalysis, MarksKeepTheirPlaceOnAWaveformWhosePeriodIsNotWholeFrames)
{
    // 440 Hz at 44.1 kHz has a period of 100.23 frames: its marks must lie 100 and 101 frames
    // apart, so that every mark stays at the same point of the waveform. Marks placed at the
    // whole-frame lag of the correlation's peak drifted a quarter frame per period (or more:
    // the raw correlation's peak leans towards lag 0), and grains cut at drifting marks are
    // heard detuned once the synthesis skips or repeats marks.
    struct Case
    {
        int blockMode;
        bool tracking;
        double hz;
    };
    const Case cases[] = { { -1, false, 440.0 }, { 0, false, 440.0 }, { 1024, true, 440.0 },
                           { -1, false, 261.63 }, { 1024, true, 1234.5 } };
    for (const Case c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "mode " << c.blockMode << " at " << c.hz << " Hz");
        const double period = 44100.0 / c.hz;
        std::vector<float> x (88200);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<float> (0.5 * std::sin (2.0 * pi * i / period));
        AnalysisRun run (c.blockMode, c.tracking);
        run.feed (x);
        const auto p = run.positions();
        ASSERT_GT (p.size(), 100u);
        // Past the first marks, which settle: the marks' own period, the slope of their
        // positions over the periods of the waveform they span, is the waveform's to a tenth
        // of a cent; and no mark strays more than two frames from the point the tenth is at.
        double sumN = 0.0, sumP = 0.0, sumNN = 0.0, sumNP = 0.0, worst = 0.0;
        const double count = static_cast<double> (p.size() - 10);
        for (std::size_t i = 10; i < p.size(); ++i)
        {
            const double n = std::round ((p[i] - p[10]) / period);
            sumN += n;
            sumP += p[i];
            sumNN += n * n;
            sumNP += n * p[i];
            worst = std::max (worst, std::fabs (p[i] - p[10] - n * period));
        }
        const double marksPeriod = (count * sumNP - sumN * sumP) / (count * sumNN - sumN * sumN);
        EXPECT_NEAR (1200.0 * std::log2 (marksPeriod / period), 0.0, 0.1) << marksPeriod;
        EXPECT_LE (worst, 2.0);
    }
}

TEST (PsolaAnalysis, OnsetAfterSilenceIsATransient)
{
    AnalysisRun run (-1, false);
    std::vector<float> x (4096, 0.0f);
    const auto tone = periodicWave (100, 4096);
    x.insert (x.end(), tone.begin(), tone.end());
    run.feed (x);
    float strongest = 0.0f;
    int at = -1;
    for (int i = 0; i < run.marks->getNumMarks(); ++i)
        if (run.marks->getMarkTransientness (i) > strongest)
        {
            strongest = run.marks->getMarkTransientness (i);
            at = run.marks->getMarkPosition (i);
        }
    EXPECT_GT (strongest, 0.7f);
    EXPECT_GE (at, 4096);
    EXPECT_LE (at, 4096 + 256);
}

TEST (PsolaAnalysis, FlushEndsWithAMarkAtTheEndOfInput)
{
    for (int frames : { 3000, 3001, 700, 100 })
    {
        SCOPED_TRACE (frames);
        AnalysisRun run (-1, false);
        run.feed (periodicWave (113, frames), 200);
        ASSERT_EQ (run.analysis->flush(), 0);
        const auto p = run.positions();
        ASSERT_GE (p.size(), 2u);
        EXPECT_EQ (p.back(), frames);
        EXPECT_EQ (run.marks->getMarkPeriod (static_cast<int> (p.size()) - 1), 0);
        for (std::size_t i = 1; i < p.size(); ++i)
            EXPECT_GT (p[i], p[i - 1]);
    }
}

TEST (PsolaAnalysis, AnalyseAllocatesNothing)
{
    AnalysisRun run (-1, false);
    const auto x = periodicWave (120, 4096);
    run.feed (x);
    sonivo::test::dsp::RealtimeAllocationCounter counter;
    run.feed (x);
    run.analysis->flush();
    EXPECT_EQ (counter.count(), 0u);
}

TEST (PsolaAnalysis, TrackingFollowsTheTrackedPeriod)
{
    AnalysisRun run (1024, true);
    const int period = 200; // 220.5 Hz
    run.feed (periodicWave (period, 44100), 512);
    const auto p = run.positions();
    ASSERT_GT (p.size(), 100u);
    int exact = 0;
    for (std::size_t i = p.size() / 2; i < p.size(); ++i)
        exact += std::abs (p[i] - p[i - 1] - period) <= 2 ? 1 : 0;
    EXPECT_GT (exact, static_cast<int> (p.size() / 2) * 9 / 10);
    EXPECT_GT (run.marks->getMarkVoicing (static_cast<int> (p.size()) - 1), 0.0f);
}

TEST (PsolaAnalysisRT, MarksAtTheTrackedPeriod)
{
    auto marks = makeMarks();
    CPSOLAAnalysisIf* a = nullptr;
    ASSERT_EQ (CPSOLAAnalysisIf::CreateInstance (a, marks.get(), 0, 1, true, 0, 44100.0f, 0), 0);
    std::unique_ptr<CPSOLAAnalysisIf> owned (a);
    const auto x = periodicWave (200, 44100);
    for (std::size_t i = 0; i < x.size(); i += 512)
    {
        float* ch[1] = { const_cast<float*> (x.data() + i) };
        a->analyse (ch, static_cast<int> (std::min<std::size_t> (512, x.size() - i)));
    }
    const int n = marks->getNumMarks();
    ASSERT_GT (n, 150);
    EXPECT_NEAR (marks->getMarkDistance (n - 2), 200, 2);
}
} // namespace dsp_psola_analysis_test
