#include "controllable/lib/ParameterNameIndex.h"

namespace tvnControllableLib
{
ParameterNameIndex::ParameterNameIndex (tvnControllableAPI::Controllable& controllable)
{
    auto& parameters = controllable.getParameters();
    byName.reserve (static_cast<std::size_t> (parameters.size()));
    // emplace keeps the entry already there: a later parameter of a used name is never found,
    // as with findParameter.
    for (auto* parameter : parameters)
        byName.emplace (parameter->getName(), parameter);
}

tvnControllableAPI::Parameter* ParameterNameIndex::find (const juce::String& name) const
{
    const auto found = byName.find (name);
    return found != byName.end() ? found->second : nullptr;
}
} // namespace tvnControllableLib
