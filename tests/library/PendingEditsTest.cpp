// Tags read back while their edits wait for the library file: the file's tags with the waiting
// edits laid over. The waiting edits are taken before the file is read, so an edit may reach
// the file in between; laying it over what the file then holds must give the same tags.

#include "library/database/PendingEdits.h"

#include <gtest/gtest.h>

TEST (PendingEdits, LayingOverEditsTheFileAlreadyHoldsGivesTheSameTags)
{
    struct Edit
    {
        bool replaces;
        juce::StringArray tags;
    };
    const struct
    {
        const char* name;
        std::vector<Edit> edits;
        juce::StringArray expected; // sorted as the file's index gives them
    } cases[] = {
        {"replace after replace",
         {{true, {"take21"}}, {true, {"take25"}}, {true, {"take41"}}},
         {"take41"}},
        {"add after replace",
         {{true, {"kick"}}, {false, {"loud", "dry"}}},
         {"dry", "kick", "loud"}},
        {"replace after add", {{false, {"loud"}}, {true, {"kick", "dry"}}}, {"dry", "kick"}},
        {"adds",
         {{false, {"loud"}}, {false, {"old", "wet"}}, {false, {"loud"}}},
         {"dry", "loud", "old", "wet"}},
    };
    const juce::StringArray fileBefore{"old", "dry"};
    constexpr juce::int64 sample = 7, other = 8;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PendingEdits pending;
        std::vector<juce::uint64> numbers;
        for (const auto& edit : c.edits)
            numbers.push_back (pending.noteTags ({sample}, edit.tags, edit.replaces));
        pending.noteTags ({other}, {"elsewhere"}, true);

        const auto waiting = pending.waitingTags (sample);
        ASSERT_EQ (waiting.size(), c.edits.size());
        EXPECT_EQ (PendingEdits::applyTags (waiting, fileBefore), c.expected);

        // The first k edits reached the file (and were forgotten) after the waiting ones were
        // taken: the file holds them, the taken ones still list them.
        for (size_t k = 1; k <= c.edits.size(); ++k)
        {
            SCOPED_TRACE ("edits in the file: " + juce::String ((int) k));
            pending.forget (numbers[k - 1]);
            const std::vector<PendingEdits::TagEdit> inFile (waiting.begin(),
                                                              waiting.begin() + (long) k);
            const auto file = PendingEdits::applyTags (inFile, fileBefore);
            EXPECT_EQ (PendingEdits::applyTags (waiting, file), c.expected);
            EXPECT_EQ (PendingEdits::applyTags (pending.waitingTags (sample), file), c.expected);
        }
        EXPECT_TRUE (pending.waitingTags (sample).empty());
        EXPECT_EQ (pending.waitingTags (other).size(), 1u);
    }
}
