#pragma once

#include "controllable/lib/AbstractChangeListenerStrategy.h"

namespace tvnControllableLib
{
/** The default strategy: every change is reported at once (notifyListeners). */
class InformOnChangeStrategy : public AbstractChangeListenerStrategy
{
public:
    using AbstractChangeListenerStrategy::AbstractChangeListenerStrategy;

    void onChange() override;
};
} // namespace tvnControllableLib
