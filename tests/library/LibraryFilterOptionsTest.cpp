/*
 * Checks the library's filter parameters, the list of filter names that are switched on, and the
 * change messages sent when either is edited. The fixture listens to the options and counts
 * messages as they arrive. Messages are delivered later, when the test pumps them, and edits made
 * before delivery share one message. A test therefore edits, checks the state at once, and then
 * calls settleMessages to count; messages from its setup must be settled first, or they merge with
 * those of the edit under test.
 */
#include "library/filters/LibraryFilterOptions.h"
#include "tests/support/MessagePump.h"

#include "controllable/api/ParameterValueList.h"

#include <gtest/gtest.h>

namespace
{
/** The options with a listener that counts the change messages that arrive. */
class FilterOptions : public ::testing::Test, private juce::ChangeListener
{
protected:
    FilterOptions() { options->addChangeListener (this); }
    // The options are reference counted and could outlive the fixture, so the listener is taken
    // off before it is destroyed.
    ~FilterOptions() override { options->removeChangeListener (this); }

    /** Pumps until a message came, then a while longer, and returns how many came. */
    int settleMessages()
    {
        // Returns 0 if nothing arrives within 2 seconds. The extra 50 ms let a surplus second
        // message show up, so a test expecting 1 also fails on too many. Resetting the counter
        // lets the next call start from zero.
        sonivo::test::pumpMessagesUntil ([this] { return messages > 0; }, 2000);
        sonivo::test::pumpMessagesFor (50);
        return std::exchange (messages, 0);
    }

    // Sets the parameter's value directly, so the options have to notice the change by themselves
    // to switch the "Search" entry.
    void setSearch (const juce::String& text) { options->getOption ("Search")->value.set (text); }

    LibraryFilterOptions::Ptr options { new LibraryFilterOptions() };
    // A plain int is enough: change messages are delivered on the thread that pumps them, which is
    // the one reading the counter.
    int messages = 0;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++messages; }
};
} // namespace

TEST_F (FilterOptions, ElevenStringParametersInOrderWithTheirChoices)
{
    const juce::StringArray names { "Show All", "Instrument", "Key", "BPM", "Genre", "Soundbank", "Folder Type",
                                    "Favorites", "Tags", "Sample Type", "Search" };
    EXPECT_EQ (options->getFilterNames(), names);

    const auto& parameters = options->getParameters();
    ASSERT_EQ (parameters.size(), names.size());

    // Names missing here must offer no choices; the loop below treats a null list and an empty one
    // alike.
    const std::map<juce::String, juce::StringArray> choices {
        { "Folder Type", { "Constr.Kits", "Prod.Packs" } },
        { "Favorites", { "1 star", "2 stars", "3 stars", "4 stars", "5 stars" } },
        { "Sample Type", { "Mixes", "Loops", "Single" } },
    };
    for (int i = 0; i < names.size(); ++i)
    {
        SCOPED_TRACE (names[i]);
        EXPECT_EQ (parameters[i]->getName(), names[i]);
        EXPECT_EQ (options->findParameter (names[i]), parameters[i].get());

        juce::StringArray texts;
        auto* list = parameters[i]->getChoices();
        for (int c = 0; list != nullptr && c < list->size(); ++c)
            texts.add (list->getItem (c)->toString());
        const auto expected = choices.find (names[i]);
        EXPECT_EQ (texts, expected != choices.end() ? expected->second : juce::StringArray());
    }

    EXPECT_EQ (options->getChosenIndex ("Favorites"), -1) << "nothing chosen yet";
    options->getOption ("Favorites")->value.set ("3 stars");
    // The index counts from 0, so "3 stars", the third choice, gives 2.
    EXPECT_EQ (options->getChosenIndex ("Favorites"), 2);
    options->getOption ("Sample Type")->value.set ("Single");
    EXPECT_EQ (options->getChosenIndex ("Sample Type"), 2);
    EXPECT_EQ (options->getOption ("Nope"), nullptr);
}

TEST_F (FilterOptions, SearchTextSwitchesItsOwnEntryAndBlankIsNotAFilter)
{
    struct Step
    {
        juce::String text;
        juce::StringArray active;
    };
    // A filter that is on beforehand shows that search text changes its own entry and leaves
    // others alone.
    options->addActiveFilter ("Key");
    const Step steps[] = {
        { "   \t", { "Key" } },
        { "kick", { "Key", "Search" } },
        { "  kick drum ", { "Key", "Search" } },
        { "", { "Key" } },
        { "snare", { "Key", "Search" } },
        { " ", { "Key" } },
    };
    settleMessages();

    for (const auto& step : steps)
    {
        SCOPED_TRACE ("\"" + step.text + "\"");
        setSearch (step.text);
        EXPECT_EQ (options->getActiveFilters(), step.active);
        EXPECT_EQ (options->getSearchText(), step.text.trim());
        // One message is due for each step, even where the active names stay the same, as from
        // "kick" to "  kick drum ": the text itself has changed.
        EXPECT_EQ (settleMessages(), 1);
    }
}

TEST_F (FilterOptions, EditsOfTheActiveNamesEachSendAChangeMessage)
{
    options->toggleActiveFilter ("Tags");
    options->toggleActiveFilter ("BPM");
    EXPECT_EQ (options->getActiveFilters(), juce::StringArray ({ "Tags", "BPM" })) << "in the order switched on";
    EXPECT_EQ (settleMessages(), 1) << "edits before delivery coalesce";

    // A second toggle switches the name off again and leaves "BPM" in place.
    options->toggleActiveFilter ("Tags");
    EXPECT_EQ (options->getActiveFilters(), juce::StringArray ("BPM"));
    EXPECT_EQ (settleMessages(), 1);

    options->addActiveFilter ("Favorites");
    // Adding a name that is already on must not list it twice.
    options->addActiveFilter ("Favorites");
    EXPECT_EQ (options->getActiveFilters(), juce::StringArray ({ "BPM", "Favorites" }));
    options->removeActiveFilter ("BPM");
    EXPECT_FALSE (options->isActive ("BPM"));
    EXPECT_EQ (settleMessages(), 1);
}

TEST_F (FilterOptions, ClearingChoiceItemsSwitchesAllOffWithOneMessage)
{
    options->addActiveFilter ("Instrument");
    options->addActiveFilter ("BPM");
    setSearch ("loop");
    settleMessages();
    ASSERT_EQ (options->getActiveFilters(), juce::StringArray ({ "Instrument", "BPM", "Search" }));

    options->clearChoiceItems();
    EXPECT_TRUE (options->getActiveFilters().isEmpty());
    // The search text has to be emptied along with its entry. Although that edits a parameter as
    // well, a single message is expected for the whole clearing.
    EXPECT_EQ (options->getOption ("Search")->get(), "");
    EXPECT_EQ (settleMessages(), 1);
}

TEST_F (FilterOptions, TheActiveNamesMayBeEditedFromAnotherThread)
{
    std::thread worker ([this] {
        // Even steps toggle "Key" and odd ones "Genre", 100 times each, so both end switched off
        // as they began.
        for (int i = 0; i < 200; ++i)
            options->toggleActiveFilter (i % 2 == 0 ? "Key" : "Genre");
    });
    // Reads while the worker edits. The results are dropped because the names seen at a given
    // moment depend on timing.
    for (int i = 0; i < 200; ++i)
        (void) options->getActiveFilters();
    worker.join();

    EXPECT_TRUE (options->getActiveFilters().isEmpty()) << "every name toggled an even number of times";
    // This thread pumps no messages until here, so the worker's 200 edits arrive as one.
    EXPECT_EQ (settleMessages(), 1);
}
