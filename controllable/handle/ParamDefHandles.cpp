/*
 * Creates the parameter behind each typed definition handle and hands it to the
 * TypedParamDefHandle base, which wraps its value objects. The constructors differ only in the
 * shared type they fall back on.
 */
#include "controllable/handle/ParamDefHandles.h"

#include "controllable/lib/ParameterTypeBool.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "controllable/lib/ParameterTypeString.h"

namespace tvnControllableHandle
{
using namespace tvnControllableLib;

namespace
{
    tvnControllableAPI::ParameterDef* create (tvnControllableAPI::ParameterType* type,
                                              tvnControllableAPI::ParameterType* fallback, const juce::String& name)
    {
        // A given type wins, so fallback is used only when type is null and must be non-null then.
        // The new parameter is first held by AbstractParamDefHandle, the first base to be built.
        return (type != nullptr ? type : fallback)->createParameter (name);
    }
}

FloatParamDefHandle::FloatParamDefHandle (const juce::String& name, tvnControllableAPI::ParameterType* type)
    : TypedParamDefHandle (create (type, ParameterTypeFloat::instance.get(), name))
{
}

IntParamDefHandle::IntParamDefHandle (const juce::String& name, tvnControllableAPI::ParameterType* type)
    : TypedParamDefHandle (create (type, ParameterTypeInt::instance.get(), name))
{
}

BoolParamDefHandle::BoolParamDefHandle (const juce::String& name, tvnControllableAPI::ParameterType* type)
    : TypedParamDefHandle (create (type, ParameterTypeBool::instance.get(), name))
{
}

// direct stays null for text, because hasDirect is false here.
StringParamDefHandle::StringParamDefHandle (const juce::String& name, tvnControllableAPI::ParameterType* type)
    : TypedParamDefHandle (create (type, ParameterTypeString::instance.get(), name))
{
}
} // namespace tvnControllableHandle
