/*
 * Builds the list of browsing scenarios and replays them against a BrowserSession. Small helpers
 * assemble the steps, makeCases joins them into cases, and runCase turns each step into an action
 * that session.act runs and times. A case starts from the unfiltered root column but leaves its
 * own filters and selection behind, so resetSession has to come between two cases on one session.
 * isFirstStepOfCase finds steps by name, so the names have to stay unique.
 */
#include "bench/browser/BrowserCases.h"

namespace sonivo::bench
{
namespace
{
Step filters (const juce::String& name, const juce::StringArray& names, const juce::StringPairArray& values = {})
{
    Step step;
    step.kind = Step::Kind::filters;
    step.name = name;
    step.filterNames = names;
    step.values = values;
    return step;
}

// The kind stays at its default, Kind::click. Without a rowName, pickRow chooses the largest level
// when the step runs.
Step click (const juce::String& name, int column, const juce::String& rowName = {})
{
    Step step;
    step.name = name;
    step.column = column;
    step.rowName = rowName;
    return step;
}

Step search (const juce::String& name, const juce::String& text)
{
    Step step;
    step.kind = Step::Kind::search;
    step.name = name;
    step.text = text;
    return step;
}

/** A filter chain applied, then the largest row of each level clicked down to the samples. */
Case chain (const juce::String& name, const juce::StringArray& names, const juce::StringArray& levels,
            const juce::StringPairArray& values = {})
{
    Case c{name, {filters (name + ": " + levels[0], names, values)}};
    // The filters already opened level 0, so level n opens by a click in column n - 1. With keys,
    // folders and samples, the filters show the keys, a click in column 0 the folders and one in
    // column 1 the samples.
    for (int level = 1; level < levels.size (); ++level)
        c.steps.push_back (click (name + ": " + levels[level], level - 1));
    return c;
}

juce::StringPairArray value (const juce::String& option, const juce::String& chosen)
{
    juce::StringPairArray values;
    values.set (option, chosen);
    return values;
}
} // namespace

std::vector<Case> makeCases ()
{
    std::vector<Case> cases{
        {"Tree",
         {click ("Tree: soundbank", 0, "Bench Bank 0000"), click ("Tree: Loops", 1, "Loops"),
          click ("Tree: style folder", 2), click ("Tree: part (samples)", 3)}},
        {"Tree, large folder",
         {click ({}, 0, "Bench Bank 0007"), click ({}, 1, "One Shots"),
          click ("Tree: a folder of 2,000 one-shots", 2, "Multisampled Hits")}},
        // The library follows every facet by the folders that hold the samples, except after
        // the instruments; condition filters alone show the folder tree.
        chain ("BPM", {"BPM"}, {"groups", "folders", "samples"}),
        chain ("Key", {"Key"}, {"keys", "folders", "samples"}),
        chain ("Soundbanks", {"Soundbank"}, {"titles", "folders", "samples"}),
        chain ("Genre", {"Genre"}, {"genres", "folders", "samples"}),
        chain ("Tags", {"Tags"}, {"tags", "folders", "samples"}),
        chain ("Instrument", {"Instrument"}, {"families", "names", "samples"}),
        chain ("Instrument+BPM", {"Instrument", "BPM"}, {"families", "names", "groups", "samples"}),
        chain ("Favorites (folder tree)", {"Favorites"}, {"top folders", "level 1", "level 2", "level 3", "samples"},
               value ("Favorites", "3 stars")),
        chain ("Loops+Key", {"Sample Type", "Key"}, {"keys", "folders", "samples"}, value ("Sample Type", "Loops")),
        chain ("Key+Tags", {"Key", "Tags"}, {"keys", "tags", "folders", "samples"}),
        {"Search+Parent folders",
         {search ("Search+Parent folders: folders", "groove"), click ("Search+Parent folders: samples", 0)}},
    };

    // Committing a search (Return, focus loss or the clear button): the search's folders.
    const std::pair<const char*, const char*> texts[] = {
        {"1 common", "a"},        {"1 rare", "'"},     {"2 common", "ro"},      {"2 rare", "k'"},
        {"3 common", "gro"},      {"3 rare", "k's"},   {"8 common", "_Groove0"}, {"8 rare", "'s choic"},
    };
    // Each text gives three cases, so the eight texts add 24 to the 13 above, 37 in all.
    for (const auto& [textName, text] : texts)
    {
        const auto name = juce::String ("Search ") + textName + " \"" + text + "\"";
        cases.push_back ({name + " alone", {search (name + " alone", text)}});
        // The filter goes on in an unnamed step of its own, so the timed step covers the search
        // alone.
        cases.push_back ({name + " +Genre", {filters ({}, {"Genre"}), search (name + " +Genre", text)}});
        cases.push_back ({name + " +Favorites",
                          {filters ({}, {"Favorites"}, value ("Favorites", "1 star")), search (name + " +Favorites", text)}});
    }
    return cases;
}

void runCase (BrowserSession& session, const Case& c,
              const std::function<void (const juce::String& step, const ActionCost& cost)>& report)
{
    auto* options = session.getLibrary ().getFilterOptions ();
    for (const auto& step : c.steps)
    {
        // The closures hold step by reference, which works because act calls them before it
        // returns.
        std::function<void ()> action;
        switch (step.kind)
        {
            case Step::Kind::filters:
                action = [options, &step]
                {
                    // Values go in before the filters are switched on, so Favorites, for example,
                    // starts out with its 3 stars.
                    for (const auto& key : step.values.getAllKeys ())
                        options->getOption (key)->value.set (step.values[key]);
                    for (const auto& filterName : step.filterNames)
                        options->addActiveFilter (filterName);
                };
                break;
            case Step::Kind::search:
                action = [options, &step] { options->getOption ("Search")->value.set (step.text); };
                break;
            case Step::Kind::click:
            {
                // Looked up outside act, so finding the row is not timed. It reads the columns as
                // the previous step left them, which is why unnamed steps go through act as well.
                const int row = session.pickRow (step.column, step.rowName);
                if (row < 0)
                    return; // the level above was empty: nothing more to click
                action = [&session, &step, row] { session.click (step.column, row); };
                break;
            }
        }
        const auto cost = session.act (action);
        if (step.name.isNotEmpty ())
            report (step.name, cost);
    }
}

void resetSession (BrowserSession& session)
{
    auto& library = session.getLibrary ();
    // Each change has its own act, so it can settle before the next one starts. The filters go
    // first, since the row clicked next is looked up in the unfiltered root column.
    session.act ([&] { library.getFilterOptions ()->clearChoiceItems (); });
    // The remembered selection moves to the userbank folder, which the next rebuild reopens
    // without loading any soundbank item.
    session.act ([&] { session.click (0, session.pickRow (0, "USERBANKS")); });
    session.act ([&] { library.reloadSoundbankList (); });
}

bool isFirstStepOfCase (const std::vector<Case>& cases, const juce::String& step)
{
    for (const auto& c : cases)
        for (const auto& s : c.steps)
            if (s.name.isNotEmpty ())
            {
                if (s.name == step)
                    return true;
                // Only the first named step of a case counts. In "Tree, large folder" the two
                // unnamed clicks are passed over and the step with the 2,000 one-shots matches,
                // while "Tree: Loops" matches in no case.
                break;
            }
    return false;
}
} // namespace sonivo::bench
