#include "library/filters/LibraryConditionFilters.h"

#include "library/filters/SampleSearchText.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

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
    // The instrument names are asked through a sub-select, not joined: an abbreviation with
    // several instrument rows would list its samples once per row. The folder is one row per
    // sample; the text copy needs neither.
    if (! useTextCopy)
        query.addJoin ("SoundbankFolder", "sfs", "s.parentId=sfs.id");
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

namespace
{
juce::StringArray firstColumn (const juce::String& sql, const juce::StringArray& values)
{
    juce::StringArray texts;
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, sql);
        for (int i = 0; i < values.size(); ++i)
            statement.bindText (i + 1, values[i]);
        statement.next();
        auto& row = statement.getResult();
        while (row.moveNext())
            texts.add (row.getText (0));
    }
    transaction.end();
    return texts;
}
} // namespace

std::pair<size_t, size_t> LibraryFilterSearch::countMatches (const juce::String& searchText)
{
    std::pair<size_t, size_t> counts;
    SQLiteTransaction transaction;
    if (auto* handle = transaction.getConnection().getHandle())
    {
        juce::String error;
        const auto found = SampleSearchText::find (handle, searchText, error);
        if (found.ids != nullptr)
            counts = { found.ids->size(), found.numSamples };
    }
    transaction.end();
    return counts;
}

juce::StringArray LibraryFilterSearch::getSplitAbbreviations (const juce::String& searchText)
{
    // A NULL result of LIKE counts as false, as it does in the condition.
    return firstColumn ("SELECT abbr FROM Instrument WHERE abbr IS NOT NULL GROUP BY abbr"
                        " HAVING count (DISTINCT coalesce (name LIKE ?1 OR family LIKE ?1, 0)) > 1;",
                        { "%" + searchText + "%" });
}

SqlCondition LibraryFilterSearch::getLikeCondition() const
{
    // Five uses of one pattern: five placeholders, each bound to the same value.
    const auto pattern = "%" + text + "%";
    SqlCondition condition;
    condition.text = " (s.name LIKE ? OR sfs.name LIKE ?"
                     " OR +s.instrAbbr IN (SELECT abbr FROM Instrument WHERE name LIKE ? OR family LIKE ?)"
                     " OR (SELECT COUNT (*) FROM SampleTag sts WHERE sts.sampleId=s.id AND sts.tag LIKE ?)>0)";
    for (int i = 0; i < 5; ++i)
        condition.values.add (pattern);
    return condition;
}

SqlCondition LibraryFilterSearch::getCondition() const
{
    if (useTextCopy)
    {
        // The copy's matches already leave out the samples without an instrument row.
        SampleSearchText::registerSource();
        const juce::String source (SampleSearchText::sourceName);
        const auto [matches, samples] = countMatches (text);
        // A few matches: SQLite starts from the list and looks each sample up. More: each row
        // of the level's own scan is tested against the set, which costs SQL no temporary
        // index of the matches and keeps the scan along the level's covering index.
        constexpr size_t listedUpToOneIn = 16;
        SqlCondition condition;
        condition.text = matches * listedUpToOneIn <= samples ? " s.id IN (SELECT id FROM IdSource ('" + source + "', ?))"
                                                              : " InIdSource ('" + source + "', ?, s.id)";
        condition.values.add (text);
        return condition;
    }

    // As the sample lists, a search lists only samples whose abbreviation has an instrument row;
    // the unary plus keeps the planner from driving the level along the abbreviation index.
    const juce::String knownInstrument (" AND +s.instrAbbr IN (SELECT abbr FROM Instrument)");

    auto condition = getLikeCondition();
    condition.text << knownInstrument;
    const auto pattern = "%" + text + "%";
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
