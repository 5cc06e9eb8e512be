// Unpacks a package holding a 1 GiB soundbank, as tar, zip and tar.gz, with the downloader's
// extraction routine (PackageExtractor) and with bsdtar on the same files, and prints the rates
// of unpacked data in MiB/s, our share of bsdtar's rate, and what the routine's 1024-byte
// reads of the package cost against larger ones. Each side runs a few rounds, alternately;
// the best round counts. The packages and what is unpacked live in one temporary folder,
// deleted at the end.

#include "downloader/core/PackageExtractor.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr juce::int64 soundbankSize = (juce::int64) 1 << 30;
constexpr size_t blockBytes = (size_t) 16 << 20; // generated once, written 64 times
constexpr int rounds = 3;
const char* const soundbankPath = "Bank/Bench.sonivo";

struct Format
{
    const char* name;
    const char* fileName;
};

const Format formats[] = { { "tar", "package.tar" }, { "zip", "package.zip" }, { "tar.gz", "package.tar.gz" } };

/** 16 MiB of 16-bit stereo audio at 44.1 kHz: a chord of decaying partials, retriggered
    every half second, with a little noise; deflate shrinks it about as much as real loops.
    Repeats lie 16 MiB apart, far outside deflate's 32 KiB window. */
std::vector<char> makeAudioBlock()
{
    std::vector<char> block (blockBytes);
    const double partials[] = { 110.0, 164.8, 220.0, 277.2, 329.6 };
    juce::Random random (2026);
    auto* samples = reinterpret_cast<juce::int16*> (block.data());
    const size_t frames = blockBytes / 4;
    for (size_t frame = 0; frame < frames; ++frame)
    {
        const double t = (double) frame / 44100.0;
        const double sinceHit = std::fmod (t, 0.5);
        double value = 0.0;
        for (size_t p = 0; p < std::size (partials); ++p)
            value += std::sin (2.0 * juce::MathConstants<double>::pi * partials[p] * t)
                     * std::exp (-sinceHit * (2.0 + (double) p)) / (1.0 + (double) p);
        const double noise = (random.nextDouble() - 0.5) * 0.01;
        const auto left = (juce::int16) std::lround (juce::jlimit (-1.0, 1.0, 0.45 * value + noise) * 32767.0);
        const auto right = (juce::int16) std::lround (juce::jlimit (-1.0, 1.0, 0.40 * value - noise) * 32767.0);
        samples[2 * frame] = left;
        samples[2 * frame + 1] = right;
    }
    return block;
}

void addEntry (archive* writer, const char* path, juce::int64 size, bool folder)
{
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname (entry, path);
    archive_entry_set_filetype (entry, folder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm (entry, folder ? 0755 : 0644);
    if (! folder)
        archive_entry_set_size (entry, size);
    if (archive_write_header (writer, entry) != ARCHIVE_OK)
    {
        std::fprintf (stderr, "cannot write the entry %s: %s\n", path, archive_error_string (writer));
        std::exit (1);
    }
    archive_entry_free (entry);
}

/** The package layout the server delivers: a readme, a docs folder and the soundbank. */
void writePackage (const juce::File& file, const Format& format, const std::vector<char>& block)
{
    archive* writer = archive_write_new();
    if (std::string (format.name) == "zip")
        archive_write_set_format_zip (writer);
    else
        archive_write_set_format_pax_restricted (writer);
    if (std::string (format.name) == "tar.gz")
        archive_write_add_filter_gzip (writer);
    if (archive_write_open_filename (writer, file.getFullPathName().toRawUTF8()) != ARCHIVE_OK)
    {
        std::fprintf (stderr, "cannot create %s\n", file.getFullPathName().toRawUTF8());
        std::exit (1);
    }

    const std::string readme = "Bench soundbank. Unpack into the soundbank folder.\n";
    addEntry (writer, "Readme.txt", (juce::int64) readme.size(), false);
    archive_write_data (writer, readme.data(), readme.size());
    addEntry (writer, "Docs/", 0, true);
    addEntry (writer, soundbankPath, soundbankSize, false);
    for (juce::int64 written = 0; written < soundbankSize; written += (juce::int64) block.size())
        if (archive_write_data (writer, block.data(), block.size()) != (la_ssize_t) block.size())
        {
            std::fprintf (stderr, "cannot write %s: %s\n", format.fileName, archive_error_string (writer));
            std::exit (1);
        }
    archive_write_close (writer);
    archive_write_free (writer);
}

double mibPerSecond (double seconds)
{
    return (double) soundbankSize / (1024.0 * 1024.0) / seconds;
}

void checkUnpacked (const juce::File& output, const char* who)
{
    if (output.getChildFile (soundbankPath).getSize() != soundbankSize)
    {
        std::fprintf (stderr, "%s did not unpack the whole soundbank\n", who);
        std::exit (1);
    }
}

double runOurs (const juce::File& package, const juce::File& output, size_t blockSize)
{
    output.deleteRecursively();
    output.createDirectory();
    PackageExtractor::Options options;
    options.blockSize = blockSize;
    const auto start = Clock::now();
    const auto outcome = PackageExtractor::extract (package, output, options);
    const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
    if (outcome.error.isNotEmpty())
    {
        std::fprintf (stderr, "extraction failed: %s\n", outcome.error.toRawUTF8());
        std::exit (1);
    }
    checkUnpacked (output, "the routine");
    return mibPerSecond (seconds);
}

double runBsdtar (const juce::File& package, const juce::File& output)
{
    output.deleteRecursively();
    output.createDirectory();
    const auto command = "bsdtar -x -f '" + package.getFullPathName().toStdString() + "' -C '"
                         + output.getFullPathName().toStdString() + "'";
    const auto start = Clock::now();
    const int status = std::system (command.c_str());
    const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
    if (status != 0)
    {
        std::fprintf (stderr, "bsdtar failed (status %d)\n", status);
        std::exit (1);
    }
    checkUnpacked (output, "bsdtar");
    return mibPerSecond (seconds);
}

/** Deletes the folder however the bench ends, normally or through exit(). */
struct TempFolder
{
    TempFolder() : folder (juce::File::createTempFile ("extract-bench")) { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    juce::File folder;
};
} // namespace

int main()
{
    if (std::system ("bsdtar --version >/dev/null 2>&1") != 0)
    {
        std::fprintf (stderr, "bsdtar is missing (Debian package libarchive-tools)\n");
        return 1;
    }

    static TempFolder temp; // static: also deleted when a failure calls exit()
    const auto output = temp.folder.getChildFile ("unpacked");

    const auto block = makeAudioBlock();
    for (const auto& format : formats)
        writePackage (temp.folder.getChildFile (format.fileName), format, block);

    const size_t blockSizes[] = { 1024, 16384, 65536 };
    std::printf ("1 GiB soundbank in a package, unpacked; best of %d rounds, MiB/s of unpacked data\n", rounds);
    std::printf ("%-7s %9s %12s %12s %12s %9s %10s %18s\n", "format", "package", "ours 1024", "ours 16384",
                 "ours 65536", "bsdtar", "ours/bsd", "1024-byte reads");
    for (const auto& format : formats)
    {
        const auto package = temp.folder.getChildFile (format.fileName);
        double ours[std::size (blockSizes)] = {};
        double bsdtar = 0;
        for (int round = 0; round < rounds; ++round)
        {
            for (size_t i = 0; i < std::size (blockSizes); ++i)
                ours[i] = std::max (ours[i], runOurs (package, output, blockSizes[i]));
            bsdtar = std::max (bsdtar, runBsdtar (package, output));
        }
        const double largest = *std::max_element (std::begin (ours), std::end (ours));
        std::printf ("%-7s %5lld MiB %12.0f %12.0f %12.0f %9.0f %9.0f %% %13.0f %% slower\n", format.name,
                     (long long) (package.getSize() >> 20), ours[0], ours[1], ours[2], bsdtar,
                     100.0 * ours[0] / bsdtar, 100.0 * (1.0 - ours[0] / largest));
    }
    output.deleteRecursively();
    return 0;
}
