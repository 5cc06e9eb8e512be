#pragma once

#include "library/items/FilteringLibraryItem.h"

namespace sonivo::test
{
/** The sample list of a filter level as the library first built it, kept as the yardstick of
    the benchmark and of the differential test: DISTINCT over the whole sample row, joined with
    the instruments and folders, sorted by folder URL. */
inline FilterQuery landedSampleListQuery (const FilterQuery& levelQuery)
{
    FilterQuery query (levelQuery);
    query.columns = FilteringLibraryItem::sampleColumns;
    query.addJoin ("Instrument", "i", "i.abbr=s.instrAbbr");
    query.addJoin ("SoundbankFolder", "sf", "s.parentId=sf.id");
    query.orderBy = "sf.url";
    return query;
}
} // namespace sonivo::test
