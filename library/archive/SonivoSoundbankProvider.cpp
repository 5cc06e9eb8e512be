/*
 * Imports a soundbank archive into the library database in a series of transactions. Import::run
 * reads Info.plist, waits for the import lock, clears unfinished soundbanks and lets writeRows
 * store the soundbank, its folders and its samples. The soundbank's row is marked unfinished from
 * the first transaction until the last, so a run cut short leaves marked rows for the next import
 * to remove. An error in writeRows goes through fail, which rolls back the open transaction and
 * removes what earlier ones committed. Search triggers are suspended at the start of each sample
 * batch and restored before its commit.
 */
#include "library/archive/SonivoSoundbankProvider.h"

#include "controllable/toolbox/BoundedXmlReader.h"
#include "library/archive/SampleNameGrammar.h"
#include "library/archive/SampleUrlPaths.h"
#include "library/archive/VXFileArchiveReader.h"
#include "library/items/SoundbankFolder.h"
#include "library/items/SoundbankSample.h"
#include "library/schema/HandleUnknownInstrumentsPatch.h"
#include "library/schema/LibraryStatistics.h"
#include "library/schema/SampleSearchIndex.h"
#include "library/schema/SampleSearchRevision.h"
#include "library/schema/UnfinishedSoundbanks.h"
#include "library/sqlite/FileLock.h"
#include "library/sqlite/SQLiteConnection.h"
#include "library/sqlite/SQLiteDatabase.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "library/sqlite/SQLiteWritePace.h"

#include <cstdio>
#include <vector>

namespace
{
SoundbankImportResult failure (int code, const juce::String& text)
{
    SoundbankImportResult result;
    result.errorCode = code;
    result.errorText = text;
    return result;
}

juce::String readerErrorText (int readerResult)
{
    using Reader = VXArchive::VXFileArchiveReader;
    switch (readerResult)
    {
        case Reader::emptyDirectory: return "The specified soundbank is empty.";
        case Reader::badFormat: return "The specified file is not a valid Sonivo soundbank.";
        case Reader::emptyFile: return "The specified file is not accessible.";
        case Reader::noSuchFile: return "The specified file does not exist.";
        default: return "The soundbank you specified could not be opened.";
    }
}

juce::String bpmGroupOf (int bpm, bool isOneShot)
{
    if (isOneShot || bpm < 30)
        return " (N/A)";

    // Integer division rounds down to the ten: 95 gives "090 - 100" and 100 gives "100 - 110", so
    // the upper number belongs to the next group. One-shots and tempos below 30 have no group.
    const auto low = bpm / 10 * 10;
    return juce::String::formatted ("%03d - %03d", low, low + 10);
}
} // namespace

// Returns the parsed property list, or a null root with the text to show. The fractions reported
// run up to 1 for this step alone; the caller scales them. An empty progress callback is accepted.
SonivoSoundbankProvider::InfoPlist SonivoSoundbankProvider::readInfoPlist (const VXArchive::VXFileArchiveReader& reader,
                                                                          const ProgressCallback& progress)
{
    const auto report = [&progress] (double fraction)
    {
        if (progress)
            progress (fraction);
    };
    if (reader.result != VXArchive::VXFileArchiveReader::opened)
        return { nullptr, readerErrorText (reader.result) };

    report (0.5);
    const auto index = reader.indexOf ("Info.plist");
    if (index < 0)
        return { nullptr, "The soundbank you specified doesn't contain required metadata information" };

    report (0.7);
    std::unique_ptr<juce::InputStream> stream (reader.createEntryStream ((size_t) index));
    if (stream == nullptr)
        return { nullptr, "Could not read the required metadata from soundbank file [1]" };

    const auto text = stream->readEntireStreamAsString();
    if (text.isEmpty())
        return { nullptr, "Could not read the required metadata from soundbank file [2]" };

    // Bounded: a soundbank is outside input, and a hostile property list must not take the
    // reading thread's stack (BoundedXmlReader).
    auto read = tvnControllableToolbox::BoundedXmlReader::parse (text, "Info.plist in " + reader.file.getFileName().quoted());
    report (1.0);
    if (! read.wasOk())
        return { nullptr, "Failed to parse metadata xml: " + read.error };
    return { std::move (read.element), {} };
}

/** The state of one loadFromArchive call. */
class SonivoSoundbankProvider::Import
{
public:
    Import (const juce::File& archiveFile, const ProgressCallback& progressCallback, const Options& importOptions)
        : archive (archiveFile), report (progressCallback), options (importOptions), reader (archiveFile)
    {
    }

    SoundbankImportResult run()
    {
        // Read before the lock is taken, so an unusable archive fails without waiting for another
        // import and without touching the database.
        auto metadata = readInfoPlist (reader, [this] (double fraction) { reportMetadataFraction (fraction); });
        if (metadata.root == nullptr)
            return failure (SoundbankImportResult::archiveUnusable, metadata.error);

        report (0.15);
        const auto path = SQLiteDatabase().getPath();
        // Another import of either program works until its end first; a lock file that cannot
        // be made (a folder without write access) excludes nobody, and the writes then fail.
        FileLock importLock (getImportLockFile (path));
        // Waits without a time limit. The lock lives until run returns and so covers the removal
        // of replaced rows and the statistics as well as the writes.
        importLock.lockWithin (-1);
        // Nobody else writes now: whatever is marked unfinished was left by an import or removal
        // cut short. What cannot be removed now stays marked, out of every list.
        UnfinishedSoundbanks::removeAll();

        auto result = writeRows (std::move (metadata.root));
        if (result.wasSuccessful())
        {
            // The replaced soundbanks were marked in the committed transaction; if the process
            // ends before this loop does, the next import's removeAll finds them.
            for (auto id : result.replacedIds)
                UnfinishedSoundbanks::removeRows (id);

            // After the commit, on a handle of its own: a failure here loses no row and leaves
            // the statistics as they were.
            SQLiteConnection connection (path, SQLiteConnection::Reuse::pooled);
            LibraryStatistics::refreshIfOutdated (connection);
        }
        return result;
    }

private:
    // Metadata takes the stretch from 0.05 to 0.15 of the whole: the reported 0.5 becomes 0.1, 0.7
    // becomes 0.12 and 1.0 becomes 0.15.
    void reportMetadataFraction (double fraction) { report (0.05 + 0.1 * fraction); }

    SoundbankImportResult writeRows (std::unique_ptr<juce::XmlElement> metadata)
    {
        // May use the property list only while constructing: the tree is freed on the next line.
        soundbank = new SonivoSoundbank (archive.getFullPathName(), metadata.get());
        metadata.reset();

        // The first transaction: the soundbank's row, marked unfinished, and its top folder.
        if (! pace.begin())
            return fail (pace.current().getConnection().getErrorText());
        // Good only for the transaction open now. The sample loop can end it and begin another, so
        // the pointer is fetched again afterwards.
        auto* transaction = &pace.current();
        if (options.findInstalled != nullptr)
        {
            // Asked under the import lock, so a soundbank that another import finished while this
            // one waited is found. An id of 0 or more ends the import before it has written a row.
            if (const auto installed = options.findInstalled (*transaction); installed >= 0)
            {
                pace.end();
                soundbank->releaseRootFolder();
                SoundbankImportResult result;
                result.installedId = installed;
                return result;
            }
        }
        {
            SQLiteStatement insert (*transaction, "INSERT INTO Soundbank VALUES (NULL, ?, ?, ?, ?, 0);");
            insert.bindText (1, archive.getFullPathName());
            insert.bindText (2, soundbank->getSerialPrefix());
            insert.bindText (3, soundbank->getTitle());
            insert.bindText (4, soundbank->getGenre());
            soundbank->setId (insert.insert());
        }
        auto& first = transaction->getConnection();
        // Marking shares the transaction with the insert, so the row is never committed without
        // its mark.
        if (first.hasErrors() || ! UnfinishedSoundbanks::mark (*transaction, soundbank->getId(), UnfinishedSoundbanks::importing))
            return fail (first.getErrorText());

        auto* rootFolder = new SoundbankFolder (soundbank->getTitle(), 0, soundbank.get());
        soundbank->setRootFolder (rootFolder);
        if (auto error = rootFolder->insertRow (*transaction); error.isNotEmpty())
            return fail (error);
        if (! beginSamples())
            return fail (pace.current().getConnection().getErrorText());

        report (0.2);
        const auto numMembers = reader.entryPaths.size();
        for (int i = 0; i < numMembers; ++i)
        {
            // Counts members of every kind, samples or not: i = 50 of 200 gives 0.2 + 0.7 * 50 /
            // 200 = 0.375. The product is a double, so nothing is lost to integer division, and an
            // archive without members never gets here.
            report (0.2 + 0.7 * i / numMembers);
            const auto& memberPath = reader.entryPaths[i];
            if (! SampleUrlPaths::isSampleMember (memberPath))
                continue;

            // Asked between two samples, so a sample and its ancestor rows share one transaction.
            if (pace.isDue())
            {
                // Before the commit, so that each committed state has its triggers in place and
                // its samples indexed.
                if (! endSamples())
                    return fail (pace.current().getConnection().getErrorText());
                // The transaction is over after end, which is why the text comes from pace and not
                // from a connection.
                if (pace.end() != 0)
                    return fail (pace.getErrorText());
                if (! pace.begin() || ! beginSamples())
                    return fail (pace.current().getConnection().getErrorText());
            }
            if (! writeSample (pace.current(), memberPath))
                return fail (pace.current().getConnection().getErrorText());
        }
        if (! endSamples())
            return fail (pace.current().getConnection().getErrorText());

        // The last transaction: what stands or falls with the soundbank, then it is shown.
        transaction = &pace.current();
        auto& connection = transaction->getConnection();
        HandleUnknownInstrumentsPatch::addUnknownInstruments (*transaction);
        if (options.beforeCommit != nullptr && ! connection.hasErrors())
            options.beforeCommit (*transaction, *soundbank);

        SoundbankImportResult result;
        // In the same transaction as the unmarking: the commit hides the old soundbanks and shows
        // the new one in one step, and a rollback keeps the old ones.
        if (options.replaceSameTitleOrArchive && ! connection.hasErrors())
            result.replacedIds = replaceInstalled (*transaction);
        if (! connection.hasErrors())
            UnfinishedSoundbanks::unmark (*transaction, soundbank->getId());
        if (connection.hasErrors())
            return fail (connection.getErrorText());

        // A commit can still fail (another connection kept its read lock past the busy
        // timeout); the rows are then not shown and the import must not report success.
        if (pace.end() != 0)
            return fail (pace.getErrorText());

        result.soundbank = soundbank;
        return result;
    }

    /** In the current transaction: leaves the search's triggers out while samples are written
        (SampleSearchIndex, SampleSearchRevision); false on a failure. */
    bool beginSamples()
    {
        auto& transaction = pace.current();
        // The two flags record what was really suspended, because endSamples must resume just
        // that. After an error the second suspension is not tried.
        indexingSuspended = SampleSearchIndex::suspendSampleIndexing (transaction);
        revisionSuspended = ! transaction.getConnection().hasErrors()
                            && SampleSearchRevision::suspendForSampleInsertions (transaction);
        return ! transaction.getConnection().hasErrors();
    }

    /** Indexes the samples written in the current transaction and brings the triggers back. */
    bool endSamples()
    {
        auto& transaction = pace.current();
        return ! ((indexingSuspended && SampleSearchIndex::resumeSampleIndexing (transaction, soundbank->getId()) != 0)
                  || (revisionSuspended && SampleSearchRevision::resumeAfterSampleInsertions (transaction) != 0)
                  || transaction.getConnection().hasErrors());
    }

    /** The installed soundbanks that this one replaces, each handing on what the user said of
        its samples and marked for removal; in the last transaction. */
    juce::Array<juce::int64> replaceInstalled (SQLiteTransaction& transaction)
    {
        struct Replaced
        {
            juce::int64 id;
            juce::String title;
        };
        std::vector<Replaced> replaced;
        {
            // Matches by exact title or by archive path. The test for an empty title keeps two
            // untitled soundbanks from different files from replacing each other. The new row
            // itself and unfinished ones are left out.
            SQLiteStatement select (transaction, "SELECT id, title FROM Soundbank WHERE ((?1<>'' AND title=?1 COLLATE BINARY) OR fullPathName=?2)"
                                                 " AND id<>?3" + UnfinishedSoundbanks::excluding (transaction, "id")
                                                     + " ORDER BY id;");
            select.bindText (1, soundbank->getTitle());
            select.bindText (2, archive.getFullPathName());
            select.bindInt64 (3, soundbank->getId());
            select.next();
            for (auto& row = select.getResult(); row.moveNext();)
                replaced.push_back ({ row.getInt64 (0), row.getText (1) });
        }

        juce::Array<juce::int64> ids;
        // Works on the collected list after the query's scope has ended, so the marks set here
        // cannot disturb the rows being read. Ids rise: if the same sample is rated in soundbanks
        // 3 and 7, the rating from 7 is written last and stays, while tags from both are kept.
        for (const auto& old : replaced)
        {
            handOnUserData (transaction, old.id, old.title);
            UnfinishedSoundbanks::mark (transaction, old.id, UnfinishedSoundbanks::replaced);
            ids.add (old.id);
        }
        return ids;
    }

    /** The rating and tags of each sample of the old soundbank that the user rated or tagged
        go to the new sample at the same place below the title. */
    void handOnUserData (SQLiteTransaction& transaction, juce::int64 oldId, const juce::String& oldTitle)
    {
        // Replaces the title part of the URL: "sonivo:Old/Drums/a.wav" is looked up as
        // "sonivo:New/Drums/a.wav". A sample whose folder or file name changed has no counterpart,
        // and its rating and tags are not carried over.
        const auto oldPrefix = "sonivo:" + oldTitle + "/";
        const auto newPrefix = "sonivo:" + soundbank->getTitle() + "/";

        SQLiteStatement marked (transaction, "SELECT s.id, s.url, s.rating FROM Sample s WHERE s.soundbankId=?1 AND (s.rating<>0"
                                             " OR EXISTS (SELECT 1 FROM SampleTag t WHERE t.sampleId=s.id)) ORDER BY s.id;");
        SQLiteStatement findNew (transaction, "SELECT id, url FROM Sample WHERE url=?1 AND soundbankId=?2;");
        SQLiteStatement rate (transaction, "UPDATE Sample SET rating=?1 WHERE id=?2;");
        SQLiteStatement tag (transaction, "INSERT INTO SampleTag (sampleId, tag) SELECT ?1, o.tag FROM SampleTag o"
                                          " WHERE o.sampleId=?2 AND NOT EXISTS (SELECT 1 FROM SampleTag n"
                                          " WHERE n.sampleId=?1 AND n.tag=o.tag) ORDER BY o.id;");
        marked.bindInt64 (1, oldId);
        marked.next();
        for (auto& row = marked.getResult(); row.moveNext();)
        {
            const auto oldUrl = row.getText (1);
            if (! oldUrl.startsWith (oldPrefix))
                continue;
            const auto newUrl = newPrefix + oldUrl.substring (oldPrefix.length());

            // The URL index compares without case: the sample is the one spelled exactly so.
            juce::int64 newSampleId = -1;
            findNew.reset();
            findNew.bindText (1, newUrl);
            findNew.bindInt64 (2, soundbank->getId());
            findNew.next();
            for (auto& candidate = findNew.getResult(); candidate.moveNext();)
                if (candidate.getText (1) == newUrl)
                    newSampleId = candidate.getInt64 (0);
            if (newSampleId < 0)
                continue;

            // A sample that was only tagged arrives with rating 0, which must not overwrite a
            // rating handed on from another soundbank.
            if (const auto rating = row.getInt (2); rating != 0)
            {
                rate.reset();
                rate.bindInt (1, rating);
                rate.bindInt64 (2, newSampleId);
                rate.execute();
            }
            tag.reset();
            tag.bindInt64 (1, newSampleId);
            tag.bindInt64 (2, row.getInt64 (0));
            tag.execute();
        }
    }

    bool writeSample (SQLiteTransaction& transaction, const juce::String& path)
    {
        const auto folderPath = SampleUrlPaths::folderPathOf (path);
        const auto fileName = SampleUrlPaths::fileNameOf (path);

        auto* folder = soundbank->getFolderForPath (folderPath, transaction);
        SoundbankSample::Ptr sample (new SoundbankSample (fileName, soundbank.get(), folder));

        const auto attributes = SampleNameGrammar::parse (fileName);
        const auto family = familyOf (transaction, attributes.instrumentAbbreviation);
        const auto key = attributes.isOneShot ? juce::String (SampleNameGrammar::noKey)
                                              : SampleNameGrammar::finalKey (attributes.keyCandidate, family);

        if (attributes.diagnosed)
        {
            // Names the soundbank below the diagnostic line that parse wrote, which names only the
            // file.
            std::fputs ((soundbank->getTitle() + "\n").toRawUTF8(), stderr);
            std::fflush (stderr);
        }

        // The first sample of a run with the same folder path decides for the whole run: after a
        // "mix" file, a "Gtr" file in that folder gets sample type 2 but folder type 1. Coming
        // back to a folder later decides anew, so the result depends on the stored order.
        if (folderPath != previousFolderPath)
        {
            mixFolder = attributes.instrumentAbbreviation == "mix";
            previousFolderPath = folderPath;
        }

        // One-shot outranks mix: a one-shot with the abbreviation "mix" is stored as 3, though it
        // can still make its folder a mix folder.
        const auto sampleType = attributes.isOneShot ? 3 : (attributes.instrumentAbbreviation == "mix" ? 1 : 2);
        const auto folderType = mixFolder ? 1 : 2;

        juce::int64 sampleId = -1;
        {
            // Every text here comes from the archive: bound, never written into the SQL.
            SQLiteStatement insert (transaction, "INSERT INTO Sample VALUES (NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0);");
            insert.bindText (1, fileName);
            insert.bindText (2, sample->getUrl());
            insert.bindInt64 (3, soundbank->getId());
            insert.bindInt64 (4, folder != nullptr ? folder->getId() : -1);
            insert.bindText (5, attributes.instrumentAbbreviation);
            insert.bindInt (6, attributes.bpm);
            insert.bindText (7, bpmGroupOf (attributes.bpm, attributes.isOneShot));
            insert.bindText (8, key);
            insert.bindInt (9, sampleType);
            insert.bindInt (10, folderType);
            sampleId = insert.insert();
        }

        auto& connection = transaction.getConnection();
        if (! connection.hasErrors())
        {
            SQLiteStatement ancestor (transaction, "INSERT INTO SampleAncestor VALUES (null, ?, ?)");
            for (auto* f = folder; f != nullptr && ! connection.hasErrors(); f = f->getParentFolder())
            {
                ancestor.reset();
                ancestor.bindInt64 (1, sampleId);
                ancestor.bindInt64 (2, f->getId());
                ancestor.insert();
            }
        }

        return ! connection.hasErrors();
    }

    // An abbreviation without a row in Instrument counts as "OTHER", which leaves the key standing
    // in finalKey.
    static juce::String familyOf (SQLiteTransaction& transaction, const juce::String& abbreviation)
    {
        SQLiteStatement query (transaction, "SELECT family,name,shortName FROM Instrument WHERE abbr=?;");
        query.bindText (1, abbreviation);
        query.next();
        return query.hasRow() ? query.getResult().getText (0) : juce::String ("OTHER");
    }

    /** Ends the current transaction with a rollback, removes the rows written so far and
        reports the texts (or a general text when there are none). */
    SoundbankImportResult fail (const juce::String& text)
    {
        if (pace.isOpen())
        {
            // The failed flag makes end roll back instead of commit.
            pace.current().setFailed (true);
            pace.end();
        }
        // Read before the soundbank is released. An id above 0 means that the row was inserted,
        // and earlier transactions of this import may be committed already, which a rollback
        // cannot undo; removeRows deletes those rows.
        const auto id = soundbank->getId();
        soundbank->releaseRootFolder();
        soundbank = nullptr;
        if (id > 0)
            UnfinishedSoundbanks::removeRows (id);
        return failure (SoundbankImportResult::databaseFailed,
                        text.isNotEmpty() ? text : juce::String ("The library database could not be written."));
    }

    const juce::File archive;
    // Both this and options are references to the caller's arguments, so an Import must not
    // outlive the loadFromArchive call.
    const ProgressCallback& report;
    const Options& options;
    VXArchive::VXFileArchiveReader reader;
    SQLiteWritePace pace;
    SonivoSoundbank::Ptr soundbank;
    juce::String previousFolderPath;
    bool mixFolder = false;
    bool indexingSuspended = false;
    bool revisionSuspended = false;
};

// progress is called here without a test, so it must hold a function. The values that follow stay
// below 0.9: the end of the import shows in the return, not in a final 1.0.
SoundbankImportResult SonivoSoundbankProvider::loadFromArchive (const juce::File& archive, const ProgressCallback& progress,
                                                               const Options& options)
{
    progress (0.05);
    return Import (archive, progress, options).run();
}

SoundbankImportResult SonivoSoundbankProvider::loadFromArchive (const juce::File& archive, std::atomic<double>& progress,
                                                               const Options& options)
{
    // The lambda holds a reference to the caller's atomic, which is enough as the import runs to
    // its end inside this call.
    return loadFromArchive (archive, ProgressCallback ([&progress] (double value) { progress.store (value); }), options);
}

juce::File SonivoSoundbankProvider::getImportLockFile (const juce::String& databasePath)
{
    // The lock belongs to one database: "library.db" gives "library.db-import" beside it, so
    // imports into different databases do not wait for each other.
    return juce::File (databasePath + "-import");
}
