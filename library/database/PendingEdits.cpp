/*
 * Two maps lead from a sample's id to the edits waiting for it, in the order they were noted, and
 * share one mutex and one sequence of numbers. An edit of several samples is stored once per
 * sample under the same number, so forget() can drop it everywhere by that number alone. Readers
 * get copies made under the lock, and applyTags() works on such a copy without locking.
 */
#include "library/database/PendingEdits.h"

#include <algorithm>

juce::uint64 PendingEdits::noteRating (const juce::Array<juce::int64>& sampleIds, int rating)
{
    const std::lock_guard guard (lock);
    const auto number = nextNumber++;
    for (auto id : sampleIds)
        ratings[id].push_back ({ number, rating });
    return number;
}

juce::uint64 PendingEdits::noteTags (const juce::Array<juce::int64>& sampleIds, const juce::StringArray& tags, bool replaces)
{
    const std::lock_guard guard (lock);
    const auto number = nextNumber++;
    for (auto id : sampleIds)
        tagEdits[id].push_back ({ number, replaces, tags });
    return number;
}

void PendingEdits::forget (juce::uint64 number)
{
    const std::lock_guard guard (lock);
    const auto dropFrom = [number] (auto& perSample)
    {
        for (auto it = perSample.begin(); it != perSample.end();)
        {
            auto& edits = it->second;
            edits.erase (std::remove_if (edits.begin(), edits.end(),
                                         [number] (const auto& edit)
                                         {
                                             if constexpr (std::is_same_v<std::decay_t<decltype (edit)>, TagEdit>)
                                                 return edit.number == number;
                                             else
                                                 return edit.first == number;
                                         }),
                         edits.end());
            // A sample without edits loses its entry, which keeps every stored list non-empty;
            // findRating() relies on that when it calls back().
            it = edits.empty() ? perSample.erase (it) : std::next (it);
        }
    };
    dropFrom (ratings);
    dropFrom (tagEdits);
}

bool PendingEdits::findRating (juce::int64 sampleId, int& rating) const
{
    const std::lock_guard guard (lock);
    const auto found = ratings.find (sampleId);
    if (found == ratings.end())
        return false;
    // After ratings of 3 and then 5 this gives 5, also once the 3 has reached the file and been
    // forgotten.
    rating = found->second.back().second;
    return true;
}

std::vector<PendingEdits::TagEdit> PendingEdits::waitingTags (juce::int64 sampleId) const
{
    const std::lock_guard guard (lock);
    const auto found = tagEdits.find (sampleId);
    return found != tagEdits.end() ? found->second : std::vector<TagEdit>();
}

juce::StringArray PendingEdits::applyTags (const std::vector<TagEdit>& edits,
                                           juce::StringArray fileTags)
{
    if (edits.empty())
        return fileTags;
    for (const auto& edit : edits)
    {
        // As the file keeps them: the tags the sample keeps, and the others of the edit (a tag
        // given twice is stored twice).
        juce::StringArray result;
        // With file tags A and B and an edit of B and C, a replacing edit keeps B and adds C,
        // while an adding one gives A, B and C. Both loops test against the tags from before this
        // edit, not against the growing result, which is what lets a repeated new tag through
        // twice.
        for (const auto& tag : fileTags)
            if (! edit.replaces || edit.tags.contains (tag))
                result.add (tag);
        for (const auto& tag : edit.tags)
            if (! fileTags.contains (tag))
                result.add (tag);
        fileTags = result;
    }
    // In the order the file gives them, that of its index over the tag.
    fileTags.sort (false);
    return fileTags;
}
