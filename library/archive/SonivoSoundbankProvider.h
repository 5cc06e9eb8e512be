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

    SonivoSoundbank::Ptr soundbank; ///< id set, top folder built; null on failure
    int errorCode = archiveUnusable;
    juce::String errorText;
};

/** Turns a soundbank archive into library rows: one Soundbank row, the SoundbankFolder rows of
    the top folder and of every folder on the path of a WAV member, one Sample row per WAV
    member (attributes from its file name) and the SampleAncestor rows linking each sample to
    every folder above it, all in one transaction that is rolled back when any statement fails.

    Archive and metadata problems come back as archiveUnusable errors with the user texts below
    before any database access; database failures as databaseFailed with the texts the SQLite
    layer collected. The only row that may outlive a failed import is a genre row written by
    the soundbank's constructor in its own transaction.

    Progress: values from 0.05 to below 0.9 in order, one report per step and per member.

    A caller whose own rows must stand or fall with the soundbank's (the library's pool
    membership) passes a step that writes them in the import's transaction once every row of
    the soundbank is written; an error it leaves on the transaction's connection fails the
    import like any other, so a killed process leaves all of those rows or none.

    The samples reach the search index, and raise the search revision, in one statement each
    after the last of them, in the same transaction (SampleSearchIndex::suspendSampleIndexing,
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
    /** Writes the caller's rows for the new soundbank (its id set) in the import's transaction. */
    using RowsStep = std::function<void (SQLiteTransaction&, const SonivoSoundbank&)>;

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
                                                  const RowsStep& beforeCommit = {});
    static SoundbankImportResult loadFromArchive (const juce::File& archive, const ProgressCallback& progress,
                                                  const RowsStep& beforeCommit = {});

    SonivoSoundbankProvider() = delete;

private:
    class Import;
};
