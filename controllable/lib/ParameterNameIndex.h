#pragma once

#include "controllable/api/Controllable.h"

#include <unordered_map>

namespace tvnControllableLib
{
/** A name-to-parameter table over one controllable's parameters as they are when it is made,
    for code that looks up many names in a row (connecting a view tree, registering host
    parameters): one pass over the parameters instead of one pass per name. find answers as
    Controllable::findParameter does (the first parameter of that exact name, or null).

    Lifecycle: made for one run of lookups during which the controllable's parameter set does
    not change; it holds plain pointers, so it must not outlive that set.
    Threads: any thread that may read the controllable's parameters; the table is not changed
    after construction.
*/
class ParameterNameIndex
{
public:
    explicit ParameterNameIndex (tvnControllableAPI::Controllable& controllable);

    tvnControllableAPI::Parameter* find (const juce::String& name) const;

private:
    std::unordered_map<juce::String, tvnControllableAPI::Parameter*> byName;

    JUCE_DECLARE_NON_COPYABLE (ParameterNameIndex)
};
} // namespace tvnControllableLib
