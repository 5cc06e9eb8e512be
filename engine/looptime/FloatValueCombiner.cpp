/*
 * Keeps a result parameter equal to a sum or product of its inputs. A change to an input calls
 * parameterChanged, which runs update: it reads the inputs, lets the subclass's combine join them,
 * clamps the outcome and writes it if it is new. Construction itself writes nothing, so the result
 * keeps its old value until an input changes or update is called.
 */
#include "engine/looptime/FloatValueCombiner.h"

FloatValueCombiner::FloatValueCombiner (ParameterValue* uToUse, ParameterValue* vToUse,
                                        ParameterValue* tToUse, ParameterValue* wToUse)
    : u (uToUse), v (vToUse), w (wToUse), t (tToUse), uParameter (uToUse->getParameter ()),
      vParameter (vToUse->getParameter ()),
      wParameter (wToUse != nullptr ? wToUse->getParameter () : nullptr),
      resultParameter (tToUse->getParameter ())
{
    uValue.attach (u.get ());
    vValue.attach (v.get ());
    tValue.attach (t.get ());
    if (w != nullptr)
        wValue.attach (w.get ());
    tMinimum.attach (resultParameter->getMinimum ());
    tMaximum.attach (resultParameter->getMaximum ());

    uParameter->addListener (this, true);
    vParameter->addListener (this, true);
    if (wParameter != nullptr)
        wParameter->addListener (this, true);
}

FloatValueCombiner::~FloatValueCombiner ()
{
    // The inputs may outlive the combiner (a sequencer can be given a new one).
    uParameter->removeListener (this, true);
    vParameter->removeListener (this, true);
    if (wParameter != nullptr)
        wParameter->removeListener (this, true);
}

void FloatValueCombiner::parameterChanged (const Parameter::Ptr&)
{
    update ();
}

FloatValueCombiner::Inputs FloatValueCombiner::readInputs () const noexcept
{
    // Without W its shortcut was never attached, so it must not be read.
    return {uValue.get (), vValue.get (), w != nullptr ? wValue.get () : 0.0};
}

void FloatValueCombiner::update ()
{
    const auto now = readInputs ();
    double r = combine (now.u, now.v, now.w);
    // An unset bound does not limit.
    if (!resultParameter->getMinimum ()->isUnset () && r < tMinimum.get ())
        r = tMinimum.get ();
    // The upper bound is applied last and wins if the two ever cross. With a range of 0 to 1,
    // inputs of 0.8 and 0.5 added give 1.3, written as 1.
    if (!resultParameter->getMaximum ()->isUnset () && r > tMaximum.get ())
        r = tMaximum.get ();
    // Compared after clamping: a sum going from 1.3 to 1.5 under a maximum of 1 notifies nobody.
    if (r == tValue.get ())
        return;
    tValue.set (r);
}

double AddingValueCombiner::combine (double uNow, double vNow, double wNow) const
{
    return hasW () ? uNow + vNow + wNow : uNow + vNow;
}

double MultiplyingValueCombiner::combine (double uNow, double vNow, double wNow) const
{
    // The missing W arrives as 0, which would silence the whole product, so it has to be left out
    // here.
    return hasW () ? uNow * vNow * wNow : uNow * vNow;
}

FilterValueCombiner::FilterValueCombiner (ParameterValue* uToUse, ParameterValue* vToUse,
                                          ParameterValue* tToUse)
    : FloatValueCombiner (uToUse, vToUse, tToUse),
      minimum (tToUse->getParameter ()->getMinimum ()->getAsDouble ()),
      maximum (tToUse->getParameter ()->getMaximum ()->getAsDouble ())
{
}

double FilterValueCombiner::combine (double uNow, double vNow, double) const
{
    // update clamps again to the live range, so a range narrowed later still holds, but a widened
    // one gains nothing.
    return juce::jlimit (minimum, maximum, uNow * vNow);
}
