/*
 * Checks the rows a freshly created library file starts with, the patch that files unknown
 * abbreviations, the genre writer and the small text sources beside them. The fixture tests start
 * from a file that has been through the schema update; those that change it run the code under
 * test in a transaction and compare the tables afterwards. The remaining tests use no database and
 * check parsed or fixed texts directly. Many expected lists are read in order of id or sort
 * number, so they pin the order as well as the content.
 */
#include "library/schema/DbTableGenre.h"
#include "library/schema/HandleUnknownInstrumentsPatch.h"
#include "library/schema/KeyNames.h"
#include "library/schema/LibrarySchema.h"
#include "library/schema/SchemaUpdateJob.h"
#include "library/schema/SoundbankCatalogue.h"
#include "library/schema/VersionString.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "tests/library/TempDatabase.h"

#include <gtest/gtest.h>

#include <regex>

using sonivo::test::TempDatabase;

namespace
{
/** A fresh library file whose schema was created by the update, run directly. */
class DefaultContent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LibrarySchema schema;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with a
        // schema that was not finished.
        ASSERT_EQ (schema.updateSchema ([] (SchemaUpdateJob& job) { job.run (nullptr); }), "");
    }

    juce::StringArray otherRows() const
    {
        // Joining the columns with '|' lets one string stand for a whole row, so a wrong sort
        // number or group shows up in the same comparison as a wrong name.
        return db.column ("SELECT abbr || '|' || name || '|' || nameSortNo || '|' || familySortNo || '|' || wideGroup "
                          "|| '|' || shortName FROM Instrument WHERE family='Other' ORDER BY nameSortNo");
    }

    // Constructed before SetUp runs, because the schema update there names no file and the tests
    // read its result through this object.
    TempDatabase db;
};
} // namespace

TEST_F (DefaultContent, TheInstrumentTableHoldsOneRowPerAbbreviationOfTheBuiltInText)
{
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM Instrument"), 476);
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM Instrument WHERE family='Other'"), 0) << "the Other line has no abbreviation";

    // Ordered by id, the abbreviations of a name come back in the order in which their rows were
    // inserted; "sax" and "Sax" are separate rows, so letter case counts.
    EXPECT_EQ (db.column ("SELECT abbr FROM Instrument WHERE name='Saxophone' ORDER BY id"),
               juce::StringArray ({ "sax", "Sax", "sa" }));
    // An abbreviation is not unique: "mid" has a row in each of two families, so a lookup by
    // abbreviation alone can give more than one row.
    EXPECT_EQ (db.column ("SELECT family FROM Instrument WHERE abbr='mid' ORDER BY id"),
               juce::StringArray ({ "Brass & Winds", "String Instruments" }));
    // Even the same abbreviation under the same name keeps both of its rows; "fxl" is therefore
    // found twice in the list of thirteen below.
    EXPECT_EQ (db.column ("SELECT name FROM Instrument WHERE abbr='fxl'"),
               juce::StringArray ({ "Electronic FX", "Electronic FX" }));
    EXPECT_EQ (db.column ("SELECT abbr || '|' || name || '|' || wideGroup || '|' || shortName FROM Instrument ORDER BY id LIMIT 2"),
               juce::StringArray ({ "mix|Mixes|Mixes|Mix", "ix1|Mixes|Mixes|Mix" }));
    EXPECT_EQ (db.column ("SELECT abbr FROM Instrument WHERE name='Electronic FX' ORDER BY id").joinIntoString (","),
               "sfx,fxl,sig,lfo,fxl,fed,fxs,sx1,fsx,efx,sf0,-tr,fx1");
}

TEST_F (DefaultContent, FamilySortNumbersFollowFirstAppearanceAndNameNumbersCountWithinAFamily)
{
    struct Case
    {
        const char* family;
        int familySortNo;
    };
    const Case cases[] = { { "Basics", 1 }, { "Bass", 2 }, { "Drums", 4 }, { "Percussion Tonal", 8 }, { "Vocals", 10 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.family);
        // DISTINCT must leave a single value, which also proves that the rows of a family share
        // one familySortNo.
        EXPECT_EQ (db.column ("SELECT DISTINCT familySortNo FROM Instrument WHERE family='" + juce::String (c.family) + "'"),
                   juce::StringArray (juce::String (c.familySortNo)));
    }

    // Nine numbers without a gap, rising with the id: several abbreviations of one name share its
    // number, and the next name takes the following one.
    EXPECT_EQ (db.column ("SELECT DISTINCT nameSortNo FROM Instrument WHERE family='Bass' ORDER BY id").joinIntoString (","),
               "1,2,3,4,5,6,7,8,9");
    // Number and name are joined before DISTINCT, so a name with two numbers, or a number with two
    // names, would raise the count above the seven names.
    EXPECT_EQ (db.column ("SELECT DISTINCT nameSortNo || name FROM Instrument WHERE family='Basics' ORDER BY id").size(), 7);
    EXPECT_EQ (db.scalar ("SELECT max(nameSortNo) FROM Instrument WHERE family='Percussion'"), 93);
}

TEST_F (DefaultContent, UnknownAbbreviationsAreFiledUnderOtherInCaseInsensitiveOrder)
{
    // "zz1" occurs twice, "bse" is already known, and the "Other" row "qqq" holds sort number 1,
    // so the patch has to drop a duplicate, skip a known abbreviation and renumber an old row.
    db.exec ("INSERT INTO Sample (instrAbbr) VALUES ('zz1'), ('Abc'), ('bse'), ('zz1');"
             "INSERT INTO Instrument VALUES (NULL, 'qqq', 'qqq', 1, 'Other', 1000, 'Other', 'Other');");
    {
        SQLiteTransaction transaction;
        HandleUnknownInstrumentsPatch patch;
        // The transaction ends with this block, before the rows are read back through db.
        EXPECT_EQ (patch.apply (transaction), "");
    }
    // The old row moves from 1 to 2 because "Abc" sorts before it when case is ignored.
    EXPECT_EQ (otherRows(), juce::StringArray ({ "Abc|Abc|1|1000|Other|Other", "qqq|qqq|2|1000|Other|Other",
                                                 "zz1|zz1|3|1000|Other|Other" }));
    // 476 built-in rows, the "qqq" row inserted above and the two new ones, "Abc" and "zz1", make
    // 479.
    EXPECT_EQ (db.scalar ("SELECT count(*) FROM Instrument"), 479);
}

TEST_F (DefaultContent, KnownAbbreviationsLeaveEvenExistingOtherRowsUntouched)
{
    db.exec ("INSERT INTO Sample (instrAbbr) VALUES ('bse'), ('sax');"
             "INSERT INTO Instrument VALUES (900, 'qqq', 'qqq', 7, 'Other', 1000, 'Other', 'Other');");
    {
        SQLiteTransaction transaction;
        HandleUnknownInstrumentsPatch::addUnknownInstruments (transaction);
    }
    // The odd values 900 and 7 are there to be recognised: a row written anew would get another
    // id, and renumbering would turn 7 into 1.
    EXPECT_EQ (db.column ("SELECT id || ':' || nameSortNo FROM Instrument WHERE family='Other'"), juce::StringArray ("900:7"));
}

TEST_F (DefaultContent, AnEmptyAbbreviationBecomesAnOtherRowWithAnEmptyAbbreviation)
{
    db.exec ("INSERT INTO Sample (instrAbbr) VALUES ('');");
    {
        SQLiteTransaction transaction;
        HandleUnknownInstrumentsPatch::addUnknownInstruments (transaction);
    }
    // Abbreviation and name are both empty, so the joined text starts with "||" before the sort
    // number 1.
    EXPECT_EQ (otherRows(), juce::StringArray ("||1|1000|Other|Other"));
}

TEST_F (DefaultContent, GenreTextsAreSplitAtDashesPerSerialPrefix)
{
    // Rows left from earlier, for two of the prefixes written below, show that writing replaces a
    // prefix's genres instead of adding to them.
    db.exec ("INSERT INTO SoundbankGenre VALUES (NULL, 'Old', 'p3');"
             "INSERT INTO SoundbankGenre VALUES (NULL, 'Old', 'p1');");

    juce::StringPairArray genres;
    genres.set ("p1", " Hip Hop - Trap ");
    genres.set ("p2", "A--B");
    genres.set ("p3", "");
    {
        SQLiteTransaction transaction;
        DbTableGenre::writeGenres (transaction, genres);
        EXPECT_TRUE (transaction.getConnection().getErrors().isEmpty());
    }

    struct Case
    {
        const char* serialPrefix;
        juce::StringArray names;
    };
    // " Hip Hop - Trap " loses the blanks around its pieces, "A--B" keeps the empty piece between
    // the dashes as a row, and the empty text of "p3" leaves no row at all, not even the old one.
    const Case cases[] = { { "p1", { "Hip Hop", "Trap" } }, { "p2", { "A", "", "B" } }, { "p3", {} } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.serialPrefix);
        EXPECT_EQ (db.column ("SELECT name FROM SoundbankGenre WHERE serialPrefix='" + juce::String (c.serialPrefix)
                              + "' ORDER BY id"),
                   c.names);
    }
}

TEST_F (DefaultContent, TheGenreTableStartsWithTheCatalogueGenres)
{
    const auto catalogue = SoundbankCatalogue();
    // With an empty catalogue the loop below would check nothing and the test would still pass.
    ASSERT_GT (catalogue.size(), 0);

    for (const auto& serialPrefix : catalogue.getAllKeys())
    {
        SCOPED_TRACE (serialPrefix);
        juce::StringArray expected;
        for (const auto& genre : juce::StringArray::fromTokens (catalogue[serialPrefix], "-", ""))
            expected.add (genre.trim());

        EXPECT_EQ (db.column ("SELECT name FROM SoundbankGenre WHERE serialPrefix='" + serialPrefix + "' ORDER BY id"),
                   expected);
    }
}

TEST (SoundbankCatalogueText, ParsesSerialPrefixAndQuotedGenreSkippingPlaceholders)
{
    // The comma inside the first quoted title must not count as a column break. The blank line,
    // the line of commas and the line of spaces give no entry, and a row without a genre column
    // gives an empty genre.
    const auto parsed = parseSoundbankCatalogue ("1001,\"Title, with a comma\",\" House - Techno \"\r\n"
                                                 "\r\n"
                                                 ",,\r\n"
                                                 "   \r\n"
                                                 "1002,\"\",\"Ambient\"\r\n"
                                                 "1003,\"No genre column\"\r\n"
                                                 "1001,\"Same prefix again\",\"Trance\"\r\n");

    // The repeated 1001 keeps its first place in the key order although its value comes from the
    // last row.
    EXPECT_EQ (parsed.getAllKeys(), juce::StringArray ({ "1001", "1002", "1003" }));
    EXPECT_EQ (parsed["1001"], "Trance") << "a later row replaces an earlier one";
    EXPECT_EQ (parsed["1002"], "Ambient");
    EXPECT_EQ (parsed["1003"], "");
}

TEST (SoundbankCatalogueText, TheBuiltInCatalogueAndRandomPrefixesHaveTheirFixedForm)
{
    const auto catalogue = SoundbankCatalogue();
    for (const auto& key : catalogue.getAllKeys())
        EXPECT_TRUE (key.containsOnly ("0123456789") && key.isNotEmpty()) << key;

    const auto& random = getRandomEnabledSerialPrefixes();
    // A blank and two brackets, seven prefixes of four digits and six separators of two
    // characters: 3 + 28 + 12 = 43.
    EXPECT_EQ (random.length(), 43);
    EXPECT_TRUE (std::regex_match (random.toStdString(), std::regex (R"( \(\d{4}(, \d{4}){6}\))"))) << random;

    // Splitting the text between the brackets at commas leaves a blank before the later prefixes,
    // hence the trim before the lookup.
    for (const auto& prefix : juce::StringArray::fromTokens (random.fromFirstOccurrenceOf ("(", false, false)
                                                                 .upToLastOccurrenceOf (")", false, false),
                                                             ",", ""))
        EXPECT_TRUE (catalogue.containsKey (prefix.trim())) << prefix;
}

TEST (KeyNames, ListMajorThenMinorKeysThenNoKey)
{
    const auto keys = getKeyNames();
    // Twelve major keys at 0 to 11, twelve minor keys at 12 to 23 and the entry for no key at 24;
    // the assertion stops the test before an index could go past the end.
    ASSERT_EQ (keys.size(), 25);
    EXPECT_EQ (keys[0], "C");
    EXPECT_EQ (keys[11], "B");
    EXPECT_EQ (keys[12], "c");
    EXPECT_EQ (keys[13], "c#");
    EXPECT_EQ (keys[23], "b");
    EXPECT_EQ (keys[24], " (N/A)");
    // Major and minor keys run in the same order, so the minor key of the same name is always 12
    // places on, such as "C" at 0 and "c" at 12.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (keys[i].toLowerCase(), keys[i + 12]);
}

TEST (VersionString, IsMajorMinorPatchWithTheBuildSuffix)
{
    const auto version = getVersionString();
    EXPECT_EQ (version, "3.7.0-x64");
    // A second call must give the same text, which would fail if each call added the suffix to a
    // kept string.
    EXPECT_EQ (version, getVersionString());
}
