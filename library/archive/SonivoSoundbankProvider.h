#pragma once

#include "library/items/SonivoSoundbank.h"

#include <atomic>
#include <functional>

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

    Threads: runs wholly on the caller's thread (the import task's thread in the player); the
    atomic progress may be read from any thread.
*/
class SonivoSoundbankProvider
{
public:
    using ProgressCallback = std::function<void (double)>;

    static SoundbankImportResult loadFromArchive (const juce::File& archive, std::atomic<double>& progress);
    static SoundbankImportResult loadFromArchive (const juce::File& archive, const ProgressCallback& progress);

    SonivoSoundbankProvider() = delete;

private:
    class Import;
};
