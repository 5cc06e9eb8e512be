/*
 * Bundles library filters by value in one plain struct, so they share a single lifetime and need
 * no separate cleanup.
 */
#pragma once

#include "library/filters/LibraryConditionFilters.h"
#include "library/filters/LibraryFacetFilters.h"
#include "library/filters/LibraryFilterFolder.h"

namespace sonivo::bench
{
/** One owner of every filter, as the library holds them. */
struct Filters
{
    // Members are constructed in this order and destroyed in reverse, so a filter that refers to
    // another must be declared after it.
    LibraryFilterBpm bpm;
    LibraryFilterKey key;
    LibraryFilterSoundbank soundbank;
    LibraryFilterParentFolder parentFolder;
    LibraryFilterInstrFamily family;
    LibraryFilterInstrName instrument;
    LibraryFilterGenre genre;
    LibraryFilterFolder folder;
    LibraryFilterFavorites favorites;
    LibraryFilterTags tags;
    LibraryFilterSampleType sampleType;
    LibraryFilterSearch search;
};
} // namespace sonivo::bench
