// How imports keep the search index and revision: they index their samples and raise the
// revision once at their end, so a library's index must afterwards hold exactly what the
// per-row triggers would have written, the revision must have moved, the triggers must be back
// for the edits that follow, and a failed import must leave all of it as it was.

#include "library/schema/SampleSearchIndex.h"
#include "library/sqlite/SQLiteConnection.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "library/sqlite/SQLiteWritePace.h"
#include "tests/library/FilterFixture.h"
#include "tests/support/StderrCapture.h"

#include <sqlite3.h>

#include <functional>

using sonivo::test::FilterFixture;

namespace
{
class SearchIndexImport : public FilterFixture
{
protected:
    /** Imports an archive of two samples whose names nothing else in the library holds. */
    SoundbankImportResult importFresh (const SonivoSoundbankProvider::RowsStep& beforeCommit = {})
    {
        return importBank ("Mineral Import", "90050001",
                           { "Loops/01drm100_Quartzline_1.wav", "Loops/02bse100_Quartzbass_C_1.wav" }, beforeCommit);
    }

    /** The ids of the samples the browser's search finds for the text through the index. */
    static juce::StringArray searchIds (const juce::String& text) { return sonivo::test::searchSampleIds (text, true); }

    /** Every row of the index: id, name and tags. */
    juce::StringArray indexRows() const
    {
        return db.column ("SELECT rowid || '|' || name || '|' || coalesce (tags, '') FROM SampleSearch ORDER BY rowid");
    }

    /** The rows the index holds when it is filled from the samples and tags as they are. */
    juce::StringArray rowsOfEverySample() const
    {
        return db.column ("SELECT s.id || '|' || s.name || '|' || coalesce ((SELECT group_concat (tag, char (10))"
                          " FROM SampleTag WHERE sampleId=s.id), '') FROM Sample s ORDER BY s.id");
    }

    juce::StringArray searchSchema() const
    {
        return db.column ("SELECT type || ' ' || name || ': ' || sql FROM sqlite_master WHERE name LIKE 'SampleSearch%'"
                          " ORDER BY name");
    }

    juce::int64 revision() const { return db.scalar ("SELECT revision FROM SampleSearchRevision"); }

    juce::StringArray idsOf (const juce::String& nameLike) const
    {
        return db.column ("SELECT id FROM Sample WHERE name LIKE '" + nameLike + "' ORDER BY id");
    }
};

TEST_F (SearchIndexImport, AnImportIsFoundAtOnceAndTheEditsAfterItStillReachTheIndex)
{
    const auto schemaBefore = searchSchema();
    const auto revisionBefore = revision();
    ASSERT_TRUE (SampleSearchIndex::isPresent());

    const auto result = importFresh();
    ASSERT_TRUE (result.wasSuccessful()) << result.errorText;
    EXPECT_GT (revision(), revisionBefore);

    EXPECT_EQ (searchIds ("quartz"), idsOf ("%Quartz%"));
    EXPECT_EQ (searchIds ("quartz").size(), 2);
    EXPECT_EQ (searchIds ("Quartzbass"), idsOf ("%Quartzbass%"));
    EXPECT_EQ (indexRows(), rowsOfEverySample()) << "exactly the rows the per-row triggers write";
    EXPECT_EQ (searchSchema(), schemaBefore) << "the insertion trigger is back as it was";
    db.exec ("INSERT INTO SampleSearch (SampleSearch) VALUES ('integrity-check');");

    // Edits outside imports: a tag, a rename, a sample written by another program.
    const auto revisionAfterImport = revision();
    db.exec ("INSERT INTO SampleTag (sampleId, tag) SELECT id, 'glassy' FROM Sample WHERE name LIKE '%Quartzline%';"
             "UPDATE Sample SET name='02bse100_Onyxbass_C_1.wav' WHERE name LIKE '%Quartzbass%';"
             "INSERT INTO Sample (name, url, soundbankId, parentId, instrAbbr, bpm, bpmGroup, key, sampleType,"
             " folderType, rating) SELECT 'Quartz Pad.wav', 'x/pad', soundbankId, parentId, 'pad', 0, 0, 'C', 3, 2, 0"
             " FROM Sample WHERE name LIKE '%Quartzline%';");
    EXPECT_EQ (revision(), revisionAfterImport + 3) << "one raise per edit";
    EXPECT_EQ (searchIds ("glassy"), idsOf ("%Quartzline%"));
    EXPECT_TRUE (searchIds ("Quartzbass").isEmpty());
    EXPECT_EQ (searchIds ("Onyxbass"), idsOf ("%Onyxbass%"));
    EXPECT_EQ (searchIds ("Quartz Pad"), idsOf ("Quartz Pad%"));
    EXPECT_EQ (indexRows(), rowsOfEverySample());

    // The soundbank removed as the library removes one: nothing of it is found.
    db.exec ("DELETE FROM SampleTag WHERE sampleId IN (SELECT id FROM Sample WHERE soundbankId="
             "(SELECT id FROM Soundbank WHERE title='Mineral Import'));"
             "DELETE FROM Sample WHERE soundbankId=(SELECT id FROM Soundbank WHERE title='Mineral Import');");
    for (const auto* text : { "quartz", "Onyxbass", "glassy" })
    {
        SCOPED_TRACE (text);
        EXPECT_TRUE (searchIds (text).isEmpty());
    }
    EXPECT_EQ (indexRows(), rowsOfEverySample());

    // A second import into the library its first import and the edits left.
    ASSERT_TRUE (importFresh().wasSuccessful());
    EXPECT_EQ (searchIds ("quartz").size(), 2);
    EXPECT_EQ (indexRows(), rowsOfEverySample());
}

TEST_F (SearchIndexImport, AFailedImportLeavesTheIndexAndItsTriggersAsTheyWere)
{
    struct ShortBusyTimeout
    {
        ShortBusyTimeout() { SQLiteConnection::setBusyTimeoutMs (300); }
        ~ShortBusyTimeout() { SQLiteConnection::setBusyTimeoutMs (SQLiteConnection::defaultBusyTimeoutMs); }
    };
    // Each import stays one transaction, as it is on an idle machine: one cut short on a slow
    // machine commits part of its rows and then removes them, which rightly moves the revision.
    struct OneTransaction
    {
        OneTransaction() { SQLiteWritePace::setTransactionBudgetMs (600'000.0); }
        ~OneTransaction() { SQLiteWritePace::setTransactionBudgetMs (SQLiteWritePace::defaultTransactionBudgetMs); }
    } const oneTransaction;

    struct Case
    {
        const char* cause;
        std::function<SoundbankImportResult()> run;
    };
    const Case cases[] = {
        { "a sample refused halfway, while the trigger is dropped",
          [this]
          {
              db.exec ("CREATE TRIGGER refuseSample BEFORE INSERT ON Sample WHEN NEW.name LIKE '02%Quartz%'"
                       " BEGIN SELECT RAISE(ABORT, 'sample refused'); END;");
              auto result = importFresh();
              db.exec ("DROP TRIGGER refuseSample;");
              return result;
          } },
        { "a step failing after the samples were indexed and the trigger made again",
          [this]
          {
              return importFresh ([] (SQLiteTransaction& transaction, const SonivoSoundbank&)
                                  { SQLiteStatement (transaction, "INSERT INTO NoSuchTable VALUES (1);").execute(); });
          } },
        { "a commit that fails",
          [this]
          {
              // Another connection reads for the whole import: the import writes everything
              // but cannot commit.
              const ShortBusyTimeout shortTimeout;
              sqlite3* reader = nullptr;
              EXPECT_EQ (sqlite3_open (db.getFile().getFullPathName().toRawUTF8(), &reader), SQLITE_OK);
              EXPECT_EQ (sqlite3_exec (reader, "BEGIN; SELECT count(*) FROM Sample;", nullptr, nullptr, nullptr),
                         SQLITE_OK);
              auto result = importFresh();
              sqlite3_exec (reader, "COMMIT;", nullptr, nullptr, nullptr);
              sqlite3_close (reader);
              return result;
          } },
    };

    const auto rowsBefore = indexRows();
    const auto schemaBefore = searchSchema();
    const auto revisionBefore = revision();
    ASSERT_EQ (rowsBefore, rowsOfEverySample());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cause);
        sonivo::test::StderrCapture quiet; // the wrapper's error log
        const auto result = c.run();
        EXPECT_FALSE (result.wasSuccessful());
        EXPECT_EQ (result.errorCode, SoundbankImportResult::databaseFailed);
        EXPECT_TRUE (searchIds ("quartz").isEmpty());
        EXPECT_EQ (indexRows(), rowsBefore);
        EXPECT_EQ (searchSchema(), schemaBefore);
        EXPECT_EQ (revision(), revisionBefore);
    }

    // The per-row trigger still works: a sample written afterwards is found.
    db.exec ("INSERT INTO Sample (name, url, soundbankId, parentId, instrAbbr, bpm, bpmGroup, key, sampleType,"
             " folderType, rating) VALUES ('Quartz Late.wav', 'x/late', 1, 1, 'pad', 0, 0, 'C', 3, 2, 0);");
    EXPECT_EQ (revision(), revisionBefore + 1);
    EXPECT_EQ (searchIds ("quartz"), idsOf ("Quartz Late%"));
    EXPECT_EQ (indexRows(), rowsOfEverySample());
}
} // namespace
