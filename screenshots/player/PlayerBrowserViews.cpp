/*
 * Builds a player processor around a soundbank generated on the spot and shows its main view with
 * one loop's sample revealed in the browser. The bank is written as an archive and imported into a
 * library before that library is handed to the processor. The rest waits for the first resize:
 * loop 0 is given a sample of the bank, the message loop runs until the sample is there, and only
 * then is the reveal command sent. The two factories differ only in whether the wavelens part
 * stays visible beside the browser.
 */
#include "screenshots/player/PlayerBrowserViews.h"
#include "screenshots/player/ShotLoops.h"

#include "engine/settings/SonivoSettings.h"
#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/SchemaUpdateJob.h"
#include "plugin/SonivoPluginProcessor.h"
#include "tests/library/ArchiveWriter.h"
#include "ui/player/LoopsViewComponent.h"
#include "ui/player/SonivoMainComponent.h"

namespace sonivo::screenshots
{
namespace
{
// Goes into the bank's Info.plist and into the sample's url in resized, so both must use this one
// constant for the url to name the imported bank. It is pasted into the XML unescaped and must
// hold no markup characters.
const char* const bankTitle = "Harbour Lights";

/** A soundbank of short noise loops in a few folders, written here and imported (once per
    HOME: a second import of the same bank is refused and the first stays). */
void importBank (SonivoLibraryDatabase& library)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("player-browser-shots");
    const auto wavFile = writeBurstLoop (folder.getChildFile ("burst.wav"), 22050, 7);
    // The one burst file is read into memory and serves as the content of every loop and of the
    // one shot; only the paths in the archive differ.
    juce::MemoryBlock wav;
    wavFile.loadFileAsData (wav);

    sonivo::test::ArchiveTree tree;
    tree.add ("Info.plist",
              juce::String ("<plist version=\"1.0\"><dict><key>title</key><string>") + bankTitle
                  + "</string><key>serial</key><string>90017001</string></dict></plist>");
    const char* kits[] = {"Groove Kit", "Break Kit", "Verse Kit"};
    const char* keys[] = {"C", "Am", "F#", "D", "Em"};
    // Three kits of 24 loops give 72 files whose names carry number, tempo and key. For s = 5 the
    // number is 06, the tempo 84 + 10 = 94 and the key keys[0], so the name is
    // 06drm094_Groove_C_1.wav. PlayerMainViewHost::resized asks for that file in Break Kit, so a
    // change to this pattern must be made there too.
    for (int k = 0; k < 3; ++k)
        for (int s = 0; s < 24; ++s)
            tree.add (juce::String::formatted ("Loops/%s/%02ddrm%03d_Groove_%s_1.wav", kits[k],
                                               s + 1, 84 + 2 * s, keys[s % 5]),
                      wav);
    tree.add ("One Shots/Kick/01bde000_s.wav", wav);
    const auto archive = folder.getChildFile ("harbour.sonivo");
    tree.writeTo (archive);
    std::atomic<double> progress{0.0};
    library.addSoundbank (archive, progress);
}

/** A player processor whose main view fills this component. Once sized, loop 0 gets a sample
    of the bank, becomes the edited loop and "Sample in Browser" reveals it. */
struct PlayerMainViewHost : public juce::Component
{
    explicit PlayerMainViewHost (bool browserOnlyView) : browserOnly (browserOnlyView)
    {
        SonivoSettings::getInstance ();
        // The callback runs a schema update in place, on the thread that calls it, so the library
        // needs no job queue or progress window here.
        auto library = std::make_unique<SonivoLibraryDatabase> ([] (SchemaUpdateJob& job)
                                                                { job.run (nullptr); });
        // The import has to come before the move below, which leaves this pointer empty.
        importBank (*library);
        processor = std::make_unique<SonivoPluginProcessor> (std::move (library));
        // A borrowed pointer: the view belongs to the processor's player instance and is only
        // shown as a child here.
        main = processor->getPlayerInstance ().gui->mainComponent;
        addAndMakeVisible (main);
    }

    ~PlayerMainViewHost () override
    {
        // The view is detached while it still exists, since resetting the processor takes its
        // owner away.
        removeChildComponent (main);
        processor.reset ();
    }

    void resized () override
    {
        main->setBounds (getLocalBounds ());
        if (prepared)
            return;
        // Set before the message loops below run, so that a resize arriving during them only
        // updates the bounds and does not start the preparation again.
        prepared = true;

        auto& instance = processor->getPlayerInstance ();
        auto& engine = *instance.engine;
        if (auto* library = instance.sampleLibrary.get ())
            library->updateLibraryContent ();
        // The path must match an entry written by importBank, here the sixth loop of the second
        // kit.
        const juce::String url = juce::String ("sonivo:") + bankTitle
                                 + "/Loops/Break Kit/06drm094_Groove_C_1.wav";
        engine.getControllable ()->findParameter ("loop0.fileName")->getValue ()->setFromString (url);
        auto& preparation = engine.getSampleManager ()->getPreparationThread ();
        // Loading goes on in the background, so messages are dispatched in steps of 20 ms until
        // loop 0 has its sample and no preparation job is queued. After 400 steps, about 8
        // seconds, the code goes on with whatever has been loaded.
        for (int i = 0; i < 400 && !(engine.loopHasSample (0) && preparation.getNumQueuedJobs () == 0); ++i)
            juce::MessageManager::getInstance ()->runDispatchLoopUntil (20);

        auto* view = main->keyAssignmentArea->loopsView;
        view->selectLoop (0);
        main->updateScreenLayout (SonivoMainComponent::browserBit, true);
        main->updateScreenLayout (SonivoMainComponent::wavelensBit, !browserOnly);
        // Naming the loops view as first target makes the command reach it without keyboard focus.
        // The false argument runs the command before invokeDirectly returns, so the target can be
        // cleared right after and the manager keeps no pointer to the view.
        instance.commandManager->setFirstCommandTarget (view);
        instance.commandManager->invokeDirectly (LoopsViewComponent::sampleInBrowserCommand, false);
        instance.commandManager->setFirstCommandTarget (nullptr);
        // The columns' moves and the views' parameter messages.
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (400);
    }

    bool browserOnly;
    bool prepared = false;
    std::unique_ptr<SonivoPluginProcessor> processor;
    SonivoMainComponent* main = nullptr;
};
} // namespace

std::unique_ptr<juce::Component> createPlayerMainViewSplit ()
{
    return std::make_unique<PlayerMainViewHost> (false);
}

std::unique_ptr<juce::Component> createPlayerMainViewBrowserOnly ()
{
    return std::make_unique<PlayerMainViewHost> (true);
}
} // namespace sonivo::screenshots
