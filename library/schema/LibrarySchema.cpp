#include "library/schema/LibrarySchema.h"

#include "library/schema/DatabaseUpdateTask.h"
#include "library/schema/HandleUnknownInstrumentsPatch.h"
#include "library/schema/SampleSearchIndex.h"
#include "library/schema/SchemaUpdateJob.h"
#include "library/schema/SoundbankCatalogue.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

namespace
{
constexpr auto Integer = SQLiteTable::Integer;
constexpr auto Text = SQLiteTable::Text;
constexpr bool idx = true;
constexpr bool nocase = true;
} // namespace

LibrarySchema::LibrarySchema()
    : tables ({ &soundbank, &unfinishedSoundbank, &soundbankFolder, &sampleAncestor, &sample, &sampleTag, &instrument, &genre,
                &userbankFolder, &userbank, &userbankSample, &vivaroPool, &vivaroPoolSoundbank,
                &sampleSearchRevision }) // last: its triggers watch the sample, tag, folder and instrument tables
{
    declareSoundbankTables();
    declareFolderUrlIndex();
    declareSampleTables();
    declareVocabularyTables();
    declareUserTables();
}

void LibrarySchema::declareSoundbankTables()
{
    soundbank.addColumn ("id", Integer);
    soundbank.addColumn ("fullPathName", Text);
    soundbank.addColumn ("serialPrefix", Text, idx);
    soundbank.addColumn ("title", Text, idx, false, nocase);
    soundbank.addColumn ("genre", Text);
    soundbank.addColumn ("rndEnabled", Integer);
    soundbank.addUpdatePatch ("ALTER TABLE Soundbank ADD COLUMN rndEnabled INTEGER DEFAULT 0;");
    soundbank.addUpdatePatch ("UPDATE Soundbank SET rndEnabled=1 WHERE serialPrefix IN" + getRandomEnabledSerialPrefixes()
                              + ";");

    unfinishedSoundbank.addColumn ("id", Integer);
    unfinishedSoundbank.addColumn ("soundbankId", Integer, idx);
    unfinishedSoundbank.addColumn ("stage", Integer);

    soundbankFolder.addColumn ("id", Integer);
    soundbankFolder.addColumn ("name", Text);
    soundbankFolder.addColumn ("url", Text, false, false, nocase);
    soundbankFolder.addColumn ("soundbankId", Integer, idx);
    soundbankFolder.addColumn ("parentId", Integer);
    soundbankFolder.addColumn ("hierarchyLevel", Integer);
    soundbankFolder.addIndex ("parentId,name,id");

    sampleAncestor.addColumn ("id", Integer);
    sampleAncestor.addColumn ("sampleId", Integer);
    sampleAncestor.addColumn ("folderId", Integer);
    sampleAncestor.addIndex ("folderId,sampleId");
}

void LibrarySchema::declareFolderUrlIndex()
{
    // Revision 1: the folders in URL order, the order of every sample list of the browser, read
    // along an index instead of sorted per list. New tables get it at creation.
    soundbankFolder.addIndex ("url");
    soundbankFolder.addUpdatePatch ("CREATE INDEX IF NOT EXISTS idx_SoundbankFolder_url ON SoundbankFolder (url);");

    // Revision 2: the top folder rows of every soundbank read from the index alone when the
    // library loads its soundbank list, instead of a pass over every folder row.
    soundbankFolder.addIndex ("hierarchyLevel,soundbankId,id,name");
    soundbankFolder.addUpdatePatch ("CREATE INDEX IF NOT EXISTS idx_SoundbankFolder_hierarchyLevel_soundbankId_id_name"
                                    " ON SoundbankFolder (hierarchyLevel,soundbankId,id,name);");
}

void LibrarySchema::declareSampleTables()
{
    sample.addColumn ("id", Integer);
    sample.addColumn ("name", Text);
    sample.addColumn ("url", Text, idx, false, nocase);
    sample.addColumn ("soundbankId", Integer);
    sample.addColumn ("parentId", Integer);
    sample.addColumn ("instrAbbr", Text);
    sample.addColumn ("bpm", Integer);
    sample.addColumn ("bpmGroup", Integer);
    sample.addColumn ("key", Text);
    sample.addColumn ("sampleType", Integer, idx);
    sample.addColumn ("folderType", Integer, idx);
    sample.addColumn ("rating", Integer, idx);

    // The columns the browser's facet filters group and count by.
    for (const auto* columns : { "soundbankId,sampleType", "soundbankId,folderType", "soundbankId,rating",
                                 "soundbankId,key,sampleType", "soundbankId,bpmGroup,sampleType", "key,folderType",
                                 "key,parentId", "key,sampleType", "key,bpmGroup,sampleType", "key,sampleType,bpmGroup",
                                 "instrAbbr,key,sampleType", "bpmGroup,sampleType", "instrAbbr,soundbankId,sampleType",
                                 "instrAbbr,parentId", "parentId,rating", "parentId,folderType", "bpmGroup,parentId",
                                 "bpmGroup,folderType", "sampleType,key" })
        sample.addIndex (columns);

    sample.addUpdatePatch (
        "CREATE INDEX idx_Sample_instrAbbr_sampleType_soundbankId ON Sample (instrAbbr,sampleType,soundbankId);");

    // Revisions 2 and 3: the indexes the browser's facet levels need on large libraries (the
    // key level under a sample-type condition, and the tempo level's group label). New tables
    // get both at creation.
    sample.addUpdatePatch ("CREATE INDEX IF NOT EXISTS idx_Sample_sampleType_key ON Sample (sampleType,key);");
    sample.addUpdatePatch (DbTableSample::bpmGroupLabelIndexSql);

    // Revision 4: every column of a key level's sample list, after the key and sample type its
    // conditions name: a large key level (a third of the samples without a key) reads its list
    // from this index alone instead of every row of the table. New tables get it at creation.
    sample.addIndex ("key,sampleType,parentId,name,url,instrAbbr,bpm,folderType,soundbankId");
    sample.addUpdatePatch ("CREATE INDEX IF NOT EXISTS idx_Sample_key_sampleType_parentId_name_url_instrAbbr_bpm_folderType_soundbankId"
                           " ON Sample (key,sampleType,parentId,name,url,instrAbbr,bpm,folderType,soundbankId);");

    // Revision 5: the folders of a soundbank's or a genre's samples counted from the index
    // alone, instead of a lookup of every sample's row for its folder.
    sample.addIndex ("soundbankId,parentId");
    sample.addUpdatePatch ("CREATE INDEX IF NOT EXISTS idx_Sample_soundbankId_parentId ON Sample (soundbankId,parentId);");

    sampleTag.addColumn ("id", Integer);
    sampleTag.addColumn ("sampleId", Integer);
    sampleTag.addColumn ("tag", Text);
    sampleTag.addIndex ("sampleId,tag");

    // Revision 1: the search index over sample names and tags, with the triggers that keep it
    // current. New tables get it at creation.
    sampleTag.addPatch (std::make_unique<SampleSearchIndexPatch>());
}

void LibrarySchema::declareVocabularyTables()
{
    instrument.addColumn ("id", Integer);
    instrument.addColumn ("abbr", Text, idx);
    instrument.addColumn ("name", Text);
    instrument.addColumn ("nameSortNo", Integer);
    instrument.addColumn ("family", Text);
    instrument.addColumn ("familySortNo", Integer);
    instrument.addColumn ("wideGroup", Text);
    instrument.addColumn ("shortName", Text);
    instrument.addIndex ("family,name,abbr");

    // Revisions 1 to 4 reset the content; from 5 on, resets and the filing of unknown
    // abbreviations alternate, so every upgrade ends with both.
    for (int revision = 1; revision <= 15; ++revision)
    {
        if (revision <= 4 || revision % 2 == 0)
            instrument.addPatch (std::make_unique<ResetContentPatch> (instrument));
        else
            instrument.addPatch (std::make_unique<HandleUnknownInstrumentsPatch>());
    }

    genre.addColumn ("id", Integer);
    genre.addColumn ("name", Text);
    genre.addColumn ("serialPrefix", Text);
    genre.addIndex ("serialPrefix,name");
    genre.addIndex ("name,serialPrefix");
    for (int revision = 1; revision <= 3; ++revision)
        genre.addPatch (std::make_unique<ResetContentPatch> (genre));
}

void LibrarySchema::declareUserTables()
{
    userbankFolder.addColumn ("id", Integer);
    userbankFolder.addColumn ("name", Text, false, false, nocase);
    userbankFolder.addColumn ("url", Text, false, false, nocase);
    userbankFolder.addColumn ("parentId", Integer);
    userbankFolder.addIndex ("parentId,name,id");

    userbank.addColumn ("id", Integer);
    userbank.addColumn ("name", Text, false, false, nocase);
    userbank.addColumn ("url", Text, idx, false, nocase);
    userbank.addColumn ("parentId", Integer);
    userbank.addColumn ("lastModified", Integer);
    userbank.addColumn ("stateXml", Text);
    userbank.addIndex ("parentId,name,id");

    userbankSample.addColumn ("id", Integer);
    userbankSample.addColumn ("name", Text, false, false, nocase);
    userbankSample.addColumn ("userbankId", Integer);
    userbankSample.addColumn ("loopIndex", Integer);
    userbankSample.addColumn ("sampleUrl", Text, false, false, nocase);
    userbankSample.addIndex ("userbankId,loopIndex");

    vivaroPool.addColumn ("id", Integer);
    vivaroPool.addColumn ("name", Text, false, false, nocase);
    vivaroPool.addColumn ("lastModified", Integer);
    vivaroPool.addColumn ("active", Integer);
    vivaroPool.addIndex ("id,name");

    // soundBankTitle holds title texts although it is declared INTEGER; existing files have it so.
    vivaroPoolSoundbank.addColumn ("id", Integer);
    vivaroPoolSoundbank.addColumn ("vivaroPoolId", Integer);
    vivaroPoolSoundbank.addColumn ("soundBankTitle", Integer);
    vivaroPoolSoundbank.addIndex ("id,vivaroPoolId,soundBankTitle");
}

bool LibrarySchema::isCurrent()
{
    SQLiteTransaction reading;
    bool anyNeedsUpdate = false;
    for (auto* table : tables)
        anyNeedsUpdate = anyNeedsUpdate || table->needsUpdate (reading);
    const auto readResult = reading.end();
    return ! anyNeedsUpdate && readResult == 0 && ! reading.getConnection().hasErrors();
}

juce::String LibrarySchema::updateSchema (const UpdateRunner& runner)
{
    // Read first, in a transaction that takes no write lock: a file that is current (every
    // start but the first after an upgrade) needs none, so another program's long write (an
    // import) does not hold up the start.
    if (isCurrent())
        return {};

    // Immediate: the update reads before it writes, and must wait for another program that
    // is writing instead of failing on the lock.
    SQLiteTransaction transaction (SQLiteTransaction::Locking::immediate);

    bool anyNeedsUpdate = false;
    for (auto* table : tables)
        anyNeedsUpdate = table->needsUpdate (transaction) || anyNeedsUpdate; // every table is asked

    if (anyNeedsUpdate)
    {
        SchemaUpdateJob job (tables, transaction);
        runner (job);
    }

    const auto wasFailed = transaction.isFailed();
    const auto endResult = transaction.end();

    if (wasFailed || endResult != 0)
    {
        const auto errors = transaction.getConnection().getErrorText();
        return errors.isNotEmpty() ? errors : juce::String ("The library database could not be updated.");
    }

    return {};
}

juce::String LibrarySchema::removeStaleInstrumentRow()
{
    SQLiteTransaction transaction;
    {
        // Looked for first: a delete takes the write lock even when it finds nothing, and would
        // wait for another program's write at every start.
        SQLiteStatement find (transaction, "SELECT 1 FROM Instrument WHERE abbr='cut' AND name='Scratch' LIMIT 1;");
        find.next();
        if (find.hasRow())
        {
            SQLiteStatement remove (transaction, "DELETE FROM Instrument WHERE abbr='cut' AND name='Scratch';");
            remove.execute();
        }
    }
    transaction.end();
    return transaction.getConnection().getErrorText();
}

juce::String LibrarySchema::issuePageCachePragma()
{
    SQLiteConnection connection (SQLiteDatabase().getPath());
    {
        SQLiteStatement pragma (connection, "PRAGMA cache_size=30000;");
        pragma.next();
    }
    return connection.getErrorText();
}

void LibrarySchema::runInProgressWindow (SchemaUpdateJob& job)
{
    DatabaseUpdateTask::runModal (job);
}
