/*
 * Splits loading into a read that fills a private list and a hand-over that the outcome of that
 * read can veto.
 */
#include "library/items/ChildLoad.h"

#include "library/sqlite/SQLiteInterruption.h"

ChildLoad::ChildLoad (SonivoLibraryItem& loadedItem, juce::int64 rows) : item (&loadedItem), expectedRows (rows)
{
}

ChildLoad::~ChildLoad() = default;

void ChildLoad::run()
{
    jassert (! ran);
    load (children);
    ran = true;
    // Noted after load(), since a run cut short may leave a partial list.
    interrupted = SQLiteInterruption::isInterrupted();
}

bool ChildLoad::adopt()
{
    if (! ran || interrupted || itemLoadedMeanwhile())
        return false;
    hand (children);
    return true;
}

void ChildLoad::loadNow (SonivoLibraryItem& item)
{
    if (auto load = item.createChildLoad())
    {
        load->run();
        load->adopt();
    }
}
