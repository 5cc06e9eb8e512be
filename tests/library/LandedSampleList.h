#pragma once

#include "library/items/FilteringLibraryItem.h"

namespace sonivo::test
{
/** The sample list of a filter level as the library first built it, kept as the yardstick of
    the benchmark and of the differential test: DISTINCT over the whole sample row, joined with
    the instruments and folders, sorted by folder URL; each sample once. */
inline FilterQuery landedSampleListQuery (const FilterQuery& levelQuery)
{
    FilterQuery query (levelQuery);
    query.columns = FilteringLibraryItem::sampleColumns;
    // Each sample once: a level joining the instruments keeps the rows its condition picks,
    // grouped by sample; any other list names the abbreviation's first instrument row.
    if (joinsInstruments (levelQuery))
        query.groupBy = "s.id";
    else
        query.addJoin ("Instrument", "i", "i.rowid=(SELECT min (rowid) FROM Instrument WHERE abbr=s.instrAbbr)");
    query.addJoin ("SoundbankFolder", "sf", "s.parentId=sf.id");
    query.orderBy = "sf.url";
    return query;
}
} // namespace sonivo::test
