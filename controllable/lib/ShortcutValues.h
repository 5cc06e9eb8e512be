#pragma once

#include "controllable/lib/DynamicParameterValues.h"
#include "controllable/lib/ForwardingParameterValues.h"

#include <cmath>

namespace tvnControllableLib
{
/** An audio-thread read and write path to the value object that finally stores a parameter's
    number, seen through any chain of forwarding values.

    attach records the chain once (keeping every link alive) and points target at the final
    storage; get and set then work on that storage directly, applying the links' modifiers.
    A chain that ends in a computed (dynamic) value has no storage: get returns localValue and
    set does nothing. Writes store the raw number without clamping, recompute the final value's
    choice index and, when the number changed, notify the final parameter only; a float write
    of NaN or an infinity stores nothing.

    Lifecycle: empty after construction; attach/detach rebuild the recorded chain and must not
    overlap get or set. It never re-resolves by itself: call detach with the new value when a
    recorded value object has been replaced.
    Threads: get and set may run on the audio thread; they take no lock and allocate nothing
    (the notification of a changed value follows the parameter's change routing).
*/
template <typename T, class Forwarding, class Dynamic, class Plain>
class GenericShortcutValue
{
public:
    using ParameterValue = tvnControllableAPI::ParameterValue;

    GenericShortcutValue() = default;

    virtual ~GenericShortcutValue()
    {
        clearChain();
    }

    /** Records the chain that starts at value and refreshes the cached flags. */
    virtual void attach (ParameterValue* value)
    {
        ParameterValue* link = value;
        while (auto* forwarding = dynamic_cast<Forwarding*> (link))
        {
            record (*forwarding);
            link = forwarding->getSource();
        }
        if constexpr (! std::is_void_v<Dynamic>)
        {
            // A computed value has no storage to point at.
            if (dynamic_cast<Dynamic*> (link) != nullptr)
            {
                refresh();
                return;
            }
        }
        if (auto* plain = dynamic_cast<Plain*> (link))
        {
            target = plain->getRawStorage();
            record (*plain);
        }
        refresh();
    }

    void refresh()
    {
        if (values.isEmpty())
        {
            finalParameter = nullptr;
            hasChoices = false;
            hasModifiers = false;
            return;
        }
        const ParameterValue::Ptr last = values.getLast();
        finalParameter = last->getParameter();
        hasChoices = finalParameter->getChoices()->size() > 0;
        hasModifiers = false;
        for (auto* modifier : modifiers)
        {
            if (modifier != nullptr)
            {
                hasModifiers = true;
                break;
            }
        }
    }

    /** Moves the shortcut value to the chain of value, releasing the old chain. */
    void detach (ParameterValue* value)
    {
        clearChain();
        target = nullptr;
        attach (value);
        refresh();
    }

    T get() const noexcept
    {
        // Kept this small so that it inlines where the audio thread reads; the links'
        // modifiers, which few chains have, are applied out of line.
        if (target == nullptr)
            return localValue;
        const T x = target->load (std::memory_order_relaxed);
        return hasModifiers ? readThroughModifiers (x) : x;
    }

    /** Stores value (through the links' modifiers); false when nothing was stored: no
        storage, or a float that is NaN or infinite after the mappings. */
    bool set (const T& value)
    {
        if (target == nullptr)
            return false;
        T x = value;
        if (hasModifiers)
        {
            for (int i = 0; i < modifiers.size(); ++i)
            {
                if (auto* modifier = modifiers.getObjectPointerUnchecked (i))
                {
                    T out = x;
                    if (write (*modifier, values.getObjectPointerUnchecked (i), x, out) == 0)
                        x = out;
                }
            }
        }
        if constexpr (std::is_same_v<T, double>)
        {
            // The value objects refuse these too; here one test keeps the audio thread's
            // writes (host automation among them) to the same rule.
            if (! std::isfinite (x))
                return false;
        }
        const T old = target->exchange (x, std::memory_order_relaxed);
        if (hasChoices)
            values.getObjectPointerUnchecked (values.size() - 1)->updateChoiceIndex();
        if (GenericParameterValue<T>::differs (old, x))
            finalParameter->notifyListeners (false);
        return true;
    }

    bool isAttached() const noexcept { return target != nullptr; }
    int getChainLength() const noexcept { return values.size(); }
    tvnControllableAPI::Parameter* getFinalParameter() const noexcept { return finalParameter; }
    const std::atomic<T>* getTarget() const noexcept { return target; }

protected:
    /** x as the links' modifiers map it for reading. */
    T readThroughModifiers (T x) const noexcept
    {
        for (int i = 0; i < modifiers.size(); ++i)
        {
            if (auto* modifier = modifiers.getObjectPointerUnchecked (i))
            {
                T out = x;
                if (read (*modifier, values.getObjectPointerUnchecked (i), x, out) == 0)
                    x = out;
            }
        }
        return x;
    }

    static int read (const tvnControllableAPI::ValueModifier& m, ParameterValue* v, const T& in, T& out)
    {
        if constexpr (std::is_same_v<T, double>)
            return m.readDouble (v, in, out);
        else if constexpr (std::is_same_v<T, int>)
            return m.readInt (v, in, out);
        else
            return m.readBool (v, in, out);
    }

    static int write (const tvnControllableAPI::ValueModifier& m, ParameterValue* v, const T& in, T& out)
    {
        if constexpr (std::is_same_v<T, double>)
            return m.writeDouble (v, in, out);
        else if constexpr (std::is_same_v<T, int>)
            return m.writeInt (v, in, out);
        else
            return m.writeBool (v, in, out);
    }

    void record (ParameterValue& value)
    {
        values.add (&value);
        modifiers.add (value.getModifier());
        converters.add (value.getConverter());
    }

    void clearChain()
    {
        while (! converters.isEmpty())
            converters.removeLast();
        while (! modifiers.isEmpty())
            modifiers.removeLast();
        while (! values.isEmpty())
            values.removeLast();
        converters.clear();
        modifiers.clear();
        values.clear();
    }

    std::atomic<T>* target = nullptr;
    bool hasChoices = false;
    bool hasModifiers = false;
    tvnControllableAPI::Parameter* finalParameter = nullptr;
    juce::ReferenceCountedArray<ParameterValue> values;
    juce::ReferenceCountedArray<tvnControllableAPI::ValueModifier> modifiers;
    juce::ReferenceCountedArray<tvnControllableAPI::ValueConverter> converters;
    T localValue {};

    JUCE_DECLARE_NON_COPYABLE (GenericShortcutValue)
};

/** Shortcut value over float parameters (double storage, readDouble/writeDouble). */
class FloatShortcutValue : public GenericShortcutValue<double, ForwardingFloatParameterValue,
                                                       DynamicFloatParameterValue, FloatParameterValue>
{
};

/** Shortcut value over int parameters (readInt/writeInt); there is no computed int value. */
class IntShortcutValue : public GenericShortcutValue<int, ForwardingIntParameterValue, void, IntParameterValue>
{
};

/** Shortcut value over bool parameters (readBool/writeBool). */
class BoolShortcutValue : public GenericShortcutValue<bool, ForwardingBoolParameterValue,
                                                      DynamicBoolParameterValue, BoolParameterValue>
{
};
} // namespace tvnControllableLib
