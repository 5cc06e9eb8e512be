#include "library/filters/LibraryFacetFilters.h"

#include "library/items/FilteringLibraryItem.h"
#include "library/sqlite/SQLiteResult.h"

namespace
{
/** column = ?, bound to the text of column 0 of the facet row. */
SqlCondition equalsValueOf (const juce::String& column, const SQLiteResult& row)
{
    return { column + "=?", juce::StringArray (row.getText (0)) };
}
/** The count of samples of a facet row. A joined abbreviation may have several instrument rows
    the level keeps (alike rows, or a level that does not tell them apart): then each sample is
    counted once. */
juce::String facetSampleCount (const FilterQuery& query)
{
    return joinsInstruments (query) ? "count(DISTINCT s.id)" : "count(1)";
}
} // namespace

const juce::String LibraryFilterBpm::defaultGroupExpression =
    "printf ('%03d', CAST ((round (s.bpm / 10) * 10) AS int)) || ' - ' || "
    "printf ('%03d', CAST ((round ((s.bpm / 10) + 1) * 10) AS int))";

void LibraryFilterBpm::prepareQuery (FilterQuery& query)
{
    query.columns = groupExpression + " as bpmGroup_, " + facetSampleCount (query);

    const juce::String condition = "s.bpm > 30 AND s.sampleType != 3";
    query.where = query.where.isEmpty() ? condition : query.where + " AND " + condition;

    query.groupBy = "bpmGroup_";
    query.orderBy = "s.bpm";
}

SqlCondition LibraryFilterBpm::getValueCondition (const SQLiteResult& row) const
{
    return equalsValueOf (groupExpression, row);
}

void LibraryFilterKey::prepareQuery (FilterQuery& query)
{
    query.columns = "s.key," + facetSampleCount (query);
    query.groupBy = "s.key";
}

SqlCondition LibraryFilterKey::getValueCondition (const SQLiteResult& row) const
{
    return equalsValueOf ("s.key", row);
}

void LibraryFilterSoundbank::prepareQuery (FilterQuery& query)
{
    query.columns = "sb.title," + facetSampleCount (query);
    query.groupBy = "sb.title";
    query.addJoin ("Soundbank", "sb", "s.soundbankId=sb.id");
}

SqlCondition LibraryFilterSoundbank::getValueCondition (const SQLiteResult& row) const
{
    return equalsValueOf ("sb.title", row);
}

void LibraryFilterParentFolder::prepareQuery (FilterQuery& query)
{
    // One row per folder already: grouped by the sample's folder id (equal to sf.id through the
    // join), SQLite counts along an index of Sample and needs no DISTINCT pass over the rows.
    query.columns = "sf.name," + facetSampleCount (query) + ",sf.id";
    query.groupBy = "s.parentId";
    query.addJoin ("SoundbankFolder", "sf", "sf.id=s.parentId");
    query.orderBy = "sf.url";
}

juce::String LibraryFilterParentFolder::buildLevelSql (const FilterQuery& query) const
{
    // The samples are counted per folder id first and joined to the folders after: the
    // grouping and the order by URL then sort ids and counts only, not a folder name and URL
    // for every sample row. The inner join drops the counts of ids with no folder row, as the
    // join of every sample row does. Only when nothing but this level's own join names the
    // folder table's alias can it move out.
    static const juce::String folderJoin (" INNER JOIN SoundbankFolder sf ON sf.id=s.parentId");
    const auto namesFolders = [] (const juce::String& sql) { return sql.contains ("sf."); };

    if (query.joins.indexOf (folderJoin) < 0 || query.groupBy != "s.parentId" || namesFolders (query.where))
        return query.build();

    FilterQuery counts (query);
    counts.joins = counts.joins.replace (folderJoin, {});
    if (namesFolders (counts.joins))
        return query.build();

    counts.columns = "s.parentId AS folderId_," + facetSampleCount (counts) + " AS samples_";
    counts.orderBy = {};
    return "SELECT sf.name,c.samples_,sf.id FROM (" + counts.build()
           + ") c INNER JOIN SoundbankFolder sf ON sf.id=c.folderId_ ORDER BY sf.url";
}

SqlCondition LibraryFilterParentFolder::getValueCondition (const SQLiteResult& row) const
{
    // A row id from the database, written as a number.
    return { "sf.id=" + juce::String (row.getInt64 (2)), {} };
}

void LibraryFilterInstrFamily::prepareQuery (FilterQuery& query)
{
    query.addJoin ("Instrument", "i", "i.abbr=s.instrAbbr");
    query.columns = "i.family," + facetSampleCount (query);
    query.groupBy = "i.family";
    query.orderBy = "i.familySortNo";
}

juce::String LibraryFilterInstrFamily::buildLevelSql (const FilterQuery& query) const
{
    // The samples are counted per abbreviation first, each once, and the counts summed per
    // family after: a sample has one abbreviation, so the sum over the abbreviations with a row
    // of a family is the count of distinct samples of the family, without a DISTINCT pass over
    // every joined row and its sort. An abbreviation with two rows of one family counts once
    // there; one without a row is in no family, as the join left it. Only when nothing but this
    // level's own join names the instrument alias can the join move out.
    static const juce::String instrumentJoin (" INNER JOIN Instrument i ON i.abbr=s.instrAbbr");
    const auto namesInstruments = [] (const juce::String& sql)
    {
        for (int at = sql.indexOf ("i."); at >= 0; at = sql.indexOf (at + 1, "i."))
            if (at == 0 || ! (juce::CharacterFunctions::isLetterOrDigit (sql[at - 1]) || sql[at - 1] == '_'))
                return true;
        return false;
    };

    if (query.from != "Sample s" || query.joins.indexOf (instrumentJoin) < 0 || query.groupBy != "i.family"
        || namesInstruments (query.where))
        return query.build();

    FilterQuery counts (query);
    counts.joins = counts.joins.replace (instrumentJoin, {});
    if (namesInstruments (counts.joins))
        return query.build();

    // Only a join can repeat a sample row.
    counts.columns = "s.instrAbbr AS abbr_," + juce::String (counts.joins.isEmpty() ? "count(1)" : "count(DISTINCT s.id)")
                     + " AS samples_";
    counts.groupBy = "s.instrAbbr";
    counts.orderBy = {};
    return "SELECT f.family,sum(c.samples_) FROM (" + counts.build()
           + ") c INNER JOIN (SELECT abbr,family,min(familySortNo) AS sortNo_ FROM Instrument GROUP BY abbr,family) f"
             " ON f.abbr=c.abbr_ GROUP BY f.family ORDER BY min(f.sortNo_),f.family";
}

SqlCondition LibraryFilterInstrFamily::getValueCondition (const SQLiteResult& row) const
{
    return equalsValueOf ("i.family", row);
}

void LibraryFilterInstrName::prepareQuery (FilterQuery& query)
{
    query.addJoin ("Instrument", "i", "i.abbr=s.instrAbbr");
    query.columns = "i.name," + facetSampleCount (query);
    query.groupBy = "i.name";
    query.orderBy = "i.nameSortNo";
}

SqlCondition LibraryFilterInstrName::getValueCondition (const SQLiteResult& row) const
{
    return equalsValueOf ("i.name", row);
}

void LibraryFilterGenre::prepareQuery (FilterQuery& query)
{
    query.columns = "sg.name," + facetSampleCount (query);
    query.addJoin ("Soundbank", "sb", "sb.id=s.soundbankId");
    query.addJoin ("SoundbankGenre", "sg", "sg.serialPrefix=sb.serialPrefix");
    query.groupBy = "sg.name";
}

juce::String LibraryFilterGenre::buildLevelSql (const FilterQuery& query) const
{
    // The samples are counted per soundbank first and the counts summed per genre after: the
    // scan of the samples then groups along an index of Sample by soundbank and tests each row
    // once, instead of walking the samples of every soundbank of every genre name and comparing
    // the genre name on each row. A sample has one soundbank, so the sum over the soundbank and
    // genre rows joined to a count is the count of the joined sample rows, as count(1) counts
    // them. Only when the level has no other join (which could repeat a sample row or need a
    // distinct count) and nothing else names the soundbank or genre aliases can the joins move out.
    static const juce::String soundbankJoin (" INNER JOIN Soundbank sb ON sb.id=s.soundbankId");
    static const juce::String genreJoin (" INNER JOIN SoundbankGenre sg ON sg.serialPrefix=sb.serialPrefix");
    const auto namesGenres = [] (const juce::String& sql)
    {
        for (const auto* alias : { "sb.", "sg." })
            for (int at = sql.indexOf (alias); at >= 0; at = sql.indexOf (at + 1, alias))
                if (at == 0 || ! (juce::CharacterFunctions::isLetterOrDigit (sql[at - 1]) || sql[at - 1] == '_'))
                    return true;
        return false;
    };

    if (query.from != "Sample s" || query.joins != soundbankJoin + genreJoin || query.groupBy != "sg.name"
        || query.orderBy.isNotEmpty() || namesGenres (query.where))
        return query.build();

    FilterQuery counts (query);
    counts.joins = {};
    counts.columns = "s.soundbankId AS soundbankId_,count(1) AS samples_";
    counts.groupBy = "s.soundbankId";
    return "SELECT sg.name,sum(c.samples_) FROM (" + counts.build() + ") c INNER JOIN Soundbank sb ON sb.id=c.soundbankId_"
           + genreJoin + " GROUP BY sg.name";
}

SqlCondition LibraryFilterGenre::getValueCondition (const SQLiteResult& row) const
{
    return equalsValueOf ("sg.name", row);
}

void LibraryFilterTags::prepareQuery (FilterQuery& query)
{
    query.columns = "st.tag," + facetSampleCount (query);
    if (! (query.joinedTables.getAllKeys().contains ("SampleTag", true)
           && query.joinedTables.getValue ("SampleTag", {}) == "st"))
    {
        query.joins << " LEFT JOIN SampleTag st ON s.id=st.sampleId";
        query.joinedTables.set ("SampleTag", "st");
    }
    query.groupBy = "st.tag";
}

SqlCondition LibraryFilterTags::getValueCondition (const SQLiteResult& row) const
{
    return equalsValueOf ("st.tag", row);
}

SqlCondition LibraryFilterTags::getCondition() const
{
    // A sample without tags is the one row of the left join whose tag columns are null. Tested
    // on the joined row, the planner may start from the tags (a tag's samples) instead of
    // counting every sample's tags in a sub-select.
    return { "st.sampleId IS NOT NULL", {} };
}
