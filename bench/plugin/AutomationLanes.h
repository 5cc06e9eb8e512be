#pragma once

#include "bench/plugin/Vst3BlockDriver.h"

#include <array>
#include <random>
#include <vector>

/** The host's automation in the soak, as a DAW's automation lanes send it: eight lanes ramp a
    parameter each, every block, with five points a block (evenly spaced, the last on the
    block's last frame); when a ramp ends, its lane takes another parameter and a new target.
    Between the ramps, every 0.3 to 2 s a parameter jumps to a new value at one frame of a
    block (a switch flips). No two lanes, nor a jump, move one parameter in the same block.

    The values stay within each target's range of normalised values. The schedule follows
    from the seed alone.

    Lifecycle: made before the audio thread starts. Threads: addBlock on the audio thread, where
    nothing allocates; the counts afterwards.
*/
class AutomationLanes
{
public:
    struct Target
    {
        Steinberg::Vst::ParamID id;
        bool isSwitch;
        double lo, hi; // the normalised range its ramps and jumps keep to
        double start;  // its normalised value when the run starts
    };

    static constexpr int numLanes = 8;
    static constexpr int pointsPerBlock = 5;

    AutomationLanes (std::vector<Target> targets, int blockFrames, double sampleRate,
                     unsigned seed);

    /** Adds the next block's points to the driver; returns how many. */
    int addBlock (Vst3BlockDriver& driver) noexcept;

    long getRampsStarted () const noexcept { return rampsStarted; }
    long getJumps () const noexcept { return jumps; }

private:
    struct Lane
    {
        int target = -1;
        double from = 0.0, to = 0.0;
        long start = 0, length = 1;
    };

    bool isMoving (int target) const noexcept;
    int pickFreeTarget (bool switchesToo) noexcept;
    void startRamp (Lane& lane) noexcept;
    double draw (double lo, double hi) noexcept;

    std::vector<Target> targets;
    std::vector<double> values;
    std::array<Lane, numLanes> lanes;
    int frames;
    double blocksPerSecond;
    long block = 0;
    long nextJump = 0;
    long rampsStarted = 0, jumps = 0;
    std::mt19937 random;
};
