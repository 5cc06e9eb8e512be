#include "downloader/core/PackageExtractor.h"

#include "downloader/core/InstallStaging.h"
#include "downloader/core/SoundbankFileHelpers.h"
#include "downloader/webclient/CheckedFileWriter.h"

#include <archive.h>
#include <archive_entry.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace
{
struct ArchiveCloser
{
    void operator() (archive* a) const
    {
        archive_read_close (a);
        archive_read_free (a);
    }
};

juce::String getReason (archive* a)
{
    const char* text = archive_error_string (a);
    const auto reason = text != nullptr ? juce::String::fromUTF8 (text).trim() : juce::String();
    // libarchive gives no text for some damage (a zip whose central directory is missing).
    return reason.isNotEmpty() ? reason : juce::String ("the archive is damaged or incomplete");
}

juce::String getEntryPath (archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8 (entry))
        return juce::String::fromUTF8 (utf8);
    if (const char* raw = archive_entry_pathname (entry))
        return juce::String::fromUTF8 (raw);
    return {};
}

/** An absolute path or one with a ".." component could reach outside the soundbank folder. */
bool isUnsafeEntryPath (const juce::String& path)
{
    if (path.startsWithChar ('/') || path.startsWithChar ('\\'))
        return true;
    juce::StringArray components;
    components.addTokens (path, "/\\", {});
    return components.contains ("..");
}

int countPathComponents (const juce::String& path)
{
    juce::StringArray components;
    components.addTokens (path, "/\\", {});
    components.removeEmptyStrings();
    return components.size();
}

/** The file ends in a zip end-of-central-directory record: its signature, then 18 bytes and a
    comment of the length it gives. A zip cut anywhere before its end lacks it. */
bool endsWithZipDirectory (const juce::File& file)
{
    constexpr juce::int64 recordSize = 22;
    const auto size = file.getSize();
    const auto tailSize = juce::jmin (size, recordSize + 0xffff);
    juce::FileInputStream stream (file);
    juce::MemoryBlock tail;
    if (tailSize < recordSize || ! stream.openedOk() || ! stream.setPosition (size - tailSize)
        || stream.readIntoMemoryBlock (tail, (ssize_t) tailSize) != (size_t) tailSize)
        return false;

    const auto* bytes = static_cast<const juce::uint8*> (tail.getData());
    for (auto at = tailSize - recordSize; at >= 0; --at)
    {
        const auto* record = bytes + at;
        const auto commentLength = (juce::int64) (record[20] | (record[21] << 8));
        if (record[0] == 'P' && record[1] == 'K' && record[2] == 5 && record[3] == 6
            && at + recordSize + commentLength == tailSize)
            return true;
    }
    return false;
}

/** The path with every symbolic link resolved; empty when it cannot be resolved. */
juce::String resolvePath (const juce::File& file)
{
    char resolved[PATH_MAX];
    if (::realpath (file.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return {};
    return juce::String::fromUTF8 (resolved);
}

/** The folder, or its nearest existing ancestor, resolves to a place inside the root. */
bool staysInside (juce::File folder, const juce::String& resolvedRoot)
{
    while (! folder.exists() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();
    const auto resolved = resolvePath (folder);
    return resolved.isNotEmpty() && (resolved == resolvedRoot || resolved.startsWith (resolvedRoot + "/"));
}

class Extraction
{
public:
    Extraction (const juce::File& packageToRead, const juce::File& folder, const PackageExtractor::Options& o)
        : package (packageToRead), soundbankFolder (folder), options (o)
    {
    }

    PackageExtractor::Outcome run()
    {
        std::unique_ptr<archive, ArchiveCloser> reader (archive_read_new());
        archive_read_support_filter_all (reader.get());
        archive_read_support_format_all (reader.get());
        if (archive_read_open_filename (reader.get(), package.getFullPathName().toRawUTF8(), options.blockSize)
            != ARCHIVE_OK)
            return fail ("Error opening archive: " + getReason (reader.get()));

        resolvedRoot = resolvePath (soundbankFolder);
        if (resolvedRoot.isEmpty())
            return fail ("Error creating directory " + soundbankFolder.getFullPathName().quoted());

        freeSpace = options.getBytesFreeOnVolume ? options.getBytesFreeOnVolume (soundbankFolder)
                                                 : soundbankFolder.getBytesFreeOnVolume();
        ratioAllowance = juce::jmax (options.minUnpackedAllowance,
                                     (juce::int64) ((double) package.getSize() * options.maxUnpackedRatio));
        buffer.calloc (PackageExtractor::copyBufferSize);

        for (int entries = 0;; ++entries)
        {
            archive_entry* entry = nullptr;
            const auto consumedBefore = archive_filter_bytes (reader.get(), 0);
            const auto answer = archive_read_next_header (reader.get(), &entry);
            if (answer == ARCHIVE_EOF)
            {
                if (auto error = checkArchiveEnd (reader.get(), consumedBefore); error.isNotEmpty())
                    return fail (error);
                break;
            }
            // A warning (an odd but readable header) lets the entry through; anything worse
            // means the package is damaged or truncated and must not pass half unpacked.
            if (answer != ARCHIVE_OK && answer != ARCHIVE_WARN)
                return fail ("Error reading archive: " + getReason (reader.get()));
            if (entries == PackageExtractor::maxEntries)
                return fail ("Error reading archive: more than " + juce::String (PackageExtractor::maxEntries)
                             + " entries");

            if (auto error = unpackEntry (reader.get(), entry); error.isNotEmpty())
                return fail (error);
            // Consumes the rest of the entry and its padding, so that the archive's end is
            // measured from the end of the last entry.
            if (archive_read_data_skip (reader.get()) != ARCHIVE_OK)
                return fail ("Error reading archive: " + getReason (reader.get()));
        }

        if (options.beforeCommit && ! files.empty())
            options.beforeCommit (files);
        if (auto error = staging.commit(); error.isNotEmpty())
            return fail (error);
        return { {}, std::move (files), {} };
    }

private:
    PackageExtractor::Outcome fail (const juce::String& error)
    {
        staging.discard();
        return { error.isNotEmpty() ? error : juce::String ("Unknown Error"), {}, userText, diskFull };
    }

    /** The log's text of a package that does not fit the disk; the user is told so. */
    juce::String failForSpace (const juce::File& target)
    {
        diskFull = true;
        userText = PackageExtractor::describeFullDisk (soundbankFolder);
        return "Error writing to " + target.getFullPathName().quoted() + ": not enough free space";
    }

    /** A tar archive must have consumed its end-of-archive blocks when its reader ends (the
        reader also ends quietly where the input stops between two entries); a zip archive
        must end in its central directory, which its streaming reader never gets to. */
    juce::String checkArchiveEnd (archive* reader, la_int64_t consumedBefore) const
    {
        const auto format = archive_format (reader) & ARCHIVE_FORMAT_BASE_MASK;
        if (format == ARCHIVE_FORMAT_TAR && archive_filter_bytes (reader, 0) == consumedBefore)
            return "Error reading archive: the archive ends without its end-of-archive blocks";
        if (format == ARCHIVE_FORMAT_ZIP && archive_filter_code (reader, 0) == ARCHIVE_FILTER_NONE
            && ! endsWithZipDirectory (package))
            return "Error reading archive: the archive ends without its central directory";
        return {};
    }

    juce::String unpackEntry (archive* reader, archive_entry* entry)
    {
        const auto path = getEntryPath (entry);
        if (isUnsafeEntryPath (path))
            return "Unsafe entry path in archive: " + path.quoted();
        if (countPathComponents (path) > PackageExtractor::maxPathDepth)
            return "Error reading archive: an entry's path is deeper than "
                   + juce::String (PackageExtractor::maxPathDepth) + " levels";

        // Folders are made as files need them; links, devices and pipes are never made.
        if (archive_entry_filetype (entry) != AE_IFREG || archive_entry_hardlink (entry) != nullptr)
            return {};

        const auto target = soundbankFolder.getChildFile (path);
        if (target.getFileExtension() != getSoundbankFileExtension())
            return {};

        const auto parent = target.getParentDirectory();
        if (! staysInside (parent, resolvedRoot))
            return "Unsafe entry path in archive: " + path.quoted();
        // Refused before anything is written for it; the commit checks again.
        if (auto problem = InstallStaging::checkFinalName (target); problem.isNotEmpty())
        {
            userText = PackageExtractor::nameTooLongText;
            return problem;
        }

        // Refused before anything is made for it, so a package too large leaves no trace.
        const juce::int64 declared = archive_entry_size_is_set (entry) ? archive_entry_size (entry) : -1;
        if (declared > freeSpace - written)
            return failForSpace (target);

        // A link at the target is replaced like a file; a folder is never replaced.
        if (target.isDirectory() && ! target.isSymbolicLink())
            return "Error opening file for writing: " + target.getFullPathName();
        if (const auto made = staging.makeFolder (parent); made.failed())
            return "Error creating directory " + parent.getFullPathName().quoted() + ": " + made.getErrorMessage();
        if (! staysInside (parent, resolvedRoot))
            return "Unsafe entry path in archive: " + path.quoted();

        // The copy buffer is the writer's buffer: every write hands whole buffers to the file
        // and a failed one shows at once with its cause, without forcing the data to the disk
        // (a sync costs a large soundbank most of its unpacking time).
        const auto temporary = staging.addFile (target);
        auto stream = std::make_unique<CheckedFileWriter> (temporary, CheckedFileWriter::Mode::replace,
                                                           0);
        if (! stream->openedOk())
            return "Error opening file for writing: " + target.getFullPathName();

        auto error = copyEntry (reader, *stream, target, declared);
        stream.reset();
        if (error.isNotEmpty())
            return error;
        if (! isReadableSoundbankArchive (temporary))
            return "Error reading archive: " + path.quoted() + " is no readable soundbank archive";

        files.push_back (target);
        return {};
    }

    juce::String copyEntry (archive* reader, CheckedFileWriter& stream, const juce::File& target,
                            juce::int64 declared)
    {
        const auto capacity = (size_t) PackageExtractor::copyBufferSize;
        juce::int64 entryBytes = 0;
        size_t filled = 0;
        for (;;)
        {
            // A read may give less than asked: the buffer is filled before it is written.
            const auto count = archive_read_data (reader, buffer.get() + filled, capacity - filled);
            if (count < 0)
                return "Error reading archive: " + getReason (reader);

            entryBytes += (juce::int64) count;
            written += (juce::int64) count;
            if (declared >= 0 && entryBytes > declared)
                return "Error reading archive: entry holds more bytes than it declares";
            if (written > freeSpace)
                return failForSpace (target);
            if (written > ratioAllowance)
                return "Error reading archive: unpacked size exceeds "
                       + juce::String (options.maxUnpackedRatio) + " times the package size";

            filled += (size_t) count;
            if (filled == capacity || (count == 0 && filled > 0))
            {
                if (! stream.write (buffer.get(), filled))
                    return stream.isDiskFull() ? failForSpace (target)
                                               : "Error writing to " + target.getFullPathName().quoted() + ": "
                                                     + stream.getErrorText();
                filled = 0;
            }
            if (count == 0)
                return {};
        }
    }

    const juce::File package;
    const juce::File soundbankFolder;
    const PackageExtractor::Options options;
    juce::String resolvedRoot;
    juce::int64 freeSpace = 0;
    juce::int64 ratioAllowance = 0;
    juce::int64 written = 0;
    juce::HeapBlock<char> buffer;
    InstallStaging staging;
    std::vector<juce::File> files;
    juce::String userText; // of the failure, when it has one of its own
    bool diskFull = false;
};
} // namespace

PackageExtractor::Outcome PackageExtractor::extract (const juce::File& package, const juce::File& soundbankFolder,
                                                    const Options& options)
{
    return Extraction (package, soundbankFolder, options).run();
}
