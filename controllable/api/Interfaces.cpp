// Out-of-line destructors: they anchor each interface's virtual table in this library.

#include "controllable/api/Controllable.h"
#include "controllable/api/ParameterDef.h"
#include "controllable/api/TargetProvider.h"

namespace tvnControllableAPI
{
// Gives the interfaces destructor bodies that do no work of their own; a class implementing one
// fails to link without its line here.
ValueConverter::~ValueConverter() = default;
ValueModifier::~ValueModifier() = default;
ParameterValue::~ParameterValue() = default;
ParameterValueList::~ParameterValueList() = default;
ParameterType::~ParameterType() = default;
// Nothing is unregistered here: the base keeps no record of its parameters, so a derived listener
// must have removed itself before this runs.
ParameterChangeListener::~ParameterChangeListener() = default;
ChangeListenerStrategy::~ChangeListenerStrategy() = default;
AutomationHandle::~AutomationHandle() = default;
AutomationNormalizer::~AutomationNormalizer() = default;
Parameter::~Parameter() = default;
ParameterDef::~ParameterDef() = default;
Controllable::~Controllable() = default;
TargetProvider::~TargetProvider() = default;
} // namespace tvnControllableAPI
