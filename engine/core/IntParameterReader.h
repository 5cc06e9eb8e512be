#pragma once

#include "controllable/api/Parameter.h"
#include "controllable/lib/ShortcutValues.h"

/** Reads one int parameter value through its links and value modifiers, the way the audio
    chain sees it, rather than the stored number alone.

    Lifecycle: holds the parameter for as long as it lives and detaches its shortcut value
    when destroyed.
    Threads: read on any thread; construction and destruction on one thread. */
class IntParameterReader
{
public:
    explicit IntParameterReader (tvnControllableAPI::Parameter* parameter);
    ~IntParameterReader ();

    int read () const noexcept { return value.get (); }

private:
    tvnControllableAPI::Parameter::Ptr parameter;
    tvnControllableLib::IntShortcutValue value;

    JUCE_DECLARE_NON_COPYABLE (IntParameterReader)
};
