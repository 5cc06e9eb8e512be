#pragma once

#include "downloader/core/ControllerListeners.h"
#include "downloader/core/PackageExtractor.h"
#include "downloader/webclient/UserProduct.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

class Api;

/** What the download thread knows of one package while it works on it, and what the package
    routine fills in. The product and package are copies: the message thread may replace the
    product list meanwhile. */
struct DownloadContext
{
    UserProduct product; ///< the product holding the package (its serial registration id is used)
    UserProduct::SoundBankPackage package;
    juce::File soundbankFolder; ///< as it was when the package was taken
    DownloadResult result;      ///< the web client's error text with kind 1 when the transfer failed
    bool cancelled = false;     ///< the transfer was stopped before it finished
    std::vector<juce::File> files; ///< the soundbank files unpacked, in archive order
    std::function<bool()> shouldStop;                                     ///< asked every 200 ms
    std::function<void (float progress, float speed, bool extracting)> onProgress;
    PackageExtractor::Options extraction; ///< the defaults but in tests
};

/** A failure of one package: what() is the log text, result what the listeners are told. */
class DownloadError : public std::runtime_error
{
public:
    DownloadError (const juce::String& logText, DownloadResult resultToReport)
        : std::runtime_error (logText.toStdString()), result (std::move (resultToReport))
    {
    }

    DownloadResult result;
};

/** The package's work files in the soundbank folder's "temp" folder: the partial file
    ("<name>.sonivo.part") and the size file holding the package's total size in decimal
    ("<name>.sonivo.size"); a name that holds ".sonivo" already keeps it ("Drums.sonivo.part").
    The name comes from the server, so separators and control characters become "_", and a
    name of "", "." or ".." becomes "_": the files never leave "temp". A name too long for a
    file name (255 bytes with ".sonivo.part") keeps its start and ends in "~" and a hash of
    the whole name. */
std::pair<juce::File, juce::File> getDownloadWorkFiles (const UserProduct::SoundBankPackage& package,
                                                        const juce::File& soundbankFolder);

/** The lock file beside the partial file ("<name>.sonivo.part.lock") that a download holds
    while it writes and unpacks the package's work files; removed when it is released. */
juce::File getWorkFileLock (const juce::File& partFile);

/** The total size that the size file holds: its leading decimal number (after white space
    and an optional sign); 0 when the file is missing or holds no number. */
juce::int64 readSizeFile (const juce::File& sizeFile);

/** Downloads one package into its partial file (resuming from its size), waits for the end
    while asking context.shouldStop every 200 ms, then unpacks the soundbank files into the
    soundbank folder (PackageExtractor) and deletes the work files.

    A package is unpacked only when whole: when the server announced its total size (in this
    answer, or in an earlier one that the size file keeps), the partial file must hold exactly
    that many bytes. A shorter file is a failed transfer that the next attempt resumes (D03);
    a longer one cannot be resumed and is deleted (D04).

    Returns with context.cancelled true when the transfer was stopped or the watchdog cancelled
    it (the work files stay, so the next attempt resumes), else with context.files filled.
    Throws DownloadError for every failure: E01 (kind 3) when "temp" cannot be made, E05
    (kind 3) when the partial file cannot be opened, the web client's text (E06 when the disk
    fills up), D03 or D04 (kind 1; work files kept but for D04), E02, E03 or E04 (kind 2; work
    files deleted), E07 (kind 3; work files deleted) when the soundbank files do not fit the
    disk. A size file whose partial file holds nothing is never left behind: it serves no
    resume.

    No attempt starts writing a partial file before the previous transfer of that file has
    ended: a cancelled transfer may still append a piece after its attempt has returned. Nor
    do two downloads (two programs in one account, say) work on one package's work files at
    once: each holds the work-file lock (getWorkFileLock) from before its transfer to after its
    unpacking, and the second waits for the first, saying so in the log, until it has ended or
    the second is asked to stop.

    Download thread only; it blocks there. */
void downloadAndExtractSoundBank (DownloadContext& context, Api& api);
