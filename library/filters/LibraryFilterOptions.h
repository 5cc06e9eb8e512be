#pragma once

#include "controllable/handle/ParamDefHandles.h"
#include "controllable/lib/BasicControllable.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

/** The filter settings the browser edits: eleven string parameters named after the options
    ("Show All", "Instrument", "Key", "BPM", "Genre", "Soundbank", "Folder Type", "Favorites",
    "Tags", "Sample Type", "Search"), and the names of the options switched on, in the order
    they were switched on. The library listens as a ChangeListener and rebuilds its content on
    every change message.

    Every edit of the switched-on names is followed by an asynchronous change message, which
    reaches the listeners once on the message thread however many edits came before it. The
    "Search" parameter drives its own entry: a text that is blank after trimming removes it,
    any other text switches it on.

    Lifecycle: created and deleted by the library (which stops listening first); the object
    listens to its "Search" parameter and stops in its destructor.
    Threads: the names are guarded by a lock, so the browser may edit them from the message
    thread or from its filter-applying task; the change message always arrives on the message
    thread. "Search" is listened to directly, on the thread that changes it.
*/
class LibraryFilterOptions : public tvnControllableLib::BasicControllable,
                             public juce::ChangeBroadcaster,
                             public tvnControllableAPI::ParameterChangeListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LibraryFilterOptions>;

    LibraryFilterOptions();
    ~LibraryFilterOptions() override;

    /** The eleven option names in the order the browser offers them. */
    const juce::StringArray& getFilterNames() const noexcept { return filterNames; }

    /** A copy of the switched-on names, in the order they were switched on. */
    juce::StringArray getActiveFilters() const;
    bool isActive (const juce::String& optionName) const;

    /** Appends the name when absent; sends a change message. */
    void addActiveFilter (const juce::String& optionName);
    /** Removes every occurrence of the name; sends a change message. */
    void removeActiveFilter (const juce::String& optionName);
    /** Removes the name when present, else appends it; sends a change message. */
    void toggleActiveFilter (const juce::String& optionName);

    /** Switches every filter off and empties the search text; one change message. */
    void clearChoiceItems();

    /** The option's parameter handle, or null for an unknown name. */
    tvnControllableHandle::StringParamDefHandle* getOption (const juce::String& optionName) const;

    /** The position of the option's current text among its choices, or -1. */
    int getChosenIndex (const juce::String& optionName) const;

    /** The search text, trimmed of white space at both ends. */
    juce::String getSearchText() const;

    void parameterChanged (const tvnControllableAPI::Parameter::Ptr& parameter) override;

private:
    juce::StringArray filterNames;
    std::vector<std::unique_ptr<tvnControllableHandle::StringParamDefHandle>> options;
    tvnControllableHandle::StringParamDefHandle* search = nullptr;

    juce::CriticalSection lock;
    juce::StringArray activeFilters;
};
