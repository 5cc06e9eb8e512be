#include "library/filters/LibraryConditionFilters.h"

SqlCondition LibraryFilterConstrKit::getCondition() const
{
    return { juce::String ("s.folderType=") + (productionPacks ? "2" : "1"), {} };
}

SqlCondition LibraryFilterFavorites::getCondition() const
{
    return { "s.rating>=" + juce::String (minimumRating), {} };
}

SqlCondition LibraryFilterSampleType::getCondition() const
{
    return { juce::String ("s.sampleType=") + (mixes ? "1" : (singles ? "3" : "2")), {} };
}

SqlCondition LibraryFilterContainsSample::getCondition() const
{
    return { "s.id=" + juce::String (sampleId), {} };
}

void LibraryFilterSearch::prepareQuery (FilterQuery& query)
{
    query.addJoin ("SoundbankFolder", "sfs", "s.parentId=sfs.id");
    query.addJoin ("Instrument", "i", "i.abbr=s.instrAbbr");
}

SqlCondition LibraryFilterSearch::getCondition() const
{
    // Five uses of one pattern: five placeholders, each bound to the same value.
    const auto pattern = "%" + text + "%";
    SqlCondition condition;
    condition.text = " (s.name LIKE ? OR sfs.name LIKE ? OR i.name LIKE ? OR i.family LIKE ?"
                     " OR (SELECT COUNT (*) FROM SampleTag sts WHERE sts.sampleId=s.id AND sts.tag LIKE ?)>0)";
    for (int i = 0; i < 5; ++i)
        condition.values.add (pattern);
    return condition;
}
