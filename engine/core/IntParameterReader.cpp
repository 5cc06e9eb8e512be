#include "engine/core/IntParameterReader.h"

IntParameterReader::IntParameterReader (tvnControllableAPI::Parameter* p) : parameter (p)
{
    jassert (parameter != nullptr);
    value.attach (parameter->getValue ());
}

// The shortcut value (declared after the parameter) releases its chain first.
IntParameterReader::~IntParameterReader () = default;
