#pragma once

#include "controllable/api/Controllable.h"
#include "controllable/toolbox/CategoryLogger.h"

#include <memory>
#include <vector>

namespace tvnControllableToolbox
{
/** Saves and restores the current values of every parameter of a set of registered
    controllables, each registered under a prefix that names it in the saved form. Holds the
    registrations, the walk over them, the value-to-text rules and the lookup of saved paths;
    subclasses supply the format.

    A restored text that a value refuses (NaN or an infinity for a number, or a text its
    converter cannot read) leaves the parameter as it was, and the refusal is logged as a
    warning under the subclass's category.

    Lifecycle: reference counted; registrations are never removed and keep the controllables
    alive.
    Threads: the lock guards saving and loading against each other; registration runs on the
    owning thread.
*/
class ControllableStateSerializer : public virtual juce::ReferenceCountedObject
{
public:
    using Controllable = tvnControllableAPI::Controllable;
    using Parameter = tvnControllableAPI::Parameter;
    using ParameterValue = tvnControllableAPI::ParameterValue;
    using Ptr = juce::ReferenceCountedObjectPtr<ControllableStateSerializer>;

    /** logCategory names the format in the log lines of refused values. */
    explicit ControllableStateSerializer (const juce::String& logCategory);
    ~ControllableStateSerializer() override;

    virtual int saveToFile (const juce::File& file) = 0;
    virtual int loadFromFile (const juce::File& file) = 0;
    virtual juce::String saveToString() = 0;
    virtual int loadFromString (const juce::String& text) = 0;
    virtual void beginWrite() = 0;
    virtual void writeControllable (Controllable* controllable, const juce::String& prefix) = 0;
    virtual void writeParameter (Parameter* parameter, const juce::String& path) = 0;

    /** Empty when unset; bools "true"/"false"; ints in decimal; floats fixed with ten
        decimals and a "." whatever the locale; texts as they are. */
    virtual juce::String valueToText (const ParameterValue& value);

    /** Bools true only for exactly "true"; ints by atoi, saturated at the int range; floats
        by the leading number, and a float text without one (empty, "abc") is refused with
        status 1. Returns the value's status: 0, or why it refused the text and kept what it
        held. */
    virtual int textToValue (ParameterValue& value, const juce::String& text);

    /** No duplicate check: the same controllable may be registered under several prefixes. */
    void addControllable (Controllable* controllable, const juce::String& prefix);

    /** Writes every non-transient parameter of every registration, in order. */
    void writeAll();

    /** The parameter a saved path names: the first registration whose prefix starts the path
        (an empty prefix matches every path) and that has the rest, after the separator. */
    Parameter* findParameterByPath (const juce::String& path);

protected:
    /** While it lives, findParameterByPath looks names up in an index of every registration's
        parameters instead of walking them: a restore looks up thousands of saved paths in
        controllables of thousands of parameters. The first parameter of a name wins, as in
        the walk. */
    class ScopedNameIndex
    {
    public:
        explicit ScopedNameIndex (ControllableStateSerializer& owner);
        ~ScopedNameIndex();

    private:
        ControllableStateSerializer& owner;
    };

    Parameter* findInRegistration (int index, const juce::String& name);

    /** textToValue on the parameter's current value; a refusal is logged under path. */
    void restoreValueText (Parameter& parameter, const juce::String& path,
                           const juce::String& text);

    /** Replaces the parameter's value list by one item per text. When a value refuses one of
        them the list gets its previous items back and the refusal is logged under path. */
    void restoreListTexts (Parameter& parameter, const juce::String& path,
                           const juce::StringArray& texts);

    /** Logs a warning under the subclass's category (a state that could not be read). */
    void logWarning (const juce::String& text) const;

    std::vector<std::unique_ptr<juce::HashMap<juce::String, Parameter*>>> nameIndex;

    juce::ReferenceCountedArray<Controllable> controllables;
    juce::StringArray prefixes;
    juce::CriticalSection lock;

private:
    void logRefusal (const juce::String& path, const juce::String& text,
                     const juce::String& kept) const;

    const CategoryLogger logger;
};
} // namespace tvnControllableToolbox
