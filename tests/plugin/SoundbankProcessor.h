#pragma once

#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/SchemaUpdateJob.h"
#include "plugin/SonivoPluginProcessor.h"
#include "tests/library/ArchiveWriter.h"
#include "tests/library/TestSoundbanks.h"
#include "tests/support/MessagePump.h"

#include <atomic>
#include <memory>

namespace sonivo::test
{
/** A soundbank of two short generated loops, imported into the test HOME's real library. */
struct DropBank
{
    static juce::String title () { return "Drop Grooves"; }
    static juce::String urlA () { return "sonivo:Drop Grooves/Loops/Pulse_120_a.wav"; }
    static juce::String urlB () { return "sonivo:Drop Grooves/Loops/Pulse_120_b.wav"; }
};

/** Delivers the changes still queued for the message thread when the scope ends. Declared
    after a processor, it runs while the processor and its views still exist. */
struct DeliverQueuedChangesAtScopeEnd
{
    ~DeliverQueuedChangesAtScopeEnd () { pumpMessagesFor (100); }
};

/** A player processor whose library holds the DropBank soundbank (imported on first use). */
inline std::unique_ptr<SonivoPluginProcessor> makeProcessorWithDropBank ()
{
    auto library =
        std::make_unique<SonivoLibraryDatabase> ([] (SchemaUpdateJob& job) { job.run (nullptr); });
    library->reloadSoundbankList ();
    if (library->findSoundbankByTitle (DropBank::title ()) == nullptr)
    {
        juce::StringPairArray info;
        info.set ("title", DropBank::title ());
        info.set ("serial", "90290043");
        ArchiveTree tree;
        tree.add ("Info.plist", makeInfoPlist (info));
        tree.add ("Loops/Pulse_120_a.wav", makeSineWav (220.0, 2.0));
        tree.add ("Loops/Pulse_120_b.wav", makeSineWav (330.0, 2.0));
        const auto archive = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                 .getChildFile ("drops.sonivo");
        tree.writeTo (archive);
        std::atomic<double> progress{0.0};
        library->addSoundbank (archive, progress);
        library->reloadSoundbankList ();
    }
    return std::make_unique<SonivoPluginProcessor> (std::move (library));
}
} // namespace sonivo::test
