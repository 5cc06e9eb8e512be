#include "downloader/core/PackageExtractor.h"

#include "downloader/core/SoundbankFileHelpers.h"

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
    return text != nullptr ? juce::String::fromUTF8 (text) : juce::String();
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

        for (;;)
        {
            archive_entry* entry = nullptr;
            const auto answer = archive_read_next_header (reader.get(), &entry);
            if (answer == ARCHIVE_EOF)
                break;
            // A warning (an odd but readable header) lets the entry through; anything worse
            // means the package is damaged or truncated and must not pass half unpacked.
            if (answer != ARCHIVE_OK && answer != ARCHIVE_WARN)
                return fail ("Error reading archive: " + getReason (reader.get()));

            if (auto error = unpackEntry (reader.get(), entry); error.isNotEmpty())
                return fail (error);
        }
        return { {}, std::move (files) };
    }

private:
    PackageExtractor::Outcome fail (const juce::String& error)
    {
        return { error.isNotEmpty() ? error : juce::String ("Unknown Error"), std::move (files) };
    }

    juce::String unpackEntry (archive* reader, archive_entry* entry)
    {
        const auto path = getEntryPath (entry);
        if (isUnsafeEntryPath (path))
            return "Unsafe entry path in archive: " + path.quoted();

        // Folders are made as files need them; links, devices and pipes are never made.
        if (archive_entry_filetype (entry) != AE_IFREG || archive_entry_hardlink (entry) != nullptr)
            return {};

        const auto target = soundbankFolder.getChildFile (path);
        if (target.getFileExtension() != getSoundbankFileExtension())
            return {};

        const auto parent = target.getParentDirectory();
        if (! staysInside (parent, resolvedRoot))
            return "Unsafe entry path in archive: " + path.quoted();

        // Refused before anything is made for it, so a package too large leaves no trace.
        const juce::int64 declared = archive_entry_size_is_set (entry) ? archive_entry_size (entry) : -1;
        if (declared > freeSpace - written)
            return "Error writing to " + target.getFullPathName().quoted() + ": not enough free space";

        files.push_back (target);

        // Whatever is not a folder is replaced, a symbolic link included (not what it names).
        if (target.isSymbolicLink() || target.existsAsFile())
        {
            if (! target.deleteFile())
                return "Error deleting existing target file " + target.getFullPathName().quoted();
        }
        else if (! target.isDirectory())
        {
            if (const auto created = parent.createDirectory(); created.failed())
                return "Error creating directory " + parent.getFullPathName().quoted() + ": "
                       + created.getErrorMessage();
        }
        if (! staysInside (parent, resolvedRoot))
            return "Unsafe entry path in archive: " + path.quoted();

        // The copy buffer is the stream's buffer: every write hands whole buffers to the file
        // and a failed one shows at once, without forcing the data to the disk (flush() would
        // sync the file, which costs a large soundbank most of its unpacking time).
        auto stream = std::make_unique<juce::FileOutputStream> (target, 0);
        if (stream->failedToOpen())
            return "Error opening file for writing: " + target.getFullPathName();

        auto error = copyEntry (reader, *stream, target, declared);
        stream.reset();
        if (error.isNotEmpty())
            target.deleteFile();
        return error;
    }

    juce::String copyEntry (archive* reader, juce::FileOutputStream& stream, const juce::File& target,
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
                return "Error writing to " + target.getFullPathName().quoted() + ": not enough free space";
            if (written > ratioAllowance)
                return "Error reading archive: unpacked size exceeds "
                       + juce::String (options.maxUnpackedRatio) + " times the package size";

            filled += (size_t) count;
            if (filled == capacity || (count == 0 && filled > 0))
            {
                if (! stream.write (buffer.get(), filled))
                    return "Error writing to " + target.getFullPathName().quoted();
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
    std::vector<juce::File> files;
};
} // namespace

PackageExtractor::Outcome PackageExtractor::extract (const juce::File& package, const juce::File& soundbankFolder,
                                                    const Options& options)
{
    return Extraction (package, soundbankFolder, options).run();
}
