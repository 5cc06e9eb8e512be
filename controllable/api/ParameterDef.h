#pragma once

#include "controllable/api/Parameter.h"

namespace tvnControllableAPI
{
/** The definition side of a parameter, used by the code that owns it to describe it. Setting
    texts, the converter, the modifier or the transient flag reports nothing. */
class ParameterDef : public Parameter
{
public:
    ~ParameterDef() override;

    virtual void setLabel (const juce::String& label) = 0;
    virtual void setDescription (const juce::String& description) = 0;
    virtual void setConverter (ValueConverter* converter) = 0;
    virtual void setModifier (ValueModifier* modifier) = 0;
    virtual void setTransient (bool transient) = 0;
};
} // namespace tvnControllableAPI
