#pragma once

#include "controllable/api/Parameter.h"

namespace tvnControllableLib
{
/** Holds back the change reports of a set of parameters for the length of a scope: each
    parameter added reports at most once, when the postponer is released (destroyed), after
    every parameter has its previous strategy back. Reports come in reverse order of addition.

    A nested postponer on the same parameter reports at its own release. Add each parameter at
    most once per postponer.

    Lifecycle: a scope object; not copyable.
    Threads: used on the thread that edits; values may still be written from other threads
    meanwhile (their changes are held back too).
*/
class ScopedChangePostponer
{
public:
    ScopedChangePostponer() = default;
    ~ScopedChangePostponer();

    void add (tvnControllableAPI::Parameter* parameter);

    /** Restores the strategies and delivers the held-back reports; done by the destructor. */
    void release();

private:
    juce::ReferenceCountedArray<tvnControllableAPI::Parameter> parameters;
    juce::ReferenceCountedArray<tvnControllableAPI::ChangeListenerStrategy> previousStrategies;

    JUCE_DECLARE_NON_COPYABLE (ScopedChangePostponer)
};
} // namespace tvnControllableLib
