#pragma once

#include "controllable/lib/ParameterTypeImpl.h"

#include <array>

namespace tvnControllableLib
{
/** The eight process-wide parameter types in the order of their table: float, string, int and
    bool, then the volatile instance of each. They are built at static initialisation and live
    for the whole process. */
std::array<ParameterTypeImpl*, 8> processWideParameterTypes();
} // namespace tvnControllableLib
