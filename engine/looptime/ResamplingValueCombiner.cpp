/*
 * Adds tempo following to the product of slice, base and fine value. The constructor attaches
 * readers to the mode and the three tempos and listens to those parameters, so their changes
 * arrive at the callback inherited from the base. The combine method reads the current mode and
 * tempos at each call.
 */
#include "engine/looptime/ResamplingValueCombiner.h"

ResamplingValueCombiner::ResamplingValueCombiner (ParameterValue* u, ParameterValue* v,
                                                  ParameterValue* t, ParameterValue* w,
                                                  Parameter* resamplingMode, Parameter* source,
                                                  Parameter* master, Parameter* relative)
    : FloatValueCombiner (u, v, t, w), mode (resamplingMode), sourceBpm (source),
      masterBpm (master), relativeBpm (relative)
{
    modeValue.attach (mode->getValue ());
    sourceBpmValue.attach (sourceBpm->getValue ());
    masterBpmValue.attach (masterBpm->getValue ());
    relativeBpmValue.attach (relativeBpm->getValue ());
    for (auto* p : {mode.get (), sourceBpm.get (), masterBpm.get (), relativeBpm.get ()})
        p->addListener (this, false);
}

ResamplingValueCombiner::~ResamplingValueCombiner ()
{
    for (auto* p : {mode.get (), sourceBpm.get (), masterBpm.get (), relativeBpm.get ()})
        p->removeListener (this, false);
}

double ResamplingValueCombiner::combine (double u, double v, double w) const
{
    const double product = u * v * w;
    if (modeValue.get () != pitchSpeedMode)
        return product;
    const double s = sourceBpmValue.get ();
    const double m = masterBpmValue.get ();
    const double r = relativeBpmValue.get ();
    // With source 100, master 125 and relative 1 the divisor is 100 / 125 / 1 = 0.8, so a product
    // of 1 becomes 1.25. The test also keeps zero out of the divisions.
    if (s > 0.0 && m > 0.0 && r > 0.0)
        return product / (s / m / r);
    return product;
}
