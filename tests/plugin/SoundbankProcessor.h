#pragma once

#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/SchemaUpdateJob.h"
#include "plugin/SonivoPluginProcessor.h"
#include "tests/library/ArchiveWriter.h"
#include "tests/library/TestSoundbanks.h"
#include "tests/support/MessagePump.h"

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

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

/** A player processor whose library holds a soundbank of the given title and serial with the
    given members (path in the archive, bytes), imported from an archive under HOME on first
    use. */
inline std::unique_ptr<SonivoPluginProcessor>
makeProcessorWithSoundbank (const juce::String& title, const juce::String& serial,
                            const std::vector<std::pair<juce::String, juce::MemoryBlock>>& members)
{
    auto library =
        std::make_unique<SonivoLibraryDatabase> ([] (SchemaUpdateJob& job) { job.run (nullptr); });
    library->reloadSoundbankList ();
    if (library->findSoundbankByTitle (title) == nullptr)
    {
        juce::StringPairArray info;
        info.set ("title", title);
        info.set ("serial", serial);
        ArchiveTree tree;
        tree.add ("Info.plist", makeInfoPlist (info));
        for (const auto& [path, bytes] : members)
            tree.add (path, bytes);
        const auto archive = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                 .getChildFile (serial + ".sonivo");
        tree.writeTo (archive);
        std::atomic<double> progress{0.0};
        library->addSoundbank (archive, progress);
        library->reloadSoundbankList ();
    }
    return std::make_unique<SonivoPluginProcessor> (std::move (library));
}

/** A player processor whose library holds the DropBank soundbank (imported on first use). */
inline std::unique_ptr<SonivoPluginProcessor> makeProcessorWithDropBank ()
{
    return makeProcessorWithSoundbank (DropBank::title (), "90290043",
                                       {{"Loops/Pulse_120_a.wav", makeSineWav (220.0, 2.0)},
                                        {"Loops/Pulse_120_b.wav", makeSineWav (330.0, 2.0)}});
}

/** Takes a soundbank out of the working pool when the scope ends: the pool is kept in the
    test program's shared library, where the other tests expect it without the bank. */
struct LeavePoolAtScopeEnd
{
    ~LeavePoolAtScopeEnd () { library->removeFromCurrentVivaroPool (bank); }
    SonivoSampleLibrary* library;
    SonivoSoundbank* bank;
};
} // namespace sonivo::test
