/*
 * Holds the state and arithmetic that resampler variants share: the position of the sample window,
 * the windowed-sinc design, the look-ahead and the frame counts. init obtains the buffer, has the
 * variant fill its tables through buildFilter and then resets the state. The two count queries
 * work from the same fill, xoff and t that run advances, so they predict the next call without
 * changing anything.
 */
#include "dsp/resample/CResampleBase.h"

CResampleBase::CResampleBase (int a, int maxFrames, int channels)
    : halfLength (a),
      tableSize (256 * a),
      xoff (2 * a + 2),
      wingLength (a + 1),
      historyReserve (1000 * a + 1001),
      channelsLastCall (channels),
      workLength (maxFrames + 1002 * a + 1003),
      maxInputFrames (maxFrames),
      numChannels (channels),
      cutoff (0.9f + static_cast<float> (a) * 0.025f * 0.03125f)
{
}

CResampleBase::~CResampleBase()
{
    CResampleBase::release();
}

int CResampleBase::init()
{
    CResampleBase::release(); // only the sample buffer: the variant's tables are already built
    const std::size_t samples = static_cast<std::size_t> (historyReserve + workLength)
                                * static_cast<std::size_t> (numChannels);
    buffer = tvnfMalloc (samples * sampleSize(), 16);
    buildFilter (tableSize);
    reset();
    return 0;
}

void CResampleBase::release()
{
    if (buffer != nullptr)
        tvnfFree (buffer);
    buffer = nullptr;
}

void CResampleBase::reset()
{
    if (buffer != nullptr)
        std::memset (buffer, 0, static_cast<std::size_t> (historyReserve + workLength)
                                    * static_cast<std::size_t> (numChannels) * sampleSize());
    // With a = 3, xoff, t and fill all become 8, so a first call with 100 frames at equal rates
    // can process 92.
    xoff = 2 * halfLength + 2;
    t = xoff;
    // The window starts behind the reserve so that run can move its origin back when a low factor
    // needs more look-ahead.
    windowOffset = historyReserve;
    fill = xoff; // zeros before the first input frame
    firstCall = true;
    lastOutputCount = 0;
}

double CResampleBase::designCoefficient (int i) const
{
    // Computed in single precision, as the tables are stored.
    auto besselI0 = [] (float y)
    {
        // Power series of I0: term is (y/2)^k / k!, and its square is added until it no longer
        // matters.
        float sum = 1.0f, term = 1.0f;
        const float half = 0.5f * y;
        for (int k = 1; k < 200; ++k)
        {
            term *= half / static_cast<float> (k);
            const float sq = term * term;
            sum += sq;
            if (sq < 1e-21f * sum)
                break;
        }
        return sum;
    };
    // The sinc's limit at x = 0, where the formula below would divide by zero.
    if (i == 0)
        return cutoff;
    const float pi = 3.14159265f;
    const float x = static_cast<float> (i) / 256.0f;
    const float r = static_cast<float> (i) / static_cast<float> (tableSize - 1);
    const float kaiser = besselI0 (beta * std::sqrt (std::max (0.0f, 1.0f - r * r))) / besselI0 (beta);
    return kaiser * std::sin (pi * cutoff * x) / (pi * x);
}

int CResampleBase::requiredLookAhead (float f) const
{
    const float widen = std::max (1.0f, 1.0f / f);
    // For a = 3, f = 0.5 needs 2 * 4 + 1 = 9 frames; f = 1 needs 5, so xoff stays at 8.
    const float needed = widen * static_cast<float> (halfLength + 1) + 1.0f;
    // The history reserve and work area hold a look-ahead of about 500·(a + 1) frames.
    if (! (needed <= 500.0f * static_cast<float> (halfLength + 1)))
        return 0;
    return std::max (xoff, static_cast<int32_t> (needed));
}

int CResampleBase::outputCount (int nx, float f)
{
    if (nx <= 0)
        return 0;
    // Rounding to hundredths first keeps float noise from adding a frame: 110.001 gives 110, not
    // 111.
    if (f >= 1.0f)
        return static_cast<int> (std::ceil (std::rint (100.0f * static_cast<float> (nx) * f) / 100.0f));
    const float limit = 100.0f * static_cast<float> (nx);
    auto inside = [&] (int m) { return std::rint (100.0f * static_cast<float> (m) / f) < limit; };
    // Counts the outputs whose position m / f lies before nx; the loops correct a guess that
    // rounding put off. For nx = 92 and f = 0.5 the guess 46 stands: output 45 lies at 90, output
    // 46 at 92.
    int m = static_cast<int> (static_cast<float> (nx) * f);
    while (m > 0 && ! inside (m - 1))
        --m;
    while (inside (m))
        ++m;
    return m;
}

int CResampleBase::filterStepFor (float f)
{
    return static_cast<int> (std::min (256.0f, 256.0f * f) * 128.0f + 0.5f);
}

int CResampleBase::getNumOutputFrames (int numFrames, float inRate, float outRate)
{
    const float f = outRate / inRate;
    const int needed = requiredLookAhead (f);
    if (needed == 0)
        return 0;
    // run would add this growth to xoff, t and fill alike, which lowers the processable frames by
    // it once.
    const int growth = needed - xoff;
    return outputCount (fill - xoff - static_cast<int> (t) + numFrames - growth, f);
}

int CResampleBase::getNumInputFramesNeeded (int numOutFrames, float inRate, float outRate) const
{
    const double ratio = static_cast<double> (inRate) / static_cast<double> (outRate);
    if (firstCall)
    {
        // The whole look-ahead must still be supplied: 100 outputs at equal rates with a = 3 need
        // 108 frames.
        const double lookAhead = std::max (static_cast<double> (xoff),
                                           (halfLength + 1) * std::max (1.0, ratio) + 1.0);
        return static_cast<int> (std::ceil (lookAhead + numOutFrames * ratio));
    }
    const int needed = requiredLookAhead (outRate / inRate);
    const int growth = needed > 0 ? needed - xoff : 0;
    const int carried = fill - xoff - static_cast<int> (t) - growth;
    return std::max (0, static_cast<int> (std::ceil (numOutFrames * ratio - carried)));
}
