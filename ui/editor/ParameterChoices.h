#pragma once

#include "controllable/api/Parameter.h"

/** The entries a parameter offers to choose from: its choices, or its value list when it has
    no choices (the engine keeps a snap mode's entries, "1/1" … "1/64", in its value list).
    The empty choices when it has neither; null only when the parameter has no choices list
    and no value list. */
tvnControllableAPI::ParameterValueList* offeredEntries (const tvnControllableAPI::Parameter& parameter);
