#pragma once

#include "controllable/api/ParameterValue.h"

#include <atomic>

namespace tvnControllableLib
{
/** The fields and operations common to every value object: owning parameter, role, unset
    flag and cached choice index, with the untyped operations that work through them.

    Lifecycle: reference counted; created by the parameter's type and owned by the parameter.
    Threads: the unset flag and the choice index are atomic, so values may be written on any
    thread (see ParameterValue).
*/
class AbstractParameterValue : public virtual tvnControllableAPI::ParameterValue
{
public:
    using Parameter = tvnControllableAPI::Parameter;

    AbstractParameterValue (Parameter* owner, int role);

    bool isUnset() const override;
    int getChoiceIndex() const override;
    int clear() override;
    int assign (ParameterValue& other) override;
    int replaceWith (ParameterValue* newValue) override;
    Parameter* getParameter() const override;
    int getRole() const override;
    tvnControllableAPI::ValueConverter* getConverter() const override;
    tvnControllableAPI::ValueModifier* getModifier() const override;

protected:
    /** Tells the owning parameter's change strategy that this value changed. */
    void reportChange();
    bool isBound() const noexcept;
    bool ownerHasChoices() const;

    Parameter* const owner;
    const int role;
    std::atomic<bool> unset { true };
    std::atomic<int> choiceIndex { 0 };
};
} // namespace tvnControllableLib
