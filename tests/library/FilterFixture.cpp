/*
 * Builds soundbank archives from generated files, imports them through the real archive loader and
 * then adds tags and ratings with SQL, giving the filter tests a small library with known content.
 * The constructor imports two fixed banks, and importBank adds further ones during a test.
 * searchSampleIds stands apart from the fixture: it builds the query from a search filter and runs
 * it in a transaction on the default database.
 */
#include "tests/library/FilterFixture.h"

#include "library/archive/SonivoSoundbankProvider.h"
#include "library/filters/LibraryConditionFilters.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "tests/support/StderrCapture.h"

namespace sonivo::test
{
namespace
{
    void importTree (const ArchiveTree& tree, const juce::File& file)
    {
        // ASSERT_ macros need a function returning void, and a failure leaves just this helper:
        // the fixture's constructor still goes on to its next step.
        ASSERT_TRUE (tree.writeTo (file));
        StderrCapture quiet; // the grammar's diagnostics
        auto result = SonivoSoundbankProvider::loadFromArchive (file, [] (double) {});
        ASSERT_TRUE (result.wasSuccessful()) << result.errorText;
        result.soundbank->releaseRootFolder();
    }

    ArchiveTree makeRockDrumsBank()
    {
        juce::StringPairArray info;
        info.set ("title", "Rock 'n' Roll Drums");
        // The first four digits give the serial prefix 9002.
        info.set ("serial", "90020007");

        ArchiveTree tree;
        tree.add ("Info.plist", makeInfoPlist (info));
        tree.add ("Loops/Kit A/01drm090_Groove_1.wav", makeSineWav (90.0, 0.05));
        tree.add ("Loops/Kit A/02drm099_Groove_2.wav", makeSineWav (99.0, 0.05));
        tree.add ("Loops/Kit A/Fills/03drm100_Fill_1.wav", makeSineWav (100.0, 0.05));
        // "Loops/Deep" has no file of its own, so a filter has to reach these samples through the
        // subfolder.
        tree.add ("Loops/Deep/Deeper/04bse030_C_1.wav", makeSineWav (30.0, 0.05));
        tree.add ("Loops/Deep/Deeper/05bse125-a#_1.wav", makeSineWav (125.0, 0.05));
        tree.add ("Hits/06bde000_s.wav", makeSineWav (50.0, 0.05));
        return tree;
    }
} // namespace

FilterFixture::FilterFixture()
{
    importTree (makeHarbourLightsBank(), files.file ("harbour.sonivo"));
    importTree (makeRockDrumsBank(), files.file ("rock.sonivo"));

    // The doubled apostrophe is SQL's way of writing one, so the stored tag is "Tom's pick". Rows
    // are chosen by file name, so a second sample of the same name would be tagged or rated too.
    // "01bse120_C_1.wav" gets both tags and the rating 5, for tests that combine conditions.
    db.exec ("INSERT INTO SampleTag (sampleId, tag) SELECT id, 'Tom''s pick' FROM Sample"
             " WHERE name IN ('01bse120_C_1.wav', '01drm090_Groove_1.wav');"
             "INSERT INTO SampleTag (sampleId, tag) SELECT id, 'dark' FROM Sample"
             " WHERE name IN ('01bse120_C_1.wav', '02bse120-a#_2.wav', '05bse125-a#_1.wav');"
             "UPDATE Sample SET rating=5 WHERE name='01bse120_C_1.wav';"
             "UPDATE Sample SET rating=3 WHERE name='02drm099_Groove_2.wav';"
             "UPDATE Sample SET rating=1 WHERE name='04pno090Dm.wav';");
}

juce::int64 FilterFixture::sampleId (const juce::String& sampleName) const
{
    return db.scalar ("SELECT id FROM Sample WHERE name='" + sampleName + "'");
}

juce::StringArray FilterFixture::describe (const SonivoLibraryItem::Array& items)
{
    juce::StringArray texts;
    for (auto* item : items)
        texts.add (item->getName() + (item->containsSamples() ? "|samples" : ""));
    return texts;
}

juce::StringArray FilterFixture::namesOf (const SonivoLibraryItem::Array& items)
{
    juce::StringArray texts;
    for (auto* item : items)
        texts.add (item->getName());
    return texts;
}

SoundbankImportResult FilterFixture::importBank (const juce::String& title, const juce::String& serial,
                                                const juce::StringArray& wavPaths,
                                                const SonivoSoundbankProvider::RowsStep& beforeCommit)
{
    juce::StringPairArray info;
    info.set ("title", title);
    info.set ("serial", serial);
    ArchiveTree tree;
    tree.add ("Info.plist", makeInfoPlist (info));
    for (const auto& path : wavPaths)
        tree.add (path, makeSineWav (100.0, 0.05));
    // The title is also the file name, so two calls with the same title write to the same archive
    // path.
    const auto archive = files.file (title + ".sonivo");
    EXPECT_TRUE (tree.writeTo (archive));

    StderrCapture quiet;
    auto result = SonivoSoundbankProvider::loadFromArchive (archive, [] (double) {}, beforeCommit);
    // A failed import is returned as it is, so that a test can examine its error; the soundbank is
    // touched after success only.
    if (result.wasSuccessful())
        result.soundbank->releaseRootFolder();
    return result;
}

juce::StringArray searchSampleIds (const juce::String& text, bool useIndex)
{
    LibraryFilterSearch search;
    search.text = text;
    search.useIndex = useIndex;
    FilterQuery query;
    query.columns = "s.id";
    query.setFrom ("Sample", "s");
    // Runs before the condition is taken and the query is built, because it receives the query by
    // reference and can still add to it.
    search.prepareQuery (query);
    query.setWhere (search.getCondition());
    query.orderBy = "s.id";

    juce::StringArray ids;
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, query.build());
        // Values are bound before the first next(), since SQLite refuses to bind to a statement
        // that is already running.
        query.bindTo (statement);
        statement.next();
        while (statement.getResult().moveNext())
            ids.add (statement.getResult().getText (0));
    }
    // The block above has destroyed the statement by now, so it is no longer open when the
    // transaction ends.
    transaction.end();
    return ids;
}
} // namespace sonivo::test
