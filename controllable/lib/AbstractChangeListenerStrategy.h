#pragma once

#include "controllable/api/ChangeListenerStrategy.h"
#include "controllable/api/Parameter.h"

namespace tvnControllableLib
{
/** Base of strategies owned by their parameter: they keep a raw back pointer to it.
    Lifecycle: reference counted; held by the parameter. */
class AbstractChangeListenerStrategy : public tvnControllableAPI::ChangeListenerStrategy
{
public:
    explicit AbstractChangeListenerStrategy (tvnControllableAPI::Parameter* parameterToUse)
        : parameter (parameterToUse)
    {
    }

protected:
    tvnControllableAPI::Parameter* const parameter;
};
} // namespace tvnControllableLib
