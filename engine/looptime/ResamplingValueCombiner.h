#pragma once

#include "engine/looptime/FloatValueCombiner.h"

/** The combiner of "resamplingRatio": slice × base × fine, and in the "Pitch-Speed" mode (3)
    divided by the tempo divisor "sourceBpm" ÷ "masterBpm" ÷ "relativeBpm" when all three are
    above 0, so that the loop follows the tempo by its playback speed. Any other mode, or a
    tempo of 0, leaves the divisor at 1.

    Lifecycle: as the base; also a message-thread listener of the mode and the three tempo
    parameters until destroyed.
    Threads: as the base; mode and tempo changes are handled on the message thread.
*/
class ResamplingValueCombiner : public FloatValueCombiner
{
public:
    static constexpr int pitchSpeedMode = 3;

    ResamplingValueCombiner (ParameterValue* u, ParameterValue* v, ParameterValue* t,
                             ParameterValue* w, Parameter* resamplingMode, Parameter* sourceBpm,
                             Parameter* masterBpm, Parameter* relativeBpm);
    ~ResamplingValueCombiner () override;

    double combine (double u, double v, double w) const override;

private:
    Parameter::Ptr mode, sourceBpm, masterBpm, relativeBpm;
    tvnControllableLib::IntShortcutValue modeValue;
    tvnControllableLib::FloatShortcutValue sourceBpmValue, masterBpmValue, relativeBpmValue;
};
