#pragma once

#include "library/filters/LibraryFacetFilters.h"

namespace sonivo::test
{
/** The tags filter as the library first built it, kept as the yardstick of the benchmark and
    of the differential test: a left join of the tags, restricted to tagged samples by counting
    each sample's tags. */
class LandedTagsFilter : public LibraryFilterTags
{
public:
    void prepareQuery (FilterQuery& query) override
    {
        query.columns = "st.tag,count(1)";
        if (!(query.joinedTables.getAllKeys ().contains ("SampleTag", true) &&
              query.joinedTables.getValue ("SampleTag", {}) == "st"))
        {
            query.joins << " LEFT JOIN SampleTag st ON s.id=st.sampleId";
            query.joinedTables.set ("SampleTag", "st");
        }
        query.groupBy = "st.tag";
    }

    SqlCondition getCondition () const override
    {
        return {" (SELECT 0 < COUNT (*) FROM SampleTag st2 WHERE st2.sampleId=s.id)", {}};
    }
};

/** The parent-folder level as the library first built it, kept as the yardstick of the
    benchmark and of the differential test: DISTINCT rows grouped by the folder's id. */
class LandedParentFolderFilter : public LibraryFilterParentFolder
{
public:
    void prepareQuery (FilterQuery& query) override
    {
        LibraryFilterParentFolder::prepareQuery (query);
        query.columns = "DISTINCT sf.name,count(1),sf.id";
        query.groupBy = "sf.id";
    }
};
} // namespace sonivo::test
