/*
 * Keeps one string parameter per filter option and the list of options that are switched on. Edits
 * change the list under the lock, release it and then post a change message, so listeners can read
 * the list back through the locked getters. The search parameter takes the same path through
 * parameterChanged(), which derives its entry in the list from the text.
 */
#include "library/filters/LibraryFilterOptions.h"

#include "controllable/api/ParameterValueList.h"

LibraryFilterOptions::LibraryFilterOptions()
    : filterNames ({ "Show All", "Instrument", "Key", "BPM", "Genre", "Soundbank", "Folder Type", "Favorites", "Tags",
                     "Sample Type", "Search" })
{
    const std::pair<const char*, juce::StringArray> choices[] = {
        { "Folder Type", { "Constr.Kits", "Prod.Packs" } },
        { "Favorites", { "1 star", "2 stars", "3 stars", "4 stars", "5 stars" } },
        { "Sample Type", { "Mixes", "Loops", "Single" } },
    };

    // Handles are stored in the order of filterNames, because getOption() uses a name's index
    // there as the index into options.
    for (const auto& optionName : filterNames)
    {
        auto handle = std::make_unique<tvnControllableHandle::StringParamDefHandle> (optionName);
        for (const auto& [withChoices, entries] : choices)
            if (optionName == withChoices)
                for (const auto& entry : entries)
                    handle->choices.add (entry);

        addParameter (handle->def, false);
        options.push_back (std::move (handle));
    }

    // Relies on "Search" being the last name in filterNames.
    search = options.back().get();
    search->getParameter()->addListener (this, true);
}

LibraryFilterOptions::~LibraryFilterOptions()
{
    // Must happen here, while the handles still exist: options is destroyed after this body.
    search->getParameter()->removeListener (this, true);
}

juce::StringArray LibraryFilterOptions::getActiveFilters() const
{
    const juce::ScopedLock sl (lock);
    return activeFilters;
}

bool LibraryFilterOptions::isActive (const juce::String& optionName) const
{
    const juce::ScopedLock sl (lock);
    return activeFilters.contains (optionName);
}

void LibraryFilterOptions::addActiveFilter (const juce::String& optionName)
{
    {
        const juce::ScopedLock sl (lock);
        activeFilters.addIfNotAlreadyThere (optionName);
    }
    sendChangeMessage();
}

void LibraryFilterOptions::removeActiveFilter (const juce::String& optionName)
{
    {
        const juce::ScopedLock sl (lock);
        activeFilters.removeString (optionName);
    }
    sendChangeMessage();
}

// The test and the edit share one lock, so two toggles at once cancel out instead of both adding
// the name.
void LibraryFilterOptions::toggleActiveFilter (const juce::String& optionName)
{
    {
        const juce::ScopedLock sl (lock);
        if (activeFilters.contains (optionName))
            activeFilters.removeString (optionName);
        else
            activeFilters.add (optionName);
    }
    sendChangeMessage();
}

void LibraryFilterOptions::clearChoiceItems()
{
    {
        const juce::ScopedLock sl (lock);
        activeFilters.clear();
    }
    // Set outside the lock, since the change calls back into parameterChanged().
    search->value.set ({});
    sendChangeMessage();
}

tvnControllableHandle::StringParamDefHandle* LibraryFilterOptions::getOption (const juce::String& optionName) const
{
    const auto index = filterNames.indexOf (optionName);
    return index >= 0 ? options[(size_t) index].get() : nullptr;
}

// Gives -1 for an unknown name, an option without choices or a text that is none of them; "3
// stars" in "Favorites" gives 2.
int LibraryFilterOptions::getChosenIndex (const juce::String& optionName) const
{
    auto* option = getOption (optionName);
    if (option == nullptr)
        return -1;

    const auto text = option->get();
    auto* choiceList = option->getParameter()->getChoices();
    for (int i = 0; choiceList != nullptr && i < choiceList->size(); ++i)
        if (option->choices.getEntry (i).get() == text)
            return i;
    return -1;
}

juce::String LibraryFilterOptions::getSearchText() const
{
    return search->get().trim();
}

void LibraryFilterOptions::parameterChanged (const tvnControllableAPI::Parameter::Ptr& parameter)
{
    if (parameter == nullptr || parameter->getName() != "Search")
        return;

    const auto text = parameter->getValue()->toString().trim();
    {
        const juce::ScopedLock sl (lock);
        if (text.isEmpty())
            activeFilters.removeString ("Search");
        else
            activeFilters.addIfNotAlreadyThere ("Search");
    }
    // Sent even when the list stays the same, because going from "kick" to "snare" changes the
    // matching samples but not the active names.
    sendChangeMessage();
}
