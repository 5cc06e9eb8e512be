#pragma once

#include "controllable/api/Parameter.h"
#include "controllable/lib/AbstractParameterValue.h"

#include <atomic>
#include <type_traits>

namespace tvnControllableLib
{
/** A value object holding one datum of type T (double, int, bool or juce::String).

    Numeric and bool data are stored in a std::atomic so that the audio thread, automation and
    the message thread may write and read the same value; the typed handles may point straight
    at that storage (getRawStorage). Text data are plain and belong to the editing thread.

    getValue applies the owning parameter's modifier (stored to outer); storeRaw replaces the
    datum and, when it differs from the old one, recomputes the choice index and reports the
    change. For doubles, NaN always counts as different.

    Lifecycle and threads: see ParameterValue.
*/
template <typename T>
class GenericParameterValue : public AbstractParameterValue
{
public:
    using Storage = std::conditional_t<std::is_arithmetic_v<T>, std::atomic<T>, T>;

    GenericParameterValue (Parameter* ownerToUse, int roleToUse, const T& initial)
        : AbstractParameterValue (ownerToUse, roleToUse), datum (initial)
    {
    }

    /** The datum seen through the owning parameter's modifier, if any. */
    virtual T getValue() const
    {
        T raw = getRaw();
        if (auto* modifier = getModifier())
        {
            T out = raw;
            if (applyRead (*modifier, raw, out) == 0)
                return out;
        }
        return raw;
    }

    virtual int setValue (const T& value) = 0;

    /** Clamps value to the parameter's bounds and maps it to the stored domain. */
    virtual int constrain (const T& in, T& out) = 0;

    virtual int setUnconstrained (const T& value)
    {
        storeRaw (value);
        return 0;
    }

    virtual T getRaw() const
    {
        if constexpr (std::is_arithmetic_v<T>)
            return datum.load (std::memory_order_relaxed);
        else
            return datum;
    }

    virtual void storeRaw (const T& value)
    {
        T old;
        if constexpr (std::is_arithmetic_v<T>)
        {
            old = datum.exchange (value, std::memory_order_relaxed);
        }
        else
        {
            old = datum;
            datum = value;
        }
        unset.store (false, std::memory_order_relaxed);

        if (differs (old, value))
        {
            updateChoiceIndex();
            reportChange();
        }
    }

    /** The storage that getRaw reads, for readers that keep a direct pointer to it. */
    Storage* getRawStorage() noexcept { return &datum; }

    static bool differs (const T& a, const T& b)
    {
        if constexpr (std::is_same_v<T, double>)
            return ! (a == b); // also true when either side is NaN
        else
            return a != b;
    }

protected:
    /** The modifier's read (stored to outer) mapping for T, applied for this value. */
    int applyRead (const tvnControllableAPI::ValueModifier& m, const T& in, T& out) const
    {
        auto* self = const_cast<GenericParameterValue*> (this);
        if constexpr (std::is_same_v<T, double>)
            return m.readDouble (self, in, out);
        else if constexpr (std::is_same_v<T, int>)
            return m.readInt (self, in, out);
        else if constexpr (std::is_same_v<T, bool>)
            return m.readBool (self, in, out);
        else
            return m.readString (self, in, out);
    }

    /** The modifier's write (outer to stored) mapping for T, applied for this value. */
    int applyWrite (const tvnControllableAPI::ValueModifier& m, const T& in, T& out)
    {
        if constexpr (std::is_same_v<T, double>)
            return m.writeDouble (this, in, out);
        else if constexpr (std::is_same_v<T, int>)
            return m.writeInt (this, in, out);
        else if constexpr (std::is_same_v<T, bool>)
            return m.writeBool (this, in, out);
        else
            return m.writeString (this, in, out);
    }

    Storage datum;
};
} // namespace tvnControllableLib
