#include "bench/library/GeneratedLibrary.h"

#include "library/archive/SonivoSoundbankProvider.h"
#include "library/schema/LibrarySchema.h"
#include "library/schema/SchemaUpdateJob.h"
#include "library/sqlite/SQLiteDatabase.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "tests/library/ArchiveWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <unistd.h>

namespace sonivo::bench
{
namespace
{
juce::MemoryBlock tinyWav ()
{
    juce::AudioBuffer<float> buffer (1, 16);
    buffer.clear ();
    juce::MemoryBlock block;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::MemoryOutputStream (block, false), 44100.0, 1, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, 16);
    writer.reset ();
    return block;
}

// stderr carries the grammar's diagnostic lines; keep the report readable.
struct QuietStderr
{
    QuietStderr () : saved (dup (2)) { std::freopen ("/dev/null", "w", stderr); }
    ~QuietStderr ()
    {
        std::fflush (stderr);
        dup2 (saved, 2);
        close (saved);
    }
    int saved;
};

void execute (const juce::String& sql)
{
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, sql);
        statement.execute ();
    }
    transaction.end ();
}

juce::StringArray instrumentAbbreviations ()
{
    juce::StringArray abbreviations;
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, "SELECT abbr FROM Instrument WHERE length(abbr)=3 "
                                                "AND abbr GLOB '[a-z][a-z][a-z]' ORDER BY id");
        statement.next ();
        while (statement.getResult ().moveNext ())
            abbreviations.add (statement.getResult ().getText (0));
    }
    transaction.end ();
    return abbreviations;
}

} // namespace

GeneratedLibrary::GeneratedLibrary (const juce::File& databaseFile)
{
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getChildFile ("sonivo-bench-library-" + juce::Uuid ().toString ());
    folder.createDirectory ();

    const bool reuse = databaseFile.existsAsFile ();
    databaseFile.getParentDirectory ().createDirectory ();
    SQLiteDatabase::setDefaultPath (databaseFile.getFullPathName ());
    LibrarySchema schema;
    schema.updateSchema ([] (SchemaUpdateJob& job) { job.run (nullptr); });
    if (reuse)
        return;

    const auto abbreviations = instrumentAbbreviations ();
    const char* keys[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B",
                          "c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};
    const char* prefixes[] = {"9001", "9002", "9004", "9007", "9012"};
    const char* styles[] = {"Groove", "Break", "Verse", "Chorus", "Fill", "Intro", "Hook", "Layer"};
    const auto wav = tinyWav ();

    QuietStderr quiet;
    std::atomic<double> progress{0.0};
    juce::Random random (2026);
    for (int b = 0; b < numBanks; ++b)
    {
        sonivo::test::ArchiveTree tree;
        tree.add (
            "Info.plist",
            juce::String::formatted (
                "<plist version=\"1.0\"><dict><key>title</key><string>Bench Bank %03d</string>"
                "<key>serial</key><string>%s%04d</string></dict></plist>",
                b, prefixes[b % 5], b));
        for (int f = 0; f < foldersPerBank; ++f)
        {
            const auto folderPath =
                f < 20 ? juce::String::formatted ("Loops/%s %02d/Part %d", styles[f % 8], f, f % 3)
                       : juce::String::formatted ("One Shots/Set %02d", f);
            for (int s = 0; s < samplesPerFolder; ++s)
            {
                const auto& abbr = abbreviations[random.nextInt (abbreviations.size ())];
                const bool oneShot = f >= 20 || random.nextInt (10) == 0;
                const int bpm = oneShot ? 0 : 60 + random.nextInt (120);
                tree.add (juce::String::formatted (
                              "%s/%02d%s%03d_%s_%s_%d.wav", folderPath.toRawUTF8 (), s + 1,
                              abbr.toRawUTF8 (), bpm, styles[random.nextInt (8)],
                              keys[random.nextInt (24)], 1 + random.nextInt (4)),
                          wav);
            }
        }
        const auto archive = folder.getChildFile ("bank" + juce::String (b) + ".sonivo");
        tree.writeTo (archive);
        auto result = SonivoSoundbankProvider::loadFromArchive (archive, progress);
        if (result.wasSuccessful ())
            result.soundbank->releaseRootFolder ();
        else
            failure = result.errorText;
    }

    // Tags and ratings as users set them: deterministic spreads over the sample ids.
    execute ("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 39)"
             " INSERT INTO SampleTag (sampleId, tag) SELECT s.id, 'tag ' || ((s.id * 7 + n.i) % "
             "40) FROM Sample s, n"
             " WHERE s.id % 5 = 0 AND n.i < 1 + (s.id % 2)");
    execute ("UPDATE Sample SET rating = 1 + (id % 5) WHERE id % 12 = 0");
    execute ("INSERT INTO SampleTag (sampleId, tag) SELECT id, 'kick''s choice' FROM Sample WHERE "
             "id % 97 = 0");
}

GeneratedLibrary::~GeneratedLibrary ()
{
    folder.deleteRecursively ();
}
} // namespace sonivo::bench
