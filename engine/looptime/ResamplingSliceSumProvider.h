#pragma once

#include "controllable/api/Parameter.h"
#include "controllable/lib/DynamicValueProvider.h"

/** Computes "resamplingSliceSum": the mean of the reciprocals of the per-slice resampling
    factors (entries of the resampling sequencer's slices list), that is the length of one
    pass through the loop relative to its length without per-slice resampling; 0 without
    slices. Never stored: every read computes it.

    Lifecycle: owned by the dynamic value of "resamplingSliceSum"; holds the slices parameter.
    Threads: any thread; it only reads the list.
*/
class ResamplingSliceSumProvider : public tvnControllableLib::DynamicValueProvider<double>
{
public:
    explicit ResamplingSliceSumProvider (tvnControllableAPI::Parameter* slicesParameter);

    int getValue (tvnControllableAPI::ParameterValue* asking, double& out) override;

    /** The value is computed; writes are refused. */
    int setValue (tvnControllableAPI::ParameterValue*, double) override { return -1; }

private:
    tvnControllableAPI::Parameter::Ptr slices;
};
