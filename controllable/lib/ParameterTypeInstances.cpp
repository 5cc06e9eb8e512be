// The eight process-wide parameter types. They are defined in this one file so that they are
// built in this order at static initialisation.

#include "controllable/lib/ParameterTypeInstances.h"

#include "controllable/lib/ParameterTypeBool.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "controllable/lib/ParameterTypeString.h"

namespace tvnControllableLib
{
// Each static pointer holds a counted reference, so the type stays alive while the pointer keeps
// it, even when other code holds only raw pointers.
ParameterTypeFloat::Ptr ParameterTypeFloat::instance (new ParameterTypeFloat (false));
ParameterTypeString::Ptr ParameterTypeString::instance (new ParameterTypeString (false));
ParameterTypeInt::Ptr ParameterTypeInt::instance (new ParameterTypeInt (false));
ParameterTypeBool::Ptr ParameterTypeBool::instance (new ParameterTypeBool (false));
// From here on the argument is true, which sets volatileFlag; the types are otherwise constructed
// like the four above.
ParameterTypeFloat::Ptr ParameterTypeFloat::volatileInstance (new ParameterTypeFloat (true));
ParameterTypeString::Ptr ParameterTypeString::volatileInstance (new ParameterTypeString (true));
ParameterTypeInt::Ptr ParameterTypeInt::volatileInstance (new ParameterTypeInt (true));
ParameterTypeBool::Ptr ParameterTypeBool::volatileInstance (new ParameterTypeBool (true));

// Call this only once the definitions above have been initialised: a static initialiser in another
// source file may run earlier and would get null pointers.
std::array<ParameterTypeImpl*, 8> processWideParameterTypes()
{
    // The volatile twin of entry i is entry i + 4: string is at index 1 and volatile string at
    // index 5.
    return { ParameterTypeFloat::instance.get(),         ParameterTypeString::instance.get(),
             ParameterTypeInt::instance.get(),           ParameterTypeBool::instance.get(),
             ParameterTypeFloat::volatileInstance.get(), ParameterTypeString::volatileInstance.get(),
             ParameterTypeInt::volatileInstance.get(),   ParameterTypeBool::volatileInstance.get() };
}
} // namespace tvnControllableLib
