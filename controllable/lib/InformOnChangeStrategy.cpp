/*
 * Passes each change directly to the parameter's notifyListeners, without merging or delaying any.
 */
#include "controllable/lib/InformOnChangeStrategy.h"

namespace tvnControllableLib
{
void InformOnChangeStrategy::onChange()
{
    parameter->notifyListeners (false);
}
} // namespace tvnControllableLib
