/*
 * Builds the sample library the benchmarks query, by importing generated archives rather than
 * writing sample rows directly. The schema is brought up to date first, because the instrument
 * vocabulary is read back from it. Seeded random numbers then shape one soundbank archive after
 * another, each imported before the next is made, and SQL adds tags, ratings and statistics at the
 * end. Database access goes through the process-wide default path, so the order of calls that
 * redirect it matters. Errors travel as text, empty meaning success.
 */
#include "bench/library/GeneratedLibrary.h"

#include "library/archive/SonivoSoundbankProvider.h"
#include "library/schema/LibrarySchema.h"
#include "library/schema/SchemaUpdateJob.h"
#include "library/sqlite/SQLiteDatabase.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"
#include "tests/library/ArchiveWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>
#include <unistd.h>

namespace sonivo::bench
{
namespace
{
// Raised whenever the generated content changes, so that a cached library is made again.
constexpr int generatorVersion = 2;

// The writer owns the stream, and destroying it is what completes the WAV header and the block, so
// reset () has to come before the return.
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
    // saved is initialised before the body runs, so it duplicates the real stderr before freopen
    // replaces it.
    QuietStderr () : saved (dup (2)) { std::freopen ("/dev/null", "w", stderr); }
    ~QuietStderr ()
    {
        // Text still buffered has to go to /dev/null now; after dup2 it would appear in the
        // report.
        std::fflush (stderr);
        dup2 (saved, 2);
        close (saved);
    }
    int saved;
};

// Runs one statement in a transaction of its own. The inner block destroys the statement before
// the transaction ends; the error text is read last, and generate () takes an empty one as
// success.
juce::String execute (const juce::String& sql)
{
    SQLiteTransaction transaction;
    {
        SQLiteStatement statement (transaction, sql);
        statement.execute ();
    }
    transaction.end ();
    return transaction.getConnection ().getErrorText ();
}

// Reads the three-letter lower-case abbreviations from the Instrument table, which has to be
// filled by then. ORDER BY id keeps the list in a fixed order, so that the same random index picks
// the same instrument in each run.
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

// samples is the wanted size until foldersOfBank caps it to the room left. oneShots gives the
// whole folder tempo 0; in other folders about one sample in ten gets it.
struct Folder
{
    juce::String path;
    int samples;
    bool oneShots;
};

/** The folders of soundbank b, at most room samples in all. */
std::vector<Folder> foldersOfBank (int b, int room, juce::Random& random)
{
    static const char* const styles[] = {"Groove", "Break", "Verse", "Chorus", "Fill", "Intro", "Hook", "Layer"};
    static const int partSizes[] = {8, 12, 16, 24, 32, 48, 64, 96};

    std::vector<Folder> folders;
    // Soundbanks 7, 27, 47 and so on get the big one-shot folder, 17, 37, 57 the big loop folder.
    // It is added first, so the cap below cuts the smaller folders before it.
    if (b % 20 == 7)
        folders.push_back ({"One Shots/Multisampled Hits", GeneratedLibrary::bigFolderSamples, true});
    if (b % 20 == 17)
        folders.push_back ({"Loops/Full Mix Archive", GeneratedLibrary::bigFolderSamples, false});

    // Three to seven style folders of one to three parts. With f at most 6, (b + f) % 8 repeats no
    // style within a bank: bank 6 starts at "Hook 00" and reaches "Groove 02".
    const int styleFolders = 3 + random.nextInt (5);
    for (int f = 0; f < styleFolders; ++f)
    {
        const int parts = 1 + random.nextInt (3);
        for (int p = 0; p < parts; ++p)
            folders.push_back ({juce::String::formatted ("Loops/%s %02d/Part %d", styles[(b + f) % 8], f, p + 1),
                                partSizes[random.nextInt (8)], false});
    }
    const int sets = 1 + random.nextInt (3);
    for (int s = 0; s < sets; ++s)
        folders.push_back ({juce::String::formatted ("One Shots/Set %02d", s), 20 + random.nextInt (131), true});

    // Hands out the room in list order. With room for 100 and folders of 64, 48 and 30, the first
    // keeps 64, the second gets 36 and the third 0, which the erase below removes.
    for (auto& folder : folders)
    {
        folder.samples = juce::jmin (folder.samples, room);
        room -= folder.samples;
    }
    folders.erase (std::remove_if (folders.begin (), folders.end (), [] (const Folder& f) { return f.samples == 0; }),
                   folders.end ());
    return folders;
}

/** Generates and imports every soundbank into the default database (already at the current
    schema); archives are written into archiveFolder. */
juce::String generate (const juce::File& archiveFolder, int numSamples, bool emptyArchives)
{
    const auto abbreviations = instrumentAbbreviations ();
    const char* keys[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B",
                          "c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};
    const char* prefixes[] = {"9001", "9002", "9004", "9007", "9012"};
    const char* words[] = {"Groove", "Break", "Verse", "Chorus", "Fill", "Intro", "Hook", "Layer"};
    const auto wav = tinyWav ();

    QuietStderr quiet;
    std::atomic<double> progress{0.0};
    // The fixed seed makes the content repeatable. One generator serves folder sizes and sample
    // names alike, so an added or removed draw changes everything after it.
    juce::Random random (2026);
    int made = 0;
    // Ends exactly at numSamples: foldersOfBank never exceeds the room left, and while there is
    // room its first folder keeps at least one sample, so made grows with each bank.
    for (int b = 0; made < numSamples; ++b)
    {
        sonivo::test::ArchiveTree tree;
        // Bank 7 takes prefix 7 % 5 = 2 and so has the serial 90040007. Serials stay distinct for
        // the first 10,000 banks.
        tree.add ("Info.plist",
                  juce::String::formatted (
                      "<plist version=\"1.0\"><dict><key>title</key><string>Bench Bank %04d</string>"
                      "<key>serial</key><string>%s%04d</string></dict></plist>",
                      b, prefixes[b % 5], b % 10000));
        // Counts on across the bank's folders, not from 0 in each.
        int serial = 0;
        for (const auto& folder : foldersOfBank (b, numSamples - made, random))
        {
            for (int s = 0; s < folder.samples; ++s)
            {
                const auto& abbr = abbreviations[random.nextInt (abbreviations.size ())];
                const bool oneShot = folder.oneShots || random.nextInt (10) == 0;
                const int bpm = oneShot ? 0 : 60 + random.nextInt (120);
                // The track number is two digits; the serial keeps names of large folders apart.
                tree.add (juce::String::formatted ("%s/%02d%s%03d_%s%04d_%s_%d.wav", folder.path.toRawUTF8 (),
                                                   s % 99 + 1, abbr.toRawUTF8 (), bpm, words[random.nextInt (8)],
                                                   serial++, keys[random.nextInt (24)], 1 + random.nextInt (4)),
                          wav);
            }
            made += folder.samples;
        }
        const auto archive = archiveFolder.getChildFile ("bank" + juce::String (b) + ".sonivo");
        tree.writeTo (archive);
        auto result = SonivoSoundbankProvider::loadFromArchive (archive, progress);
        if (! result.wasSuccessful ())
            return result.errorText;
        result.soundbank->releaseRootFolder ();
        // A soundbank is shown while its archive exists; the bench never reads the members.
        if (emptyArchives)
            archive.replaceWithText ("-");
    }

    // Tags and ratings as users set them: deterministic spreads over the sample ids.
    for (const auto* sql :
         {"WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 39)"
          " INSERT INTO SampleTag (sampleId, tag) SELECT s.id, 'tag ' || ((s.id * 7 + n.i) % 40) FROM Sample s, n"
          " WHERE s.id % 5 = 0 AND n.i < 1 + (s.id % 2)",
          "UPDATE Sample SET rating = 1 + (id % 5) WHERE id % 12 = 0",
          "INSERT INTO SampleTag (sampleId, tag) SELECT id, 'kick''s choice' FROM Sample WHERE id % 97 = 0",
          "ANALYZE"})
        if (auto error = execute (sql); error.isNotEmpty ())
            return error;
    // By now sample 15, for example, has the tags "tag 25" and "tag 26" (15 * 7 % 40 = 25, and an
    // odd id gets two), and sample 24 has rating 5. ANALYZE ran last so that its statistics
    // include these rows.
    return {};
}

// Makes databaseFile the default database and leaves it so; a caller that needs the earlier path
// has to restore it. The path is set before updateSchema, which is given no file, and the jobs run
// at once on the calling thread.
juce::String prepareSchema (const juce::File& databaseFile)
{
    databaseFile.getParentDirectory ().createDirectory ();
    SQLiteDatabase::setDefaultPath (databaseFile.getFullPathName ());
    LibrarySchema schema;
    return schema.updateSchema ([] (SchemaUpdateJob& job) { job.run (nullptr); });
}

/** A short text that changes with the schema a new file gets and with the generator. */
juce::String schemaFingerprint ()
{
    const auto probe = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("sonivo-bench-schema-" + juce::Uuid ().toString () + ".db");
    // The probe becomes the default database for a moment, so the earlier path is kept and put
    // back before the file is deleted.
    const auto previous = SQLiteDatabase::getDefaultPath ();
    prepareSchema (probe);
    juce::String sql;
    {
        SQLiteTransaction transaction;
        {
            SQLiteStatement statement (transaction, "SELECT group_concat (sql, ';') FROM sqlite_master");
            statement.next ();
            if (statement.getResult ().moveNext ())
                sql = statement.getResult ().getText (0);
        }
        transaction.end ();
    }
    SQLiteDatabase::setDefaultPath (previous);
    probe.deleteFile ();
    // Hashes only the schema's SQL text and the version number. Rows that a schema update inserts
    // do not change it, so a change to those alone calls for a higher generatorVersion.
    return juce::String::toHexString ((juce::int64) juce::DefaultHashFunctions::generateHash (
               sql + juce::String (generatorVersion), std::numeric_limits<int>::max ()));
}
} // namespace

GeneratedLibrary::GeneratedLibrary (const juce::File& databaseFile, int numSamples)
{
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getChildFile ("sonivo-bench-library-" + juce::Uuid ().toString ());
    folder.createDirectory ();

    // Has to be asked before prepareSchema, which creates the file; afterwards every library would
    // look reusable.
    const bool reuse = databaseFile.existsAsFile ();
    failure = prepareSchema (databaseFile);
    if (failure.isEmpty () && ! reuse)
        failure = generate (folder, numSamples, false);
}

GeneratedLibrary::~GeneratedLibrary ()
{
    folder.deleteRecursively ();
}

juce::File GeneratedLibrary::cached (int numSamples, juce::String& failure)
{
    const auto cacheRoot = juce::SystemStats::getEnvironmentVariable ("SONIVO_BENCH_CACHE", {}).isNotEmpty ()
                               ? juce::File (juce::SystemStats::getEnvironmentVariable ("SONIVO_BENCH_CACHE", {}))
                               : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("sonivo-bench-cache");
    const auto key = juce::String (numSamples) + "-" + schemaFingerprint ();
    const auto ready = cacheRoot.getChildFile ("library-" + key);
    // Only a finished library carries the "library-" name, so finding the file here is enough to
    // reuse it.
    if (ready.getChildFile ("SonivoV3Library.db").existsAsFile ())
        return ready;

    // Made under a temporary name and renamed when complete; the archives' paths are stored in
    // the file, so they are written where they stay.
    const auto making = cacheRoot.getChildFile ("making-" + key);
    const auto archives = cacheRoot.getChildFile ("archives-" + key);
    // An interrupted run can leave either folder behind under the same key; both start empty so
    // that old files do not mix with new ones.
    making.deleteRecursively ();
    archives.deleteRecursively ();
    archives.createDirectory ();
    const auto previous = SQLiteDatabase::getDefaultPath ();
    failure = prepareSchema (making.getChildFile ("SonivoV3Library.db"));
    if (failure.isEmpty ())
        failure = generate (archives, numSamples, true);
    // Restored on success and failure alike, and before the move, so the default path does not
    // point into a folder about to be renamed.
    SQLiteDatabase::setDefaultPath (previous);
    if (failure.isNotEmpty () || ! making.moveFileTo (ready))
    {
        // An empty failure here means that generating worked and only the move did not; an earlier
        // error text is kept.
        if (failure.isEmpty ())
            failure = "The generated library could not be moved to " + ready.getFullPathName ();
        return {};
    }
    return ready;
}
} // namespace sonivo::bench
