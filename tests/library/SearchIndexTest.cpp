#include "library/archive/SonivoSoundbankProvider.h"
#include "library/filters/LibraryConditionFilters.h"
#include "library/filters/LibraryFacetFilters.h"
#include "library/items/FilteringLibraryItem.h"
#include "library/schema/LibrarySchema.h"
#include "library/filters/SampleSearchText.h"
#include "library/schema/SampleSearchIndex.h"
#include "library/schema/SampleSearchRevision.h"
#include "library/schema/SchemaUpdateJob.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "tests/library/FilterFixture.h"
#include "tests/support/StderrCapture.h"

using sonivo::test::FilterFixture;

namespace
{
juce::int64 countOf (const FilterQuery& itemQuery)
{
    FilterQuery count (itemQuery);
    count.columns = "count(1)";
    count.orderBy = {};
    juce::int64 result = -1;
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, count.build());
        count.bindTo (statement);
        statement.next();
        if (statement.getResult().moveNext())
            result = statement.getResult().getInt64 (0);
    }
    transaction.end();
    return result;
}

/** Everything a search shows, in order: each level's items with their sample counts and each
    sample list below them (name and id of every sample). */
void describeLevel (SonivoLibraryItem::Array& items, const juce::String& indent, juce::StringArray& out)
{
    for (auto* item : items)
    {
        auto* level = dynamic_cast<FilteringLibraryItem*> (item);
        if (level == nullptr)
            continue;
        out.add (indent + level->getName() + " (" + juce::String (countOf (level->getSampleQuery())) + ")");
        if (level->getFilter() != nullptr && level->getFilter()->getNext() != nullptr)
        {
            describeLevel (level->getChildren(), indent + "  ", out);
            continue;
        }
        for (auto* sample : level->getChildren())
            out.add (indent + "  " + sample->getName() + " #" + juce::String (sample->getId()));
    }
}

/** Texts the index and the plain condition must agree on. */
const char* const searchTexts[] = {
    "a", "Ro", "%", "_", "%%%", "__1", // one or two characters, wildcards only
    "groove", "GROOVE", "gRoOvE_", "Groove_C", "gro%e_1", "120_c", // ASCII case, wildcards inside
    "ärger", "ÄRGER", "Ärger", "éclat", "ÉCLAT", "ß-Loop", // non-ASCII letters in both cases
    "Tom's", "'n' R", "''", "k's p", // apostrophes
    "Deeper", "Fills", // only by folder
    "ric Ba", "Drum Loop", // only by instrument name
    "Keys", "drUMS", // by family (and folder)
    "dark", "Tom's pick", "fresh tag", // only by tag
    "pick%dark", "dark%pick", // spanning two tags of one sample: no single tag holds it
    "%ab\"cd", "bse120", "wav", "no such text",
    "zenith", "ZITH", "zampo%", // after a folder and an instrument are renamed and an instrument row added
};

/** The library of the filter fixture plus samples whose names, folders and tags carry
    non-ASCII letters in both cases, wildcard characters and quotes. */
class SearchIndexDifferential : public FilterFixture
{
protected:
    SearchIndexDifferential()
    {
        const auto folder = juce::String (db.scalar ("SELECT parentId FROM Sample WHERE name='01drm090_Groove_1.wav'"));
        const auto bank = juce::String (db.scalar ("SELECT soundbankId FROM Sample WHERE name='01drm090_Groove_1.wav'"));
        int n = 0;
        for (const auto* name : { "Ärger Loop.wav", "ärger loop.wav", "ÉCLAT.wav", "éclat.wav", "ß-Loop 100%.wav",
                                  "under_score.wav", "quote \"ab\"cd\".wav" })
        {
            db.exec ("INSERT INTO Sample (name, url, soundbankId, parentId, instrAbbr, bpm, bpmGroup, key, sampleType,"
                     " folderType, rating) VALUES ('"
                     + juce::String::fromUTF8 (name).replace ("'", "''") + "', 'x/" + juce::String (++n) + "', " + bank
                     + ", " + folder + ", 'drm', 100, 10, 'C', 2, 1, 0);");
        }
        db.exec ("INSERT INTO SampleTag (sampleId, tag) SELECT id, 'Übel' FROM Sample WHERE name='éclat.wav';");
    }

    /** How the search finds its samples. */
    enum class Form
    {
        plain,   ///< the LIKE condition alone
        indexed, ///< narrowed by the trigram index
        copied   ///< from the process's copy of the searchable text
    };

    juce::StringArray outcome (Form form, const juce::String& text, juce::Array<LibraryFilter*> after)
    {
        search.text = text;
        search.useIndex = form == Form::indexed;
        search.useTextCopy = form == Form::copied;
        after.insert (0, &search);
        SonivoLibraryItem::Array top;
        FilterQuery query;
        LibraryFilter::linkChain (after)->collectFacets (top, nullptr, query);
        juce::StringArray out;
        describeLevel (top, {}, out);
        return out;
    }

    /** Compares the plain search with the indexed and the copied one for every text and chain;
        returns how many (text, chain) pairs found something, so that the caller can tell a
        vacuous run. */
    int compareAll()
    {
        favorites.minimumRating = 1;
        const std::pair<const char*, juce::Array<LibraryFilter*>> chains[] = {
            { "Search, Parent folders", { &parentFolder } },
            { "Search, Genre", { &genre } },
            { "Search, Favorites, Parent folders", { &favorites, &parentFolder } },
            { "Search, Instrument", { &family, &instrument } },
        };

        int found = 0;
        for (const auto* text : searchTexts)
        {
            for (const auto& [name, chain] : chains)
            {
                SCOPED_TRACE (juce::String (name) + " / " + juce::String::fromUTF8 (text));
                const auto plain = outcome (Form::plain, juce::String::fromUTF8 (text), chain).joinIntoString ("\n");
                // A text without a run the index serves runs the plain query itself.
                if (LibraryFilterSearch::getIndexQuery (juce::String::fromUTF8 (text)).isNotEmpty())
                {
                    EXPECT_EQ (outcome (Form::indexed, juce::String::fromUTF8 (text), chain).joinIntoString ("\n"), plain);
                }
                EXPECT_EQ (outcome (Form::copied, juce::String::fromUTF8 (text), chain).joinIntoString ("\n"), plain);
                ++(search.getCondition().text.contains ("InIdSource") ? copiesTestingEachRow : copiesListingMatches);
                found += plain.isEmpty() ? 0 : 1;
            }
        }
        return found;
    }

    bool finds (const juce::String& text, Form form = Form::indexed)
    {
        const auto shown = outcome (form, text, { &parentFolder }).joinIntoString ("\n");
        return shown.isNotEmpty();
    }

    /** How many copied searches tested each row against the matches, and how many listed them. */
    int copiesTestingEachRow = 0;
    int copiesListingMatches = 0;

    LibraryFilterSearch search;
    LibraryFilterParentFolder parentFolder;
    LibraryFilterGenre genre;
    LibraryFilterFavorites favorites;
    LibraryFilterInstrFamily family;
    LibraryFilterInstrName instrument;
};

TEST_F (SearchIndexDifferential, IndexedSearchShowsWhatThePlainConditionShowsAfterImportsTagEditsAndRemovals)
{
    ASSERT_TRUE (SampleSearchIndex::isPresent());
    ASSERT_TRUE (SampleSearchRevision::isPresent());
    const int foundAtStart = compareAll();
    EXPECT_GT (foundAtStart, 40);
    // Common texts test each row, rare ones list their matches: both forms were compared.
    EXPECT_GT (copiesTestingEachRow, 0);
    EXPECT_GT (copiesListingMatches, 0);

    // An import: its samples reach the index through the triggers.
    {
        const auto result = importBank ("Fresh Import", "90040001",
                                        { "Ärger/01drm100_Groovy_1.wav", "Ärger/02bse100_Deeper_C_1.wav" });
        ASSERT_TRUE (result.wasSuccessful()) << result.errorText;
    }
    EXPECT_TRUE (finds ("Groovy"));
    EXPECT_TRUE (finds ("Groovy", Form::copied));
    compareAll();

    // Tag edits: a new tag, a changed tag and a removed one.
    EXPECT_FALSE (finds ("fresh tag"));
    db.exec ("INSERT INTO SampleTag (sampleId, tag) SELECT id, 'fresh tag' FROM Sample WHERE name='01drm100_Groovy_1.wav';"
             "UPDATE SampleTag SET tag='dark' WHERE tag='Übel';"
             "DELETE FROM SampleTag WHERE tag='Tom''s pick';");
    EXPECT_TRUE (finds ("fresh tag"));
    EXPECT_FALSE (finds ("Tom's pick"));
    EXPECT_TRUE (finds ("fresh tag", Form::copied));
    EXPECT_FALSE (finds ("Tom's pick", Form::copied));
    compareAll();

    // A removal of a soundbank, as the library removes one: tags, then samples.
    db.exec ("DELETE FROM SampleTag WHERE sampleId IN (SELECT id FROM Sample WHERE soundbankId="
             "(SELECT id FROM Soundbank WHERE title='Fresh Import'));"
             "DELETE FROM Sample WHERE soundbankId=(SELECT id FROM Soundbank WHERE title='Fresh Import');");
    EXPECT_FALSE (finds ("Groovy"));
    EXPECT_FALSE (finds ("fresh tag"));
    EXPECT_FALSE (finds ("Groovy", Form::copied));
    compareAll();

    // A folder and an instrument renamed: matches by their names follow.
    db.exec ("UPDATE SoundbankFolder SET name='Zenith' WHERE name='Fills';"
             "UPDATE Instrument SET name='Zither Drums' WHERE abbr='drm';");
    EXPECT_TRUE (finds ("zenith", Form::copied));
    EXPECT_TRUE (finds ("ZITH", Form::copied));

    // With a second instrument row of one abbreviation (compared together with the renames):
    // its samples join both rows, each judged by its own names.
    db.exec ("INSERT INTO Instrument (abbr, name, family) VALUES ('drm', 'Zampogna', 'Winds');");
    EXPECT_EQ (LibraryFilterSearch::getSplitAbbreviations ("zampo%"), juce::StringArray ("drm"));
    compareAll();

    // The index holds exactly one row per sample, with the sample's current name.
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM SampleSearch"), db.scalar ("SELECT count(*) FROM Sample"));
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM Sample s JOIN SampleSearch x ON x.rowid=s.id AND x.name=s.name"),
               db.scalar ("SELECT count(*) FROM Sample"));
}

TEST_F (SearchIndexDifferential, TheIndexNarrowsNameAndTagMatchesWhileFoldersAndInstrumentsAreMatchedDirectly)
{
    // Emptied behind the triggers' back, the index shows which matches it is asked for.
    db.exec ("DELETE FROM SampleSearch;");
    EXPECT_FALSE (finds ("Groove_C")) << "a name match comes from the index";
    EXPECT_FALSE (finds ("Tom's pick")) << "a tag match comes from the index";
    EXPECT_TRUE (finds ("Deeper")) << "a folder match does not need it";
    EXPECT_TRUE (finds ("ric Ba")) << "an instrument match does not need it";
    EXPECT_TRUE (finds ("Ro")) << "a short text does not use it";
}

TEST (SearchIndexQuery, EveryLiteralRunOfThreeOrMoreCharactersBecomesAQuotedPhrase)
{
    const std::pair<const char*, const char*> cases[] = {
        { "", "" },
        { "ab", "" },
        { "a%b_c%de", "" },
        { "abc", "\"abc\"" },
        { "Groove", "\"Groove\"" },
        { "gro%ove_12", "\"gro\" AND \"ove\"" },
        { "%%kick's%%", "\"kick's\"" },
        { "say \"hi\"", "\"say \"\"hi\"\"\"" },
        { "äöü", "\"äöü\"" }, // three characters in six bytes
        { "äö", "" },
        { "a b", "\"a b\"" },
    };
    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (LibraryFilterSearch::getIndexQuery (juce::String::fromUTF8 (text)), juce::String::fromUTF8 (expected));
    }
}

/** A library file as an older version left it: every table at its current revision but
    SampleTag, which has no search index yet. */
class SearchIndexPatch : public ::testing::Test
{
protected:
    SearchIndexPatch()
    {
        for (const auto& name : db.column ("SELECT name FROM sqlite_master WHERE type='trigger'"))
            db.exec ("DROP TRIGGER " + name + ";");
        db.exec ("DROP TABLE SampleSearch;"
                 "UPDATE SchemaVersion SET revision=0 WHERE tableName='SampleTag';"
                 "INSERT INTO SoundbankFolder (id, name, url) VALUES (1, 'Loops', 'x/Loops');"
                 "INSERT INTO Sample (id, name, url, parentId, instrAbbr) VALUES (1, 'Deep Groove.wav', 'a', 1, 'drm'),"
                 " (2, 'Bright Lead.wav', 'b', 1, 'drm'), (3, 'Groove Mix.wav', 'c', 1, 'drm'),"
                 " (4, 'Other.wav', 'd', 1, 'drm');"
                 "INSERT INTO SampleTag (sampleId, tag) VALUES (2, 'groovy'), (3, 'keeper');");
        EXPECT_FALSE (SampleSearchIndex::isPresent());
    }

    static void runJob (SchemaUpdateJob& job) { job.run (nullptr); }

    juce::StringArray rows() const
    {
        return db.column ("SELECT 's' || id || name FROM Sample UNION ALL SELECT 't' || sampleId || tag FROM SampleTag"
                          " ORDER BY 1");
    }

    sonivo::test::SchemaDatabase db;
};

TEST_F (SearchIndexPatch, AnExistingLibraryGetsTheIndexFilledFromItsRows)
{
    LibrarySchema schema;
    ASSERT_EQ (schema.updateSchema (runJob), "");

    EXPECT_TRUE (SampleSearchIndex::isPresent());
    EXPECT_EQ (db.scalar ("SELECT revision FROM SchemaVersion WHERE tableName='SampleTag'"), 1);
    EXPECT_EQ (db.column ("SELECT rowid FROM SampleSearch WHERE SampleSearch MATCH '\"groov\"' ORDER BY rowid"),
               juce::StringArray ({ "1", "2", "3" }));
}

TEST_F (SearchIndexPatch, APatchFailingHalfwayKeepsTheOldRevisionAndEveryRowAndSearchesWithoutTheIndex)
{
    // An object of the name of the last trigger makes the patch fail after the index table and
    // the other triggers were made.
    db.exec ("CREATE TRIGGER SampleSearch_afterTagDelete AFTER DELETE ON Userbank BEGIN SELECT 1; END;");
    const auto rowsBefore = rows();

    {
        sonivo::test::StderrCapture quiet;
        LibrarySchema schema;
        EXPECT_NE (schema.updateSchema (runJob), "");
    }

    EXPECT_EQ (db.scalar ("SELECT revision FROM SchemaVersion WHERE tableName='SampleTag'"), 0);
    EXPECT_EQ (rows(), rowsBefore);
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM sqlite_master WHERE name LIKE 'SampleSearch%'"
                          " AND name NOT LIKE 'SampleSearchRevision%'"),
               1)
        << "only the decoy";
    EXPECT_FALSE (SampleSearchIndex::isPresent());

    // What the library then searches with: the plain condition, over every row.
    const auto ids = sonivo::test::searchSampleIds ("groov", SampleSearchIndex::isPresent());
    EXPECT_EQ (ids, juce::StringArray ({ "1", "2", "3" }));
}
} // namespace
