#pragma once

#include "controllable/api/ParameterValue.h"

#include <atomic>
#include <cstdint>

namespace tvnControllableLib
{
/** The fields and operations common to every value object: owning parameter, role, unset
    flag and cached choice index, with the untyped operations that work through them.

    Lifecycle: reference counted; created by the parameter's type and owned by the parameter.
    Threads: the unset flag and the choice index are atomic, so values may be written on any
    thread (see ParameterValue). A change of a numeric or bool value only marks its choice
    index for a new search, which the next getChoiceIndex makes: a writer (the audio thread
    among them) never walks the choices list.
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

    /** The index of the first set choice equal to the current value, -1 when none; what a
        marked choice index is searched again with. */
    virtual int findChoiceIndex() const = 0;

    /** Marks the choice index for a new search by the next getChoiceIndex. */
    void invalidateChoiceIndex() noexcept;
    void storeChoiceIndex (int index) noexcept;

    Parameter* const owner;
    const int role;
    std::atomic<bool> unset { true };

private:
    // The index in the low 32 bits, a count of stores in the high ones: a reader that
    // searched for a marked index keeps its result only if no store came in between,
    // so a slow search never replaces the index of a newer value.
    static constexpr std::uint32_t searchMark = 0x80000000u;
    static std::uint64_t withIndex (std::uint64_t state, int index) noexcept;
    void replaceChoiceState (std::uint32_t indexBits) noexcept;
    mutable std::atomic<std::uint64_t> choiceState { 0 };
};
} // namespace tvnControllableLib
