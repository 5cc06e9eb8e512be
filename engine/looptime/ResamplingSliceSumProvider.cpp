/*
 * Averages the reciprocals of the slice factors at each read: factors 1 and 2 give 0.5 + 0.25 =
 * 0.75.
 */
#include "engine/looptime/ResamplingSliceSumProvider.h"

ResamplingSliceSumProvider::ResamplingSliceSumProvider (tvnControllableAPI::Parameter* s)
    : slices (s)
{
}

int ResamplingSliceSumProvider::getValue (tvnControllableAPI::ParameterValue*, double& out)
{
    const auto& items = slices->getValueList ()->getItems ();
    const int n = items.size ();
    out = 0.0;
    // With an empty list the body never runs, so 1 / n is not evaluated for n = 0.
    for (auto* item : items)
        out += (1.0 / (double)n) / item->getAsDouble ();
    return 0;
}
