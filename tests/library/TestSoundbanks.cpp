/*
 * Builds the shared inputs for the library tests: sine waves are rendered to WAV data in memory,
 * put with a generated plist into an archive tree, and handed to the test to write out or import.
 * The two classes do their set-up in their constructors, so a test has a database at the current
 * schema or a folder of its own as soon as the object exists.
 */
#include "tests/library/TestSoundbanks.h"

#include "library/schema/LibrarySchema.h"
#include "library/schema/SchemaUpdateJob.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace sonivo::test
{
juce::MemoryBlock makeSineWav (double frequencyHz, double seconds, double sampleRate)
{
    // The cast drops a partial sample: 0.25 s at 44100 Hz gives 11025 samples, and 0.002 s gives
    // 88.
    const auto numSamples = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (1, numSamples);
    for (int i = 0; i < numSamples; ++i)
        buffer.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequencyHz * i / sampleRate));

    juce::MemoryBlock block;
    {
        // The inner scope destroys the writer before the block is returned. Its destructor
        // completes the WAV header and deletes the stream, which gives the block its final size.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (block, false), sampleRate, 1, 16, {}, 0));
        if (writer == nullptr)
        {
            ADD_FAILURE() << "no WAV writer";
            return block;
        }
        writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    }
    return block;
}

juce::String makeInfoPlist (const juce::StringPairArray& pairs)
{
    juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<plist version=\"1.0\">\n<dict>\n";
    for (int i = 0; i < pairs.size(); ++i)
        text << "  <key>" << pairs.getAllKeys()[i] << "</key>\n  <string>" << pairs.getAllValues()[i] << "</string>\n";
    return text + "</dict>\n</plist>\n";
}

ArchiveTree makeHarbourLightsBank()
{
    juce::StringPairArray info;
    info.set ("title", "Harbour Lights Grooves");
    info.set ("serial", "90010042");
    info.set ("version", "1.2");

    ArchiveTree tree;
    tree.add ("Info.plist", makeInfoPlist (info));
    tree.add ("Loops/Bass/01bse120_C_1.wav", makeSineWav (65.41, 0.25));
    tree.add ("Loops/Bass/02bse120-a#_2.wav", makeSineWav (116.54, 0.25));
    tree.add ("Loops/Drums/03drm120_Groove_C_1.wav", makeSineWav (200.0, 0.2));
    tree.add ("Loops/Keys/04pno090Dm.wav", makeSineWav (293.66, 0.3));
    tree.add ("Loops/Keys/05syn140_4-4_F#_3.wav", makeSineWav (369.99, 0.2));
    tree.add ("One Shots/06bde000_s.wav", makeSineWav (55.0, 0.1));
    tree.add ("Mixes/07mix120_Full_1.wav", makeSineWav (440.0, 0.2));
    tree.add ("Mixes/08bse120_C_1.WAV", makeSineWav (130.81, 0.2));
    tree.add ("Readme.txt", juce::String ("Generated for the tests."));
    return tree;
}

SchemaDatabase::SchemaDatabase()
{
    LibrarySchema schema;
    // The callback runs the job at once on this thread, so the schema is complete when the
    // constructor returns.
    EXPECT_EQ (schema.updateSchema ([] (SchemaUpdateJob& job) { job.run (nullptr); }), "");
}

// The fresh UUID gives each object its own folder, so tests running at the same time cannot delete
// one another's files.
TempFolder::TempFolder()
    : folder (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("sonivo-files-" + juce::Uuid().toString()))
{
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}
} // namespace sonivo::test
