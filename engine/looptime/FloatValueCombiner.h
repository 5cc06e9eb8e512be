#pragma once

#include "controllable/api/Parameter.h"
#include "controllable/lib/ShortcutValues.h"

/** Writes a combination of two or three input values (a per-slice value U, a base V and an
    optional fine value W) into a result value T, clamped to T's range as it is at the time
    of the change. It recomputes whenever one of the inputs reports a change, on the thread
    that made the change, and writes (and so notifies) only when the result differs.

    Lifecycle: reference counted; owned by the slice sequencer of its target; listens directly
    to the parameters of U, V and W until destroyed.
    Threads: runs on whichever thread changed an input (the audio thread for slice events);
    it takes no lock: every read and the write go through shortcut values.
*/
class FloatValueCombiner : public juce::ReferenceCountedObject,
                           public tvnControllableAPI::ParameterChangeListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FloatValueCombiner>;
    using Parameter = tvnControllableAPI::Parameter;
    using ParameterValue = tvnControllableAPI::ParameterValue;

    FloatValueCombiner (ParameterValue* u, ParameterValue* v, ParameterValue* t,
                        ParameterValue* w = nullptr);
    ~FloatValueCombiner () override;

    void parameterChanged (const Parameter::Ptr& parameter) override;

    /** The combination before clamping; w is 0 when there is no W. */
    virtual double combine (double u, double v, double w) const = 0;

    /** Recomputes and writes the result now. */
    void update ();

    /** The input values (w 0 without W). */
    struct Inputs
    {
        double u = 0.0, v = 0.0, w = 0.0;
        bool operator== (const Inputs&) const noexcept = default;
    };
    /** The inputs as they are now. Any thread. */
    Inputs readInputs () const noexcept;

protected:
    bool hasW () const noexcept { return w != nullptr; }

private:
    ParameterValue::Ptr u, v, w, t;
    // A value keeps only a raw pointer to its parameter: the parameters are held too, so that
    // the combiner can unregister whatever order things are released in.
    Parameter::Ptr uParameter, vParameter, wParameter, resultParameter;
    tvnControllableLib::FloatShortcutValue uValue, vValue, wValue, tValue, tMinimum, tMaximum;

    JUCE_DECLARE_NON_COPYABLE (FloatValueCombiner)
};

/** u + v, plus w when given. */
class AddingValueCombiner : public FloatValueCombiner
{
public:
    using FloatValueCombiner::FloatValueCombiner;
    double combine (double u, double v, double w) const override;
};

/** u × v, times w when given. */
class MultiplyingValueCombiner : public FloatValueCombiner
{
public:
    using FloatValueCombiner::FloatValueCombiner;
    double combine (double u, double v, double w) const override;
};

/** u × v clamped to the target's range as it was when the combiner was built (the filter
    targets' ranges are fixed); there is no W. */
class FilterValueCombiner : public FloatValueCombiner
{
public:
    FilterValueCombiner (ParameterValue* u, ParameterValue* v, ParameterValue* t);
    double combine (double u, double v, double w) const override;

private:
    const double minimum, maximum;
};
