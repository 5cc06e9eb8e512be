/*
 * Turns a list of in-memory entries into a tar, zip or gzipped tar file through libarchive, and
 * loads and hashes the bytes of such files. One success flag runs through writePackage from
 * opening the file over each header and body to the close. The first failure ends the loop, yet
 * the writer is still closed and freed. Nothing is shared between the functions.
 */
#include "tests/downloader/core/PackageWriter.h"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/sha.h>

namespace kestrova::test
{
juce::String toString (PackageFormat format)
{
    switch (format)
    {
        case PackageFormat::tar: return "tar";
        case PackageFormat::zip: return "zip";
        case PackageFormat::tarGz: return "tar.gz";
    }
    return {};
}

bool writePackage (const juce::File& file, PackageFormat format, const std::vector<PackageEntry>& entries)
{
    archive* writer = archive_write_new();
    // Gzip is a filter around the tar format, so tarGz takes the pax branch here and gets its
    // compression below.
    if (format == PackageFormat::zip)
        archive_write_set_format_zip (writer);
    else
        archive_write_set_format_pax_restricted (writer);
    if (format == PackageFormat::tarGz)
        archive_write_add_filter_gzip (writer);

    bool ok = archive_write_open_filename (writer, file.getFullPathName().toRawUTF8()) == ARCHIVE_OK;
    for (const auto& e : entries)
    {
        if (! ok)
            break;
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname (entry, e.path.toRawUTF8());
        archive_entry_set_perm (entry, 0644);
        switch (e.type)
        {
            case PackageEntry::file:
                archive_entry_set_filetype (entry, AE_IFREG);
                archive_entry_set_size (entry, (la_int64_t) e.data.getSize());
                break;
            case PackageEntry::folder:
                archive_entry_set_filetype (entry, AE_IFDIR);
                archive_entry_set_perm (entry, 0755);
                break;
            case PackageEntry::symlink:
                archive_entry_set_filetype (entry, AE_IFLNK);
                archive_entry_set_symlink (entry, e.linkTarget.toRawUTF8());
                break;
            case PackageEntry::hardlink:
                archive_entry_set_filetype (entry, AE_IFREG);
                archive_entry_set_hardlink (entry, e.linkTarget.toRawUTF8());
                break;
        }
        // ARCHIVE_WARN ranks above the failure codes, so a header written with a warning still
        // counts as written.
        ok = archive_write_header (writer, entry) >= ARCHIVE_WARN;
        if (ok && e.type == PackageEntry::file && e.data.getSize() > 0)
            ok = archive_write_data (writer, e.data.getData(), e.data.getSize()) == (la_ssize_t) e.data.getSize();
        archive_entry_free (entry);
    }
    // The close stands left of && so that it also runs after an earlier failure.
    ok = archive_write_close (writer) == ARCHIVE_OK && ok;
    archive_write_free (writer);
    return ok;
}

juce::MemoryBlock readBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

juce::String sha256 (const juce::MemoryBlock& bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256 (static_cast<const unsigned char*> (bytes.getData()), bytes.getSize(), digest);
    // Group size 0 leaves out the spaces between bytes, giving 64 hex digits in a row.
    return juce::String::toHexString (digest, SHA256_DIGEST_LENGTH, 0);
}
} // namespace kestrova::test
