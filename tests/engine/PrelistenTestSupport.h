#pragma once

#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/SchemaUpdateJob.h"
#include "tests/engine/SamplePipelineTestSupport.h"
#include "tests/library/TestSoundbanks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace sonivo::test
{
/** A real library file with one imported soundbank, "Prelisten Grooves", whose members are
    generated beat loops named so that the import gives them the instruments the tests need:
    "sub" and "bse" (listed bass instruments), "SUB" (upper case: not listed), "drm" (family
    Drums), "amb" (family FX) and "pno" (keys), plus one-shots and a long loop. */
class PrelistenLibrary
{
public:
    static constexpr const char* title = "Prelisten Grooves";
    static constexpr int loopFrames = 88200; // one bar at 120 bpm

    PrelistenLibrary ()
    {
        library = std::make_unique<SonivoLibraryDatabase> ([] (SchemaUpdateJob& job)
                                                           { job.run (nullptr); });
        juce::StringPairArray info;
        info.set ("title", title);
        info.set ("serial", "90070031");
        ArchiveTree tree;
        tree.add ("Info.plist", makeInfoPlist (info));
        const auto loop = toWav (makeBeatAudio (loopFrames, 120.0));
        for (auto* member :
             {"Loops/01sub120_C_1.wav", "Loops/02SUB120_C_1.wav", "Loops/03drm120_Groove_1.wav",
              "Loops/04amb120_Air_1.wav", "Loops/05bse120_C_1.wav", "Loops/06pno120_C_1.wav",
              "Loops/bass_s.wav", "Loops/bass_s_2.wav", "Loops/bass_sub.wav"})
            tree.add (member, loop);
        tree.add ("Loops/Readme.txt", juce::String ("not audio"));
        const auto archive = folder.file ("prelisten.sonivo");
        tree.writeTo (archive);
        std::atomic<double> progress{0.0};
        const auto added = library->addSoundbank (archive, progress);
        EXPECT_TRUE (std::holds_alternative<juce::int64> (added));
        library->reloadSoundbankList ();
    }

    static juce::String url (const juce::String& member)
    {
        return juce::String ("sonivo:") + title + "/" + member;
    }

    TempFolder folder;
    std::unique_ptr<SonivoLibraryDatabase> library;
};
} // namespace sonivo::test

namespace sonivo::test
{
/** A test audio format for files that begin with "SLOW" and a frame count: its reader takes
    msPerRead for every read call and fills mono frames of 0.25, so a decode lasts as long
    as the test wants. Reads and reader destructions are counted. */
class SlowTestFormat : public juce::AudioFormat
{
public:
    struct Log
    {
        std::atomic<int> reads{0};
        std::atomic<int> readersDestroyed{0};
        int msPerRead = 20;
    };

    explicit SlowTestFormat (Log& l) : juce::AudioFormat ("Slow test", ".slow"), log (l) {}

    /** The bytes of a slow file of that many frames. */
    static void write (const juce::File& file, int frames)
    {
        juce::MemoryOutputStream out;
        out.write ("SLOW", 4);
        out.writeInt (frames);
        file.getParentDirectory ().createDirectory ();
        file.replaceWithData (out.getData (), out.getDataSize ());
    }

    juce::Array<int> getPossibleSampleRates () override { return {44100}; }
    juce::Array<int> getPossibleBitDepths () override { return {32}; }
    bool canDoStereo () override { return false; }
    bool canDoMono () override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* in, bool deleteOnFailure) override
    {
        char magic[4] = {};
        if (in->read (magic, 4) != 4 || std::memcmp (magic, "SLOW", 4) != 0)
        {
            if (deleteOnFailure)
                delete in;
            return nullptr;
        }
        const int frames = in->readInt ();
        return new Reader (in, frames, log);
    }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

private:
    class Reader : public juce::AudioFormatReader
    {
    public:
        Reader (juce::InputStream* in, int frames, Log& l)
            : juce::AudioFormatReader (in, "Slow test"), log (l)
        {
            sampleRate = 44100.0;
            bitsPerSample = 32;
            lengthInSamples = frames;
            numChannels = 1;
            usesFloatingPointData = true;
        }
        ~Reader () override { ++log.readersDestroyed; }

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffset,
                          juce::int64, int numSamples) override
        {
            ++log.reads;
            juce::Thread::sleep (log.msPerRead);
            for (int c = 0; c < numDestChannels; ++c)
                if (auto* dest = reinterpret_cast<float*> (destChannels[c]))
                    std::fill (dest + startOffset, dest + startOffset + numSamples, 0.25f);
            return true;
        }

    private:
        Log& log;
    };

    Log& log;
};
} // namespace sonivo::test
