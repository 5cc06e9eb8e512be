#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>
#include <vector>

/** The ratings and tags that the user has set but that are not in the library file yet (they
    wait in the LibraryEditQueue), so that the library's reads show them at once: a rating read
    back is the last one set, tags read back are the file's with the edits laid over them in
    the order they were made.

    Each edit gets a number when it is noted and is forgotten by that number once it is in the
    file (or given up), from then on the file answers.

    Lifecycle: owned by the library. Threads: any; every call locks briefly.
*/
class PendingEdits
{
public:
    /** Notes a rating of the samples; returns the edit's number. */
    juce::uint64 noteRating (const juce::Array<juce::int64>& sampleIds, int rating);

    /** Notes tags of the samples: with replaces the samples' tags become exactly these, else
        they are added to what each sample has. Returns the edit's number. */
    juce::uint64 noteTags (const juce::Array<juce::int64>& sampleIds, const juce::StringArray& tags, bool replaces);

    /** Drops the edit: it is in the file now, or was given up. */
    void forget (juce::uint64 number);

    /** The last rating set for the sample that is not in the file yet; false when none. */
    bool findRating (juce::int64 sampleId, int& rating) const;

    struct TagEdit
    {
        juce::uint64 number;
        bool replaces;
        juce::StringArray tags;
    };

    /** The sample's tag edits that wait, in the order they were made. Taken before the file is
        read: an edit that reaches the file (and is forgotten) meanwhile is then in both, and
        laying it over again changes nothing; taken after the read, it would be in neither. */
    std::vector<TagEdit> waitingTags (juce::int64 sampleId) const;

    /** The tags the sample has once the edits are in: fileTags with them laid over, sorted as
        the file's index gives them. */
    static juce::StringArray applyTags (const std::vector<TagEdit>& edits,
                                        juce::StringArray fileTags);

private:
    mutable std::mutex lock;
    juce::uint64 nextNumber = 1;
    std::map<juce::int64, std::vector<std::pair<juce::uint64, int>>> ratings;
    std::map<juce::int64, std::vector<TagEdit>> tagEdits;
};
