/*
 * Prepares what the import benchmarks need: one archive, written when the workspace is
 * constructed, and a new numbered database file for each request. Names and audio come from plain
 * arithmetic on the indices, so each process imports the same content. The stderr guard is meant
 * to be held around an import.
 */
#include "bench/library/ImportWorkspace.h"

#include "library/schema/LibrarySchema.h"
#include "library/schema/SchemaUpdateJob.h"
#include "library/sqlite/SQLiteDatabase.h"
#include "tests/library/ArchiveWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <unistd.h>

namespace sonivo::bench
{
namespace
{
// A tone of about 440 Hz (0.0627 * 44100 / 2π) at half of full scale.
juce::MemoryBlock sineWav ()
{
    const int numSamples = 2205;
    juce::AudioBuffer<float> buffer (1, numSamples);
    for (int i = 0; i < numSamples; ++i)
        buffer.setSample (0, i, 0.5f * (float)std::sin (0.0627 * i));

    juce::MemoryBlock block;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::MemoryOutputStream (block, false), 44100.0, 1, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    writer.reset ();
    return block;
}
} // namespace

ImportWorkspace::ImportWorkspace ()
{
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getChildFile ("sonivo-bench-" + juce::Uuid ().toString ());
    folder.createDirectory ();
    archive = folder.getChildFile ("Bench Bank.sonivo");

    const char* abbreviations[] = {"bse", "drm", "pno", "syn", "mix", "bde", "str", "pad"};
    const char* keys[] = {"C", "a#", "F#", "d", "G"};
    const auto wav = sineWav ();

    sonivo::test::ArchiveTree tree;
    tree.add ("Info.plist",
              juce::String ("<plist version=\"1.0\"><dict><key>title</key><string>Bench Bank</string>"
                            "<key>serial</key><string>90070001</string></dict></plist>"));
    // Folder 3, member 4 becomes "Loops/Folder003/05pad108_Take-G_1.wav": abbreviation (3 + 4) % 8
    // = 7, tempo 80 + 28, key 4. The member number keeps names within a folder apart.
    for (int f = 0; f < numFolders; ++f)
        for (int m = 0; m < membersPerFolder; ++m)
            tree.add (juce::String::formatted ("Loops/Folder%03d/%02d%s%03d_Take-%s_1.wav", f, m + 1,
                                               abbreviations[(f + m) % 8], 80 + (m * 7) % 90, keys[m % 5]),
                      wav);
    tree.writeTo (archive);
}

ImportWorkspace::~ImportWorkspace ()
{
    folder.deleteRecursively ();
}

// Files count up from library-1.db. The index benchmark rebuilds this name from databases to
// delete the file, so both have to change together.
juce::File ImportWorkspace::freshDatabase ()
{
    const auto file = folder.getChildFile ("library-" + juce::String (++databases) + ".db");
    SQLiteDatabase::setDefaultPath (file.getFullPathName ());
    LibrarySchema schema;
    schema.updateSchema ([] (SchemaUpdateJob& job) { job.run (nullptr); });
    return file;
}

ImportWorkspace& ImportWorkspace::get ()
{
    static ImportWorkspace workspace;
    return workspace;
}

// Flushing before freopen sends text written earlier to the real stderr, which saved already
// duplicates.
QuietStderr::QuietStderr () : saved (dup (2))
{
    std::fflush (stderr);
    std::freopen ("/dev/null", "w", stderr);
}

QuietStderr::~QuietStderr ()
{
    std::fflush (stderr);
    dup2 (saved, 2);
    close (saved);
}
} // namespace sonivo::bench
