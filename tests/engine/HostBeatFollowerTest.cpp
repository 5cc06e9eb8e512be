// How far a stretched mix lags a host's beat: measured from a reference, which is taken afresh
// where the host jumps, after forget and when the master tempo changes.

#include "engine/core/HostBeatFollower.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (HostBeatFollower, MeasuresTheLagFromItsReferenceAndTakesANewOneWhereTheHostJumps)
{
    constexpr double perBeat = 26460.0; // content frames of a beat at 100 bpm
    struct Step
    {
        const char* what;
        double beat, content, framesPerBeat;
        bool forgetFirst;
        double lag;
    };
    const Step steps[] = {
        {"the first block takes the reference", 10.0, 5000.0, perBeat, false, 0.0},
        {"a beat later, a beat of content on", 11.0, 5000.0 + perBeat, perBeat, false, 0.0},
        {"the host moved on more than the mix", 11.5, 5000.0 + 1.4 * perBeat, perBeat, false,
         0.1 * perBeat},
        {"the mix ahead", 12.0, 5000.0 + 2.1 * perBeat, perBeat, false, -0.1 * perBeat},
        {"a jump of the host: a new reference", 40.0, 5000.0 + 2.2 * perBeat, perBeat, false, 0.0},
        {"measured from the new one", 41.0, 5000.0 + 3.1 * perBeat, perBeat, false,
         0.1 * perBeat},
        {"after forget, a new reference", 42.0, 0.0, perBeat, true, 0.0},
        {"measured from it", 43.0, 0.8 * perBeat, perBeat, false, 0.2 * perBeat},
        {"a new master tempo, a new reference", 44.0, 0.0, 22050.0, false, 0.0},
        {"measured at it", 45.0, 22000.0, 22050.0, false, 50.0},
        {"no beat: nothing measured", std::nan (""), 0.0, 22050.0, false, 0.0},
        {"and the next block takes the reference", 46.0, 100.0, 22050.0, false, 0.0},
        {"from which it measures", 47.0, 100.0 + 22050.0, 22050.0, false, 0.0},
    };
    HostBeatFollower follower;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        if (step.forgetFirst)
            follower.forget ();
        EXPECT_NEAR (follower.lagAt (step.beat, step.content, step.framesPerBeat), step.lag, 1e-6);
    }
}
