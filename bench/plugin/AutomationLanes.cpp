/*
 * Works out the values of the ramps and jumps block by block and hands them to the driver as
 * points. The values vector keeps the latest value of each target, so a new ramp or a switch flip
 * starts from where the last movement ended. Time is counted in blocks: addBlock renews ended
 * ramps, writes the ramp points, makes a jump when one is due, and only then advances the counter.
 */
#include "bench/plugin/AutomationLanes.h"

#include <algorithm>

AutomationLanes::AutomationLanes (std::vector<Target> targetsToMove, int blockFrames,
                                  double sampleRate, unsigned seed)
    : targets (std::move (targetsToMove)), frames (blockFrames),
      blocksPerSecond (sampleRate / blockFrames), random (seed)
{
    values.reserve (targets.size ());
    for (const auto& t : targets)
        values.push_back (t.start);
    for (auto& lane : lanes)
        startRamp (lane);
    nextJump = (long)(draw (0.3, 2.0) * blocksPerSecond);
}

double AutomationLanes::draw (double lo, double hi) noexcept
{
    return lo + (hi - lo) * std::uniform_real_distribution<double> (0.0, 1.0) (random);
}

bool AutomationLanes::isMoving (int target) const noexcept
{
    return std::any_of (lanes.begin (), lanes.end (),
                        [target] (const Lane& l) { return l.target == target; });
}

int AutomationLanes::pickFreeTarget (bool switchesToo) noexcept
{
    // Ends only when a draw hits a free target, so the first ramps need eight targets that are not
    // switches, and a jump needs one target more.
    for (;;)
    {
        const int t = (int)(draw (0.0, 1.0) * (double)targets.size ()) % (int)targets.size ();
        if (!isMoving (t) && (switchesToo || !targets[(size_t)t].isSwitch))
            return t;
    }
}

void AutomationLanes::startRamp (Lane& lane) noexcept
{
    // Lets go of the old target first, so that isMoving does not rule it out for this lane.
    lane.target = -1;
    const int t = pickFreeTarget (false);
    const auto& target = targets[(size_t)t];
    lane.target = t;
    lane.from = values[(size_t)t];
    lane.to = draw (target.lo, target.hi);
    lane.start = block;
    lane.length = std::max (1L, (long)(draw (0.5, 4.0) * blocksPerSecond));
    ++rampsStarted;
}

int AutomationLanes::addBlock (Vst3BlockDriver& driver) noexcept
{
    int points = 0;
    for (auto& lane : lanes)
    {
        if (block >= lane.start + lane.length)
            startRamp (lane);
        const auto& target = targets[(size_t)lane.target];
        for (int p = 0; p < pointsPerBlock; ++p)
        {
            // With 512 frames the offsets are 0, 127, 255, 383 and 511.
            const int offset = p * (frames - 1) / (pointsPerBlock - 1);
            const double along =
                ((double)(block - lane.start) + (double)offset / frames) / (double)lane.length;
            const double value = lane.from + (lane.to - lane.from) * std::clamp (along, 0.0, 1.0);
            values[(size_t)lane.target] = value;
            points += driver.addPoint (target.id, offset, value) ? 1 : 0;
        }
    }
    if (block >= nextJump)
    {
        const int t = pickFreeTarget (true);
        const auto& target = targets[(size_t)t];
        const double value =
            target.isSwitch ? (values[(size_t)t] < 0.5 ? 1.0 : 0.0) : draw (target.lo, target.hi);
        values[(size_t)t] = value;
        points += driver.addPoint (target.id, (int)draw (0.0, frames - 1), value) ? 1 : 0;
        ++jumps;
        nextJump = block + (long)(draw (0.3, 2.0) * blocksPerSecond);
    }
    ++block;
    return points;
}
