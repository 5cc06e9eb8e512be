#pragma once

#include "bench/browser/BrowserSession.h"

#include <functional>
#include <vector>

namespace sonivo::bench
{
/** One user action of a case: the filters applied (as the filter bar leaves them, one change
    message), a row clicked, or a search text committed. A step without a name is not timed. */
struct Step
{
    enum class Kind
    {
        filters,
        click,
        search
    };

    Kind kind = Kind::click;
    juce::String name;
    juce::StringArray filterNames;  ///< filters: switched on in this order
    juce::StringPairArray values;   ///< filters: option values set first
    int column = 0;                 ///< click: the column
    juce::String rowName;           ///< click: the row of that name; empty: the largest level
    juce::String text;              ///< search: the committed text
};

/** A path of actions from the unfiltered root column. */
struct Case
{
    juce::String name;
    std::vector<Step> steps;
};

/** Every level a click opens in the folder tree and in every filter combination of the
    browser, and every search commit (eight texts, alone and with a genre or favourites). */
std::vector<Case> makeCases ();

/** Runs the case's steps in order, handing the cost of each named step to report. */
void runCase (BrowserSession& session, const Case& c,
              const std::function<void (const juce::String& step, const ActionCost& cost)>& report);

/** Brings a library in use back to its unfiltered root with fresh items: no filters, no
    remembered selection below the root, the soundbank list loaded again. Not timed. */
void resetSession (BrowserSession& session);

/** Whether the step is the first timed step of its case (the first action after opening). */
bool isFirstStepOfCase (const std::vector<Case>& cases, const juce::String& step);
} // namespace sonivo::bench
