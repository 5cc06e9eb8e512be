/*
 * Defines the virtual destructor out of line for the abstract strategy.
 */
#include "controllable/lib/ForwardingStrategy.h"

namespace tvnControllableLib
{
ForwardingStrategy::~ForwardingStrategy() = default;
} // namespace tvnControllableLib
