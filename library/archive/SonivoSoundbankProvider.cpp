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
#include "library/sqlite/SQLiteConnection.h"
#include "library/sqlite/SQLiteDatabase.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

#include <cstdio>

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

    const auto low = bpm / 10 * 10;
    return juce::String::formatted ("%03d - %03d", low, low + 10);
}
} // namespace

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
    Import (const juce::File& archiveFile, const ProgressCallback& progressCallback, const RowsStep& callerRows)
        : archive (archiveFile), report (progressCallback), beforeCommit (callerRows), reader (archiveFile)
    {
    }

    SoundbankImportResult run()
    {
        auto metadata = readInfoPlist (reader, [this] (double fraction) { reportMetadataFraction (fraction); });
        if (metadata.root == nullptr)
            return failure (SoundbankImportResult::archiveUnusable, metadata.error);

        auto result = writeRows (std::move (metadata.root));
        if (result.wasSuccessful())
        {
            // After the commit, on a handle of its own: a failure here loses no row and leaves
            // the statistics as they were.
            SQLiteConnection connection (SQLiteDatabase().getPath(), SQLiteConnection::Reuse::pooled);
            LibraryStatistics::refreshIfOutdated (connection);
        }
        return result;
    }

private:
    void reportMetadataFraction (double fraction) { report (0.05 + 0.1 * fraction); }

    SoundbankImportResult writeRows (std::unique_ptr<juce::XmlElement> metadata)
    {
        report (0.15);
        SQLiteTransaction transaction;
        auto& connection = transaction.getConnection();

        soundbank = new SonivoSoundbank (archive.getFullPathName(), metadata.get());
        metadata.reset();

        {
            SQLiteStatement insert (transaction, "INSERT INTO Soundbank VALUES (NULL, ?, ?, ?, ?, 0);");
            insert.bindText (1, archive.getFullPathName());
            insert.bindText (2, soundbank->getSerialPrefix());
            insert.bindText (3, soundbank->getTitle());
            insert.bindText (4, soundbank->getGenre());
            soundbank->setId (insert.insert());
        }
        if (connection.hasErrors())
            return fail (transaction, connection.getErrorText());

        auto* rootFolder = new SoundbankFolder (soundbank->getTitle(), 0, soundbank.get());
        soundbank->setRootFolder (rootFolder);
        if (auto error = rootFolder->insertRow (transaction); error.isNotEmpty())
            return fail (transaction, error);

        // The search's triggers on sample insertions are left out while the samples are written
        // and do their work once after the last (SampleSearchIndex, SampleSearchRevision); on a
        // failure the rollback brings them back.
        const auto indexingSuspended = SampleSearchIndex::suspendSampleIndexing (transaction);
        const auto revisionSuspended = ! connection.hasErrors()
                                       && SampleSearchRevision::suspendForSampleInsertions (transaction);
        if (connection.hasErrors())
            return fail (transaction, connection.getErrorText());

        report (0.2);
        const auto numMembers = reader.entryPaths.size();
        for (int i = 0; i < numMembers; ++i)
        {
            report (0.2 + 0.7 * i / numMembers);
            const auto& path = reader.entryPaths[i];
            if (! SampleUrlPaths::isSampleMember (path))
                continue;

            if (! writeSample (transaction, path))
                return fail (transaction, connection.getErrorText());
        }

        if ((indexingSuspended && SampleSearchIndex::resumeSampleIndexing (transaction, soundbank->getId()) != 0)
            || (revisionSuspended && SampleSearchRevision::resumeAfterSampleInsertions (transaction) != 0))
            return fail (transaction, connection.getErrorText());

        HandleUnknownInstrumentsPatch::addUnknownInstruments (transaction);
        if (beforeCommit != nullptr && ! connection.hasErrors())
            beforeCommit (transaction, *soundbank);
        if (connection.hasErrors())
            return fail (transaction, connection.getErrorText());

        // A commit can still fail (another connection kept its read lock past the busy
        // timeout); the rows are then gone and the import must not report success.
        if (transaction.end() != 0)
        {
            soundbank->releaseRootFolder();
            return failure (SoundbankImportResult::databaseFailed, connection.getErrorText());
        }

        SoundbankImportResult result;
        result.soundbank = soundbank;
        return result;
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
            std::fputs ((soundbank->getTitle() + "\n").toRawUTF8(), stderr);
            std::fflush (stderr);
        }

        if (folderPath != previousFolderPath)
        {
            mixFolder = attributes.instrumentAbbreviation == "mix";
            previousFolderPath = folderPath;
        }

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

    static juce::String familyOf (SQLiteTransaction& transaction, const juce::String& abbreviation)
    {
        SQLiteStatement query (transaction, "SELECT family,name,shortName FROM Instrument WHERE abbr=?;");
        query.bindText (1, abbreviation);
        query.next();
        return query.hasRow() ? query.getResult().getText (0) : juce::String ("OTHER");
    }

    SoundbankImportResult fail (SQLiteTransaction& transaction, const juce::String& text)
    {
        transaction.setFailed (true);
        transaction.end();
        soundbank->releaseRootFolder();
        soundbank = nullptr;
        return failure (SoundbankImportResult::databaseFailed, text);
    }

    const juce::File archive;
    const ProgressCallback& report;
    const RowsStep& beforeCommit;
    VXArchive::VXFileArchiveReader reader;
    SonivoSoundbank::Ptr soundbank;
    juce::String previousFolderPath;
    bool mixFolder = false;
};

SoundbankImportResult SonivoSoundbankProvider::loadFromArchive (const juce::File& archive, const ProgressCallback& progress,
                                                               const RowsStep& beforeCommit)
{
    progress (0.05);
    return Import (archive, progress, beforeCommit).run();
}

SoundbankImportResult SonivoSoundbankProvider::loadFromArchive (const juce::File& archive, std::atomic<double>& progress,
                                                               const RowsStep& beforeCommit)
{
    return loadFromArchive (archive, ProgressCallback ([&progress] (double value) { progress.store (value); }),
                            beforeCommit);
}
