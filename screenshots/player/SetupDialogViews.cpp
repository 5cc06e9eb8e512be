/*
 * Shows the setup dialog over a real main view and a library holding two small generated
 * soundbanks. Each factory only stores a function that opens the wanted page; SetupHost runs it at
 * its first resize, when the main view has its size. The host stands in for the player by giving
 * the dialog its library, settings, commands and page services. Its members and its destructor
 * follow a fixed order, because the dialogs, the main view and the library refer to one another.
 */
#include "screenshots/player/SetupDialogViews.h"

#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/SchemaUpdateJob.h"
#include "tests/library/ArchiveWriter.h"
#include "tests/ui/SilentAudioDevice.h"
#include "tests/ui/TestPlayerServices.h"
#include "ui/browser/setup/SetupDialogComponent.h"
#include "ui/foundation/lookandfeel/ScopedDefaultLookAndFeel.h"
#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"
#include "ui/player/SonivoMainComponent.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace sonivo::screenshots
{
namespace
{
using DefaultLookAndFeel = tarvon::ScopedDefaultLookAndFeel<SonivoLookAndFeel>;

// Returns a mono 16-bit WAV file in memory with a tenth of a second of sound: 4410 samples at
// 44100 Hz, at half of full scale. At 200 Hz that is exactly 20 periods.
juce::MemoryBlock sineWav (double frequency)
{
    const int numSamples = 4410;
    juce::AudioBuffer<float> buffer (1, numSamples);
    for (int i = 0; i < numSamples; ++i)
        buffer.setSample (
            0, i,
            0.5f * (float)std::sin (juce::MathConstants<double>::twoPi * frequency * i / 44100.0));
    juce::MemoryBlock block;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::MemoryOutputStream (block, false), 44100.0, 1, 16, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    return block;
}

// Title and serial are pasted into the XML as they are, so they must not contain characters such
// as an ampersand or an angle bracket.
sonivo::test::ArchiveTree makeBank (const juce::String& title, const juce::String& serial)
{
    sonivo::test::ArchiveTree tree;
    tree.add ("Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
              "  <key>title</key>\n  <string>" +
                  title +
                  "</string>\n"
                  "  <key>serial</key>\n  <string>" +
                  serial + "</string>\n</dict>\n</plist>\n");
    tree.add ("Loops/Bass/01bse120_C_1.wav", sineWav (65.41));
    tree.add ("Loops/Drums/02drm120_Groove_1.wav", sineWav (200.0));
    return tree;
}

/** The soundbank page's services without a licence or an export. */
struct NoPageServices : public SoundbankPageServices
{
    std::unique_ptr<juce::Component> createLicenseViewer (const juce::String&) override
    {
        return nullptr;
    }
    void exportSoundbank (SonivoSoundbank&, const juce::File&, SonivoSampleLibrary&) override {}
};

/** A main view in its window size with a library of one available soundbank and one whose
    archive was deleted after the import; the program's HOME is a temporary folder. */
struct SetupHost : public juce::Component, public SetupDialogHost
{
    SetupHost () : holder (DefaultLookAndFeel::acquire ())
    {
        incReferenceCount (); // owned by the screenshot runner, never by a counted pointer
        // Switched off before the main view is built from these services, so that no tooltip gets
        // into a picture.
        services.enableTooltips.value.set (false);
        main = std::make_unique<SonivoMainComponent> (services);
        addAndMakeVisible (*main);

        library = std::make_unique<SonivoLibraryDatabase> ([] (SchemaUpdateJob& job)
                                                           { job.run (nullptr); });
        // Lies below the temporary HOME that main sets up, so the archives disappear with it.
        const auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                                .getChildFile ("Soundbanks");
        folder.createDirectory ();
        std::atomic<double> progress{0.0};
        // The database stays in HOME between views. The first host of a run finds it empty and
        // imports both banks; later hosts find them there and skip this block.
        if (library->getNumSoundbanks () == 0)
        {
            for (auto [title, name] : {std::pair{"Harbour Lights Grooves", "harbour.sonivo"},
                                       std::pair{"Rock Drums", "rock.sonivo"}})
            {
                const auto file = folder.getChildFile (name);
                makeBank (title, "90010042").writeTo (file);
                library->addSoundbank (file, progress);
            }
            // Deleted only after the import, so the library still lists the bank while its archive
            // is missing. The reload below then works with the files as they are now.
            folder.getChildFile ("rock.sonivo").deleteFile ();
        }
        library->reloadSoundbankList ();
    }
    ~SetupHost () override
    {
        // The question's layer is removed first, while both the main view and the dialog inside it
        // still exist. The overlay root is then emptied and cut off from its host component before
        // the main view goes, and the library goes after the views that used it.
        dialogLayer.reset ();
        main->overlayRoot.createContentRoot ();
        main->overlayRoot.setHostComponent (nullptr);
        main.reset ();
        library.reset ();
        // Balances the count taken in the constructor. The plain decrement would delete the object
        // on reaching zero, but it is already being destroyed through the runner's unique pointer.
        decReferenceCountWithoutDeleting ();
    }
    void resized () override
    {
        main->setBounds (getLocalBounds ());
        if (show)
        {
            // The exchange empties the member before the stored function is called. A further
            // resize, even one that arrives while the dialog opens or during the message loop
            // below, then only sets the bounds and opens no second dialog.
            std::exchange (show, nullptr) (*this);
            // The bindings show the settings' values through posted messages.
            juce::MessageManager::getInstance ()->runDispatchLoopUntil (50);
        }
    }

    SonivoMainComponent& getMainComponent () override { return *main; }
    juce::ApplicationCommandManager& getCommandManager () override { return commands; }
    SonivoSampleLibrary& getSampleLibrary () override { return *library; }
    SonivoSettings& getSettings () override { return *SonivoSettings::getInstance (); }
    SoundbankPageServices& getSoundbankPageServices () override { return pageServices; }

    // Declared first, so the look and feel is in place before the other members are built and is
    // released after they are gone.
    DefaultLookAndFeel::Ptr holder;
    TestPlayerServices services;
    std::unique_ptr<SonivoMainComponent> main;
    std::unique_ptr<SonivoLibraryDatabase> library;
    juce::ApplicationCommandManager commands;
    NoPageServices pageServices;
    // Initialised only by the audio view; the other views pass a null device manager to the
    // dialog.
    juce::AudioDeviceManager devices;
    // Owns the removal question and is empty in the other views. The layer below is built on a
    // plain pointer to it, so this member must outlive the layer.
    std::unique_ptr<juce::Component> dialog;
    std::unique_ptr<tarvon::Layout::LayoutRoot> dialogLayer;
    std::function<void (SetupHost&)> show;
};

// Nothing is opened here: the host comes back without a size, and the function waits in show until
// the runner resizes it.
std::unique_ptr<juce::Component> createShown (std::function<void (SetupHost&)> show)
{
    auto host = std::make_unique<SetupHost> ();
    host->show = std::move (show);
    return host;
}

// Gives the page a selected soundbank to show. Without a table the call does nothing.
void selectFirstRow (SetupDialogComponent& dialog)
{
    if (auto* table = dialog.soundbankPage->getTable ())
        table->selectRow (0);
}
} // namespace

std::unique_ptr<juce::Component> createSetupDialogSoundbanks ()
{
    return createShown (
        [] (SetupHost& host)
        {
            auto* dialog = SetupDialogComponent::showSetupDialog (host, nullptr, 0);
            selectFirstRow (*dialog);
        });
}

// The last argument of showSetupDialog picks the page: 0 is used for the soundbanks, 1 for audio
// and 2 for the preferences.
std::unique_ptr<juce::Component> createSetupDialogPreferences ()
{
    return createShown ([] (SetupHost& host)
                        { SetupDialogComponent::showSetupDialog (host, nullptr, 2); });
}

std::unique_ptr<juce::Component> createSetupDialogAudio ()
{
    return createShown (
        [] (SetupHost& host)
        {
            // The silent type is registered before initialise, so it is available when the manager
            // looks for a device. The manager is opened with no inputs, two outputs and no saved
            // state, and the picture does not depend on the sound hardware of the machine.
            host.devices.addAudioDeviceType (std::make_unique<setupTest::SilentDeviceType> ());
            host.devices.initialise (0, 2, nullptr, true);
            SetupDialogComponent::showSetupDialog (host, &host.devices, 1);
        });
}

std::unique_ptr<juce::Component> createSetupDialogRemoveQuestion ()
{
    return createShown (
        [] (SetupHost& host)
        {
            auto* dialog = SetupDialogComponent::showSetupDialog (host, nullptr, 0);
            selectFirstRow (*dialog);
            // The title is that of the bank whose archive was kept. The host takes ownership of
            // the question, since the layer made next receives only a plain pointer.
            host.dialog =
                SoundbanksConfigComponent::createRemovalQuestion ({"Harbour Lights Grooves"});
            host.dialogLayer = host.main->createDialogLayer (host.dialog.get (), false, true,
                                                             SonivoMainComponent::wholeView);
        });
}
} // namespace sonivo::screenshots
