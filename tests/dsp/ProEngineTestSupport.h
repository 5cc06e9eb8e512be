#pragma once

// What the Pro engine tests share: engine creation and a mono render with the player's
// block loop.

#include "dsp/stretch1/CDurmixProIf.h"
#include "dsp/stretch1/CdurmixPro.h"
#include "tests/dsp/StretchTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace sonivo::test::dsp
{
struct EngineDeleter
{
    void operator() (CDurmixProIf* p) const { CDurmixProIf::DestroyInstance (&p); }
};
using EnginePtr = std::unique_ptr<CDurmixProIf, EngineDeleter>;

inline EnginePtr makePro (int channels = 2, float rate = 44100.0f, int mode = 0)
{
    CDurmixProIf* raw = nullptr;
    EXPECT_EQ (CDurmixProIf::CreateInstance (&raw, 1024, channels, mode, rate), 0);
    return EnginePtr (raw);
}

inline CdurmixPro& pro (const EnginePtr& p)
{
    return *dynamic_cast<CdurmixPro*> (p.get());
}

/** Silence, then a 440 Hz sine of amplitude 0.5 from `onset` on. */
inline std::vector<float> toneFrom (int onset, int frames)
{
    std::vector<float> x (static_cast<std::size_t> (frames), 0.0f);
    for (int i = onset; i < frames; ++i)
        x[static_cast<std::size_t> (i)] = 0.5f * static_cast<float> (std::sin (2.0 * stretchPi * 440.0 * (i - onset) / 44100.0));
    return x;
}

/** Mono render with the player's block loop (factors, need, process); stops at the end of x. */
inline std::vector<float> renderMono (CDurmixProIf& e, const std::vector<float>& x, float stretch, float pitch, int block = 512)
{
    std::vector<float> y, out (static_cast<std::size_t> (block));
    float* o[1] = { out.data() };
    std::size_t position = 0;
    for (;;)
    {
        float p = pitch;
        EXPECT_EQ (e.setPitchRefStretchFactor (&p, false, stretch), 0);
        const int need = e.getFramesNeeded (block);
        if (position + static_cast<std::size_t> (need) > x.size())
            break;
        float* in[1] = { const_cast<float*> (x.data()) + position };
        EXPECT_EQ (e.process (in, need, o), 0);
        position += static_cast<std::size_t> (need);
        y.insert (y.end(), out.begin(), out.end());
    }
    return y;
}
} // namespace sonivo::test::dsp
