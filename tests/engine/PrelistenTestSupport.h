#pragma once

#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/SchemaUpdateJob.h"
#include "tests/engine/SamplePipelineTestSupport.h"
#include "tests/library/TestSoundbanks.h"

#include <gtest/gtest.h>

#include <atomic>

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
        for (auto* member : {"Loops/01sub120_C_1.wav", "Loops/02SUB120_C_1.wav",
                             "Loops/03drm120_Groove_1.wav", "Loops/04amb120_Air_1.wav",
                             "Loops/05bse120_C_1.wav", "Loops/06pno120_C_1.wav",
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
