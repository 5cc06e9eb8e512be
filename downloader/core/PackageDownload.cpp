#include "downloader/core/PackageDownload.h"

#include "downloader/core/PackageExtractor.h"
#include "downloader/core/SoundbankFileHelpers.h"
#include "downloader/webclient/Api.h"
#include "library/sqlite/FileLock.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace
{
using Token = Api::SoundBankDownloadCancellationToken;

/** The last transfer of every partial file whose end has not been seen yet. Process-wide, as
    the files are: a new controller over the same folder must wait for the old one's transfer. */
class TransfersInFlight
{
public:
    static TransfersInFlight& get()
    {
        static TransfersInFlight instance;
        return instance;
    }

    void put (const juce::File& file, std::shared_ptr<Token> token)
    {
        std::lock_guard guard (lock);
        tokens[file.getFullPathName()] = std::move (token);
    }

    /** Waits until the file's previous transfer has ended; false when asked to stop first. */
    bool waitForEnd (const juce::File& file, const std::function<bool()>& shouldStop)
    {
        std::shared_ptr<Token> token;
        {
            std::lock_guard guard (lock);
            auto found = tokens.find (file.getFullPathName());
            if (found == tokens.end())
                return true;
            token = found->second;
        }
        while (! token->waitForEnd (200))
            if (shouldStop())
                return false;

        std::lock_guard guard (lock);
        if (auto found = tokens.find (file.getFullPathName()); found != tokens.end() && found->second == token)
            tokens.erase (found);
        return true;
    }

private:
    std::mutex lock;
    std::map<juce::String, std::shared_ptr<Token>> tokens;
};

/** The request record of one attempt; the callbacks reach it only while it exists. */
class DownloadInfo : public Api::SoundBankDownloadInfo
{
public:
    ~DownloadInfo() override { detachFromTransfers(); }

    std::atomic<long long> totalSize { 0 };
};

void writeSizeFile (const juce::File& sizeFile, long long totalSize)
{
    // Replaced whole, so a reader never sees half a number.
    juce::TemporaryFile temporary (sizeFile, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream stream (temporary.getFile(), 16384);
        if (stream.openedOk())
            stream << juce::String (totalSize);
    }
    temporary.overwriteTargetFileWithTemporary();
}

void deleteWorkFiles (const std::pair<juce::File, juce::File>& workFiles)
{
    workFiles.first.deleteFile();
    workFiles.second.deleteFile();
}

/** After a transfer that did not end whole: the work files stay only when a resume can use
    them, that is when the partial file holds something. */
void keepWorkFilesForResume (const std::pair<juce::File, juce::File>& workFiles)
{
    if (workFiles.first.getSize() == 0)
        deleteWorkFiles (workFiles);
}

/** The package is whole when its size is the one announced for it; a size never announced
    leaves the decision to the unpacker, which needs the archive's end. */
void checkPackageIsWhole (const std::pair<juce::File, juce::File>& workFiles, long long announced)
{
    const auto expected = announced > 0 ? announced : readSizeFile (workFiles.second);
    const auto actual = workFiles.first.getSize();
    if (expected <= 0 || actual == expected)
        return;

    const auto logText = "Downloaded package holds " + juce::String (actual) + " of the "
                         + juce::String (expected) + " bytes announced";
    if (actual < expected)
        throw DownloadError (logText, { "The download ended before the whole package arrived (D03)",
                                        DownloadResult::transferFailed });
    // Bytes beyond the end cannot be resumed away: the next attempt starts anew.
    deleteWorkFiles (workFiles);
    throw DownloadError (logText, { "The downloaded package is larger than the server announced (D04)",
                                    DownloadResult::transferFailed });
}

/** A name that fits a work file's name within the 255 bytes that file systems allow, with
    ".sonivo" and ".part" or ".size" added: a longer one keeps its start and ends in "~" and a
    hash of the whole name, so two long names that begin alike stay apart and every attempt
    of one package finds the same files. */
juce::String fitWorkFileName (const juce::String& name)
{
    constexpr size_t maxNameBytes = 255;
    const size_t added = juce::String (".sonivo.part").getNumBytesAsUTF8();
    if (name.getNumBytesAsUTF8() + added <= maxNameBytes)
        return name;

    const auto ending = "~" + juce::String::toHexString ((juce::int64) name.hashCode64());
    const auto room = maxNameBytes - added - ending.getNumBytesAsUTF8();
    juce::String start;
    size_t bytes = 0;
    for (auto character : name)
    {
        const auto size = juce::CharPointer_UTF8::getBytesRequiredFor (character);
        if (bytes + size > room)
            break;
        start << character;
        bytes += size;
    }
    return start + ending;
}

juce::String makeSafeFileName (const juce::String& name)
{
    juce::String safe;
    for (auto character : name)
        safe << (character < 0x20 || character == 0x7f || character == '/' || character == '\\'
                     ? juce::juce_wchar ('_')
                     : character);
    if (safe.isEmpty() || safe == "." || safe == "..")
        return "_";
    return fitWorkFileName (safe);
}

/** Downloads the package into its partial file, resuming from its size, and waits for the end
    while asking context.shouldStop every 200 ms. Returns the total size that the server
    announced (0 when it told none); context.cancelled is set when the transfer was stopped.
    Throws DownloadError when it failed. */
long long transferPackage (DownloadContext& context, Api& api, const std::pair<juce::File, juce::File>& workFiles)
{
    juce::WaitableEvent finishedEvent;
    DownloadInfo info;
    info.soundbankId = context.package.id;
    info.serialRegistrationId = context.product.serialRegistrationId;
    info.partFile = workFiles.first;

    info.onFileInfo = [record = info.getReference(), package = context.package,
                       folder = context.soundbankFolder] (long long totalSize, juce::String)
    {
        // An answer that does not tell the size (0) keeps what an earlier one announced.
        if (totalSize <= 0)
            return;
        record.withRecord (
            [&] (Api::SoundBankDownloadInfo& base)
            {
                writeSizeFile (getDownloadWorkFiles (package, folder).second, totalSize);
                static_cast<DownloadInfo&> (base).totalSize = totalSize;
            });
    };
    info.onProgress = [&info, &context] (long long bytes, float speed)
    {
        const auto total = info.totalSize.load();
        context.onProgress (total >= 1 ? (float) ((double) bytes / (double) total) : 0.0f, speed, false);
    };
    info.onFinished = [&context, &finishedEvent] (juce::String error)
    {
        if (error.isNotEmpty())
            context.result = { error, DownloadResult::transferFailed };
        finishedEvent.signal();
    };

    std::shared_ptr<Token> token;
    try
    {
        token = api.downloadSoundBank (info);
    }
    catch (const std::exception& error)
    {
        // Nothing was sent: the partial file could not be opened for writing.
        throw DownloadError (juce::String::fromUTF8 (error.what()),
                             { "Cannot write the download into the soundbank folder (E05)",
                               DownloadResult::internalError });
    }
    TransfersInFlight::get().put (info.partFile, token);

    bool finished = false;
    for (;;)
    {
        if (finishedEvent.wait (200))
        {
            finished = true;
            break;
        }
        if (context.shouldStop() || token->isCancelled())
        {
            token->cancel();
            break;
        }
    }
    // From here no callback of the transfer touches the context any more.
    info.detachFromTransfers();
    // A transfer aborted through its token (the stop above, or the watchdog) reports the abort
    // as an error, which may arrive before the loop has looked at the token: it is a stop all
    // the same, never a failure. One that ended whole stays a success.
    const bool aborted = token->isCancelled() && ! (finished && context.result.error.isEmpty());
    if (aborted)
        context.result = {};
    context.cancelled = ! finished || aborted;

    // Only a transfer that has reported its end has closed its partial file: one that was
    // stopped may still be writing it from its buffer.
    if (finished && (context.result.error.isNotEmpty() || context.cancelled))
        keepWorkFilesForResume (workFiles);
    if (context.result.error.isNotEmpty())
        throw DownloadError (context.result.error, context.result);
    if (context.cancelled)
        return 0;
    return info.totalSize.load();
}
} // namespace

juce::int64 readSizeFile (const juce::File& sizeFile)
{
    const auto trimmed = sizeFile.loadFileAsString().trimStart();
    auto digits = trimmed.startsWithChar ('-') || trimmed.startsWithChar ('+') ? trimmed.substring (1) : trimmed;
    digits = digits.initialSectionContainingOnly ("0123456789");
    if (digits.isEmpty())
        return 0;
    const auto value = digits.getLargeIntValue();
    return trimmed.startsWithChar ('-') ? -value : value;
}

juce::File getWorkFileLock (const juce::File& partFile)
{
    return partFile.getSiblingFile (partFile.getFileName() + ".lock");
}

std::pair<juce::File, juce::File> getDownloadWorkFiles (const UserProduct::SoundBankPackage& package,
                                                        const juce::File& soundbankFolder)
{
    const auto temp = soundbankFolder.getChildFile ("temp");
    const auto partFile = withSoundbankFileExtension (temp.getChildFile (makeSafeFileName (package.name) + ".part"));
    const auto sizeFile = withSoundbankFileExtension (partFile.withFileExtension (".size"));
    return { partFile, sizeFile };
}

void downloadAndExtractSoundBank (DownloadContext& context, Api& api)
{
    const auto workFiles = getDownloadWorkFiles (context.package, context.soundbankFolder);
    const auto packageId = context.package.id;

    if (! workFiles.first.getParentDirectory().createDirectory())
        throw DownloadError ("Couldn't create temporary download directory",
                             { "Cannot access soundbank folder (E01)", DownloadResult::internalError });

    // Another downloader (a second program in this account, or another download thread)
    // may be working on the same package: one of them writes its work files at a time, the
    // other waits until it has ended, unpacked and removed them.
    FileLock workLock (getWorkFileLock (workFiles.first), FileLock::Mode::exclusive, true);
    if (! workLock.tryLock() && ! workLock.isUnavailable())
    {
        juce::Logger::writeToLog ("[DownloadController] soundbank package (id : " + juce::String (packageId)
                                  + ") is being downloaded by another program: waiting until it has ended");
        if (! workLock.lockWithin (-1, context.shouldStop))
        {
            context.cancelled = true;
            return;
        }
    }

    if (! TransfersInFlight::get().waitForEnd (workFiles.first, context.shouldStop))
    {
        context.cancelled = true;
        return;
    }

    // A partial file that holds the whole package already (the program ended after the
    // transfer and before the unpacking) is unpacked as it is: the rest after its end does
    // not exist, and asking for it only gets a refusal, attempt after attempt. One that holds
    // more than the package cannot be resumed and starts anew.
    const auto recorded = readSizeFile (workFiles.second);
    const auto held = workFiles.first.existsAsFile() ? workFiles.first.getSize() : (juce::int64) 0;
    if (recorded > 0 && held > recorded)
        deleteWorkFiles (workFiles);
    long long announced = recorded;
    if (recorded > 0 && held == recorded)
    {
        juce::Logger::writeToLog ("[DownloadController] soundbank package (id : " + juce::String (packageId)
                                  + ") was downloaded whole before");
    }
    else
    {
        announced = transferPackage (context, api, workFiles);
        if (context.cancelled)
            return;
    }

    checkPackageIsWhole (workFiles, announced);

    context.onProgress (1.0f, 0.0f, true);
    juce::Logger::writeToLog ("[DownloadController] extracting soundbank package (id : " + juce::String (packageId)
                              + ")...");

    auto outcome = PackageExtractor::extract (workFiles.first, context.soundbankFolder, context.extraction);
    deleteWorkFiles (workFiles);
    // A full disk is the folder's problem, like one that cannot be written: downloading the
    // package again does not help, so it is not told as a failed extraction.
    if (outcome.error.isNotEmpty())
        throw DownloadError (outcome.error, { outcome.userText.isNotEmpty()
                                                  ? outcome.userText
                                                  : juce::String ("Couldn't extract downloaded soundbank package (E02)"),
                                              outcome.diskFull ? DownloadResult::internalError
                                                               : DownloadResult::extractionFailed });
    if (outcome.files.empty())
        throw DownloadError ("Invalid archive: doesn't contain any file with extension '.sonivo'",
                             { "Empty soundbank file (E03)", DownloadResult::extractionFailed });

    context.files = std::move (outcome.files);
    juce::Logger::writeToLog ("[DownloadController] extracted " + juce::String ((int) context.files.size())
                              + " files for soundbank package (id : " + juce::String (packageId) + ")");
}
