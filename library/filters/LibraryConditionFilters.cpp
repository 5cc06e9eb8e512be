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

juce::String LibraryFilterSearch::getIndexQuery (const juce::String& searchText)
{
    // The trigram index finds runs of at least three characters; a run between wildcards is
    // contained literally in every text the LIKE pattern matches.
    constexpr int shortestIndexedRun = 3;

    juce::StringArray phrases;
    juce::String run;
    const auto addRun = [&]
    {
        if (run.length() >= shortestIndexedRun)
            phrases.add ("\"" + run.replace ("\"", "\"\"") + "\"");
        run.clear();
    };

    for (auto p = searchText.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '%' || c == '_')
            addRun();
        else
            run += c;
    }
    addRun();

    return phrases.joinIntoString (" AND ");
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

    const auto indexQuery = useIndex ? getIndexQuery (text) : juce::String();
    if (indexQuery.isEmpty())
        return condition;

    // The candidates: by name or tag from the index, by folder or instrument from their small
    // tables. The condition above still judges each of them. One list of ids (rather than
    // three alternatives) lets the planner start from the candidates in every chain.
    SqlCondition narrowed;
    narrowed.text = " s.id IN (SELECT rowid FROM SampleSearch WHERE SampleSearch MATCH ?"
                    " UNION SELECT id FROM Sample WHERE parentId IN (SELECT id FROM SoundbankFolder WHERE name LIKE ?)"
                    " UNION SELECT id FROM Sample WHERE instrAbbr IN"
                    " (SELECT abbr FROM Instrument WHERE name LIKE ? OR family LIKE ?)) AND"
                    + condition.text;
    narrowed.values.add (indexQuery);
    for (int i = 0; i < 3; ++i)
        narrowed.values.add (pattern);
    narrowed.values.addArray (condition.values);
    return narrowed;
}
