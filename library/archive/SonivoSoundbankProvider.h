#pragma once

#include "library/items/SonivoSoundbank.h"

class SQLiteTransaction;

namespace VXArchive
{
class VXFileArchiveReader;
}

#include <atomic>
#include <functional>
#include <memory>

/** The outcome of one soundbank import: the new soundbank, or an error code and text. */
struct SoundbankImportResult
{
    enum ErrorCode
    {
        archiveUnusable = 0, ///< nothing was written to the library
        databaseFailed = 1   ///< the import's transaction was rolled back
    };

    bool wasSuccessful() const noexcept { return soundbank != nullptr; }
    /** Nothing was imported: a soundbank of this archive was installed already (see
        SonivoSoundbankProvider::Options::findInstalled). */
    bool wasInstalledBefore() const noexcept { return installedId >= 0; }

    SonivoSoundbank::Ptr soundbank; ///< id set, top folder built; null on failure
    int errorCode = archiveUnusable;
    juce::String errorText;
    juce::int64 installedId = -1;            ///< the soundbank found installed, or -1
    juce::Array<juce::int64> replacedIds;    ///< the soundbanks this one replaced
};

/** What an import does besides writing the soundbank's rows (SonivoSoundbankProvider). */
struct SoundbankImportOptions
{
    /** Writes the caller's rows for the new soundbank (its id set) in the import's transaction. */
    using RowsStep = std::function<void (SQLiteTransaction&, const SonivoSoundbank&)>;

    SoundbankImportOptions() = default;
    SoundbankImportOptions (RowsStep rows) : beforeCommit (std::move (rows)) {}

    /** Writes the caller's rows for the new soundbank in the import's last transaction. */
    RowsStep beforeCommit;
    /** The id of an installed soundbank that makes the import needless, or -1; asked in the
        import's first transaction, under the import lock. */
    std::function<juce::int64 (SQLiteTransaction&)> findInstalled;
    /** Installed soundbanks of the same title (exact; an archive without a title matches none
        by title) or of the same archive path are replaced. */
    bool replaceSameTitleOrArchive = false;
};

/** Turns a soundbank archive into library rows: one Soundbank row, the SoundbankFolder rows of
    the top folder and of every folder on the path of a WAV member, one Sample row per WAV
    member (attributes from its file name) and the SampleAncestor rows linking each sample to
    every folder above it.

    Another program (the player, while the downloader imports) must get the file meanwhile, so
    the rows are written in short transactions (SQLiteWritePace) that give the waiting
    connections their turn between them. Until the last of them the new soundbank is marked
    unfinished (UnfinishedSoundbanks), so no list shows it half written; the last transaction
    writes the caller's rows, replaces the soundbanks the archive replaces and unmarks the new
    one, all at once. A failure removes the rows written so far; a process killed meanwhile
    leaves them marked, and the next import removes them.

    Imports run one at a time across processes: each holds the import lock (a FileLock beside
    the library file) from its first write to its end, so two programs importing the same
    archive at once never both write it, and what is marked unfinished when an import begins
    is known to be left over.

    Archive and metadata problems come back as archiveUnusable errors with the user texts below
    before any database access; database failures as databaseFailed with the texts the SQLite
    layer collected. The only row that may outlive a failed import is a genre row written by
    the soundbank's constructor in its own transaction.

    Progress: values from 0.05 to below 0.9 in order, one report per step and per member.

    Options. A caller whose own rows must stand or fall with the soundbank's (the library's
    pool membership) passes a step that writes them in the last transaction; an error it leaves
    on the transaction's connection fails the import like any other. A caller that imports an
    archive only when it is not installed yet (the player) passes findInstalled, asked under the
    import lock before anything is written. A caller that replaces what it installed before (the
    downloader) asks for the installed soundbanks of the same title (compared exactly) or the
    same archive path to be replaced: each sample of a replaced soundbank that the new one still
    holds at the same place (its path below the title) hands its rating and tags on to the new
    sample, and the replaced soundbank's rows are removed after the new one is in. Vivaro pools
    name soundbanks by title and so keep their members.

    Each transaction's samples reach the search index, and raise the search revision, in one
    statement each after the last of them (SampleSearchIndex::suspendSampleIndexing,
    SampleSearchRevision::suspendForSampleInsertions).

    Once committed, SQLite's statistics are gathered again when the import left them outdated
    (LibraryStatistics), so that the browser's queries keep their indexes as the library grows.

    Threads: runs wholly on the caller's thread (the import task's thread in the player); the
    atomic progress may be read from any thread.
*/
class SonivoSoundbankProvider
{
public:
    using ProgressCallback = std::function<void (double)>;
    using RowsStep = SoundbankImportOptions::RowsStep;

    using Options = SoundbankImportOptions;

    /** The archive's "Info.plist" member as XML, or why it cannot be had. */
    struct InfoPlist
    {
        std::unique_ptr<juce::XmlElement> root; ///< null on failure
        juce::String error;                     ///< one of the archiveUnusable texts below
    };

    /** The metadata step of an import, on its own: reads only. Tells progress 0.5, 0.7 and 1.0
        (fractions of the step) as it goes. Errors, by cause: the reader's result ("The
        specified soundbank is empty." and the like), no top-level "Info.plist" member ("The
        soundbank you specified doesn't contain required metadata information"), a member that
        cannot be opened or is empty ("Could not read the required metadata from soundbank file
        [1]" and "[2]"), and a text that BoundedXmlReader refuses or cannot parse ("Failed to
        parse metadata xml: " and its reason, which names the member and the archive). */
    static InfoPlist readInfoPlist (const VXArchive::VXFileArchiveReader& reader, const ProgressCallback& progress = {});

    static SoundbankImportResult loadFromArchive (const juce::File& archive, std::atomic<double>& progress,
                                                  const Options& options = {});
    static SoundbankImportResult loadFromArchive (const juce::File& archive, const ProgressCallback& progress,
                                                  const Options& options = {});

    /** The lock file that imports of the library file at databasePath take. */
    static juce::File getImportLockFile (const juce::String& databasePath);

    SonivoSoundbankProvider() = delete;

private:
    class Import;
};
