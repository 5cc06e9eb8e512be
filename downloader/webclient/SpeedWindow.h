#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>

/** Transfer rate of one download over its last 200 progress reports, in megabits per second.
    Used by one transfer's progress reports, one at a time. */
class SpeedWindow
{
public:
    float add (long long count, juce::int64 nowMs)
    {
        samples[next] = {count, nowMs};
        next = (next + 1) % samples.size();
        filled = std::min (filled + 1, samples.size());

        if (filled == 1)
            return 0.0f;
        const auto& reference = filled == samples.size() ? samples[next] : samples[0];
        const auto spanMs = nowMs - reference.timeMs;
        if (spanMs <= 0)
            return 0.0f; // many reports within one millisecond: no meaningful rate
        return static_cast<float> ((double)(count - reference.count) / 1000000.0 * 8.0 /
                                   ((double)spanMs / 1000.0));
    }

private:
    struct Sample
    {
        long long count = 0;
        juce::int64 timeMs = 0;
    };
    std::array<Sample, 200> samples{};
    size_t next = 0;
    size_t filled = 0;
};
