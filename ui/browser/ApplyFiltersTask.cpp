/*
 * Turns a parameter and a choice index into one edit of the filter options. run() only forwards
 * the stored members to the static apply(), which can therefore also run without a window or
 * thread.
 */
#include "ui/browser/ApplyFiltersTask.h"

#include "controllable/api/ParameterValueList.h"

ApplyFiltersTask::ApplyFiltersTask (tvnControllableAPI::Parameter::Ptr filterParameter,
                                    LibraryFilterOptions* filterOptions, int choiceIndex)
    : juce::ThreadWithProgressWindow ("Applying Filters...", false, false),
      parameter (std::move (filterParameter)), options (filterOptions), choice (choiceIndex)
{
}

ApplyFiltersTask::~ApplyFiltersTask () = default;

void ApplyFiltersTask::run ()
{
    apply (parameter, options, choice);
}

void ApplyFiltersTask::apply (const tvnControllableAPI::Parameter::Ptr& parameter, LibraryFilterOptions* options,
                              int choiceIndex)
{
    if (parameter == nullptr || options == nullptr)
        return;

    const auto name = parameter->getName ();
    auto* choices = parameter->getChoices ();
    const int numChoices = choices != nullptr ? choices->size () : 0;
    const int index = numChoices > 0 ? choiceIndex : 0;

    // Tested before the lookup, so it needs no option of that name.
    if (name == "Show All")
    {
        options->clearChoiceItems ();
        return;
    }

    auto* option = options->getOption (name);
    if (option == nullptr)
        return;

    if (numChoices == 0)
    {
        options->toggleActiveFilter (name);
    }
    else if (index < 0)
    {
        if (options->isActive (name))
            options->removeActiveFilter (name);
    }
    else if (index < numChoices)
    {
        // The value is set before the filter is switched on, so it does not become active with its
        // previous value. With three choices, index 2 lands here and index 3 matches no branch.
        option->value.set (option->choices.getEntry (index).get ());
        options->addActiveFilter (name);
    }
}
