/*
 * Checks the lifetime and wiring of a player instance's main view. The first test compares the
 * view's parameters, managers and settings with those of its instance by address, then follows a
 * settings change into the view and looks at what the saved state contains. The other two destroy
 * the owner, once through a processor and once without, while holding their own reference to the
 * GUI object, so its cleared view pointer can still be read afterwards.
 */
#include "engine/settings/SonivoSettings.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/MessagePump.h"
#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"
#include "ui/player/SonivoMainComponent.h"

#include <gtest/gtest.h>

namespace
{
/** Records, when the watched component is deleted, how many references its GUI object had. */
struct DeletionWatch : public juce::ComponentListener
{
    explicit DeletionWatch (SonivoPlayerGUI& g) : gui (g) {}
    void componentBeingDeleted (juce::Component&) override
    {
        guiReferencesAtDeletion = gui.getReferenceCount ();
    }
    // A plain reference, so that watching does not itself raise the count being recorded.
    SonivoPlayerGUI& gui;
    // Stays -1 if the deletion callback never comes, which no real count can equal.
    int guiReferencesAtDeletion = -1;
};

juce::String stateXmlText (SonivoPluginProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData (), (int)blob.getSize ());
    // Data that does not decode to XML gives an empty string, in which every search for a name
    // fails.
    return xml != nullptr ? xml->toString () : juce::String ();
}
} // namespace

TEST (PlayerGui, TheInstanceHoldsOneMainViewOverItsEngineTheSettingsAndItsManagers)
{
    auto processor = sonivo::test::makePlayerProcessor ();
    auto& instance = processor->getPlayerInstance ();
    ASSERT_NE (instance.gui, nullptr);
    auto* main = instance.gui->mainComponent;
    ASSERT_NE (main, nullptr);
    EXPECT_EQ (main->getBounds (), juce::Rectangle<int> (0, 0, 672, 503));
    EXPECT_EQ (main->getParentComponent (), nullptr); // no editor shows it yet

    auto* engineParameters = instance.engine->getControllable ();
    EXPECT_EQ (engineParameters->findParameter ("BrowserOnlyMode"), main->browserOnlyMode.def);
    EXPECT_EQ (engineParameters->findParameter ("DoubleSizeScreenMode"),
               main->doubleSizeScreenMode.def);
    EXPECT_EQ (&main->services.getUndoManager (), instance.undoManager.get ());
    EXPECT_EQ (&main->services.getCommandManager (), instance.commandManager.get ());
    auto* settings = SonivoSettings::getInstance ();
    for (auto* name : {"guiWidthOnStartup", "tooltipDelayMs", "m_bEnableTooltips", "preferredView"})
        EXPECT_EQ (main->services.findSetting (name), settings->findParameter (name)) << name;
    EXPECT_NE (dynamic_cast<SonivoLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel ()),
               nullptr);

    // A settings change reaches the view of the instance.
    settings->preferredView.value.set (0);
    // The change arrives while messages are pumped, so the test waits for its visible effect: 0
    // hides the screen and turns browser-only mode on, 1 reverses both.
    sonivo::test::pumpMessagesUntil ([&] { return !main->wavelensScreen->isVisible (); }, 2000);
    EXPECT_TRUE (main->browserOnlyMode.value.get ());
    settings->preferredView.value.set (1);
    sonivo::test::pumpMessagesUntil ([&] { return main->wavelensScreen->isVisible (); }, 2000);
    EXPECT_FALSE (main->browserOnlyMode.value.get ());

    // The view's parameters live in the engine's controllable but not in the saved state, and
    // the host sees only the loops' parameters.
    const auto state = stateXmlText (*processor);
    // Finding a loop parameter first proves the state was decoded; with an empty text the two
    // absence checks below would pass for nothing.
    EXPECT_TRUE (state.contains ("name=\"triggerSwitch\"")) << state.substring (0, 200);
    EXPECT_FALSE (state.contains ("BrowserOnlyMode"));
    EXPECT_FALSE (state.contains ("DoubleSizeScreenMode"));
    EXPECT_EQ (processor->getParameters ().size (), 648);
}

TEST (PlayerGui, TheProcessorDeletesTheMainViewBeforeTheInstanceReleasesItsGuiObject)
{
    auto processor = sonivo::test::makePlayerProcessor ();
    SonivoPlayerGUI::Ptr gui = processor->getPlayerInstance ().gui;
    juce::Component::SafePointer<juce::Component> main (gui->mainComponent);
    // Holds the parameter beyond the view and the engine, so its listeners can still be queried at
    // the end.
    juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter> browserOnly (
        gui->mainComponent->browserOnlyMode.def);
    DeletionWatch watch (*gui);
    main->addComponentListener (&watch);

    processor.reset ();
    EXPECT_EQ (main.getComponent (), nullptr);
    EXPECT_EQ (gui->mainComponent, nullptr);
    // Had the instance released its GUI object before the view was deleted, this would be 1.
    EXPECT_EQ (watch.guiReferencesAtDeletion, 2); // the instance's and this test's
    EXPECT_EQ (gui->getReferenceCount (), 1);     // the instance has let go since
    EXPECT_FALSE (browserOnly->hasListeners ());
}

TEST (PlayerGui, AnInstanceUsedWithoutAProcessorDeletesItsMainViewWhenItGoes)
{
    // The callback runs a schema update job at once, within the call, so no job thread is needed.
    auto library =
        std::make_unique<SonivoLibraryDatabase> ([] (SchemaUpdateJob& job) { job.run (nullptr); });
    SonivoPlayerInstance::Ptr instance (new SonivoPlayerInstance (std::move (library)));
    SonivoPlayerGUI::Ptr gui = instance->gui;
    juce::Component::SafePointer<juce::Component> main (gui->mainComponent);
    ASSERT_NE (main.getComponent (), nullptr);

    instance = nullptr;
    EXPECT_EQ (main.getComponent (), nullptr);
    EXPECT_EQ (gui->mainComponent, nullptr);
    // Comes last, once the instance and its view are gone.
    SonivoSettings::deleteInstance ();
}
