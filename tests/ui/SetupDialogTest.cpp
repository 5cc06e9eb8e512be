/*
 * Opens the setup dialog through the fixture and checks its tabs, its look and place as an
 * overlay, its audio page and the release of its setting bindings. Each test calls open, which
 * shows the dialog and runs the message loop for a moment, and then inspects the returned
 * component. Tests that open it repeatedly, lend it a local object or check what remains
 * afterwards call close themselves. The settings are a shared singleton, so changes made through
 * it reach whatever is still bound to them.
 */
#include "tests/ui/SetupTestSupport.h"
#include "tests/ui/SilentAudioDevice.h"
#include "tests/ui/WindowTestSupport.h"
#include "ui/foundation/lookandfeel/AudioDeviceSelectorComponentLookAndFeel.h"
#include "ui/foundation/lookandfeel/TabbedComponentLookAndFeel.h"

using namespace setupTest;

namespace
{
using SetupDialog = SetupFixture;

juce::String currentTab (SetupDialogComponent& dialog)
{
    return dialog.tabs->getCurrentTabName ();
}
} // namespace

TEST_F (SetupDialog,
        WithoutADeviceManagerTheTabsAreSetupSoundbanksPreferencesAndAudioOpensSoundbanks)
{
    // Index 0 is the disabled title tab, so asking for page 0 lands on Soundbanks just as page 1
    // does.
    const std::pair<int, const char*> cases[] = {
        {0, "Soundbanks"}, {1, "Soundbanks"}, {2, "Preferences"}};
    for (const auto& [page, expected] : cases)
    {
        SCOPED_TRACE (page);
        auto* dialog = open (page);
        EXPECT_EQ (dialog->tabs->getTabNames (),
                   juce::StringArray ({"Setup", "Soundbanks", "Preferences"}));
        EXPECT_EQ (currentTab (*dialog), expected);
        EXPECT_EQ (dialog->audioPage, nullptr);
        // Empties the overlay so that the next round opens its dialog from the same state.
        close ();
    }
}

TEST_F (SetupDialog, IsAnOverlayOfTheMainViewWithItsTitleTabAndCloseButton)
{
    // Stands in for the receiver of the hide command and records it, so the click on the close
    // button can be checked without the overlay going away.
    windowTest::RecordingCommandTarget target (SetupDialogComponent::hideOverlayCommand, "Hide Overlay");
    commands.registerAllCommandsForTarget (&target);
    commands.setFirstCommandTarget (&target);

    auto* dialog = open (0);
    EXPECT_EQ (main.overlayPlacement, 2);
    EXPECT_TRUE (main.overlayDimsWholeView);
    EXPECT_TRUE (main.isParentOf (dialog));
    EXPECT_EQ (dialog->getProperties ()["sonivoPlayer"].getObject (), host.get ());

    auto& bar = dialog->tabs->getTabbedButtonBar ();
    EXPECT_FALSE (bar.getTabButton (0)->isEnabled ());
    auto* look = dynamic_cast<TabbedComponentLookAndFeel*> (&dialog->tabs->getLookAndFeel ());
    ASSERT_NE (look, nullptr);
    EXPECT_EQ (dialog->tabs->getTabBarDepth (), 30);
    // The title tab is 30 pixels wider than a later tab of the same name would be.
    juce::TabbedButtonBar other (juce::TabbedButtonBar::TabsAtTop);
    other.setLookAndFeel (look);
    other.addTab ("Other", juce::Colours::black, -1);
    // The same text is measured at index 1, where it is an ordinary tab. The difference from index
    // 0 is then the extra width of the title tab alone.
    other.addTab ("Setup", juce::Colours::black, -1);
    EXPECT_EQ (look->getTabButtonBestWidth (*bar.getTabButton (0), 30),
               look->getTabButtonBestWidth (*other.getTabButton (1), 30) + 30);
    // The look belongs to the dialog and is only borrowed, so the bar lets go of it before either
    // is destroyed.
    other.setLookAndFeel (nullptr);

    // Its name is drawn half transparent in all but its last 60 pixels.
    auto& titleTab = *bar.getTabButton (0);
    // At scale 1.0 one image pixel is one component pixel, so the limits below can be given in tab
    // pixels.
    const auto image = titleTab.createComponentSnapshot (titleTab.getLocalBounds (), false, 1.0f);
    const int w = image.getWidth ();
    int textPixels = 0, latePixels = 0, maxAlpha = 0;
    for (int y = 0; y < image.getHeight (); ++y)
        for (int x = 0; x < w - 3; ++x) // the separator line takes the last pixels
        {
            const auto alpha = image.getPixelAt (x, y).getAlpha ();
            if (alpha == 0)
                continue;
            // Counts drawn pixels before and inside the last 60 columns. For a tab 150 pixels
            // wide, x from 0 to 89 counts as text and x from 90 to 146 as late.
            ++(x < w - 60 ? textPixels : latePixels);
            maxAlpha = juce::jmax (maxAlpha, (int)alpha);
        }
    // Without this check an empty image would pass the two checks that follow.
    EXPECT_GT (textPixels, 20);
    EXPECT_EQ (latePixels, 0);
    // Half of the full alpha 255 is 127.5; the limit 0x81 is 129 and leaves a little room for
    // rounding.
    EXPECT_LE (maxAlpha, 0x81);

    // A click on the title tab changes nothing.
    windowTest::click (*bar.getTabButton (0));
    sonivo::test::pumpMessagesFor (30);
    EXPECT_EQ (currentTab (*dialog), "Soundbanks");

    // 18-pixel square, 6 pixels in from the tab component's right edge.
    dialog->setSize (606, 436);
    const auto tabs = dialog->tabs->getBounds ();
    const auto closeBounds = dialog->closeButton->getBounds ();
    EXPECT_EQ (tabs, juce::Rectangle<int> (3, 3, 600, 430));
    EXPECT_EQ (closeBounds, juce::Rectangle<int> (579, 8, 18, 18));
    EXPECT_EQ (tabs.getRight () - closeBounds.getRight (), 6);
    EXPECT_EQ (dialog->closeButton->getName (), "Close");

    windowTest::click (*dialog->closeButton);
    // The click and its command arrive through the message loop, so the test waits for the
    // command, for at most 2000 milliseconds.
    sonivo::test::pumpMessagesUntil ([&] { return !target.performed.isEmpty (); }, 2000);
    EXPECT_EQ (target.performed, juce::Array<juce::CommandID> ({50001}));
    // The target is a local object and the command manager outlives it, so the manager must not
    // keep a pointer to it.
    commands.setFirstCommandTarget (nullptr);
}

TEST_F (SetupDialog, WithADeviceManagerTheAudioPageFollowsWithTwoOutputsNoInputsAndMidiInputs)
{
    juce::AudioDeviceManager devices;
    // Added before initialise, so that the manager has the silent card to choose when it opens its
    // device.
    devices.addAudioDeviceType (std::make_unique<SilentDeviceType> ());
    // Asks for no inputs and two outputs, with no saved state. An empty string means that the
    // device opened without an error.
    ASSERT_EQ (devices.initialise (0, 2, nullptr, true), "");

    auto* dialog = open (1, &devices);
    EXPECT_EQ (dialog->tabs->getTabNames (),
               juce::StringArray ({"Setup", "Soundbanks", "Preferences", "Audio"}));
    // Page 1 was asked for, but with a device manager the dialog opens on Audio.
    EXPECT_EQ (currentTab (*dialog), "Audio");
    ASSERT_NE (dialog->audioPage, nullptr);
    EXPECT_NE (dynamic_cast<AudioDeviceSelectorComponentLookAndFeel*> (
                   &dialog->audioPage->getLookAndFeel ()),
               nullptr);
    sonivo::test::pumpMessagesFor (50);

    const auto texts = labelTexts (*dialog->audioPage);
    EXPECT_TRUE (texts.contains ("Output:")) << texts.joinIntoString ("|").toStdString ();
    EXPECT_TRUE (texts.contains ("Active output channels:"));
    EXPECT_TRUE (texts.contains ("Active MIDI inputs:"));
    EXPECT_FALSE (texts.contains ("Input:"));
    EXPECT_FALSE (texts.contains ("Active input channels:"));
    EXPECT_FALSE (texts.contains ("MIDI Output:"));
    EXPECT_NE (dialog->audioPage->getMidiInputSelectorListBox (), nullptr);

    // Exactly two outputs are open, channels are offered as stereo pairs.
    auto* device = devices.getCurrentAudioDevice ();
    ASSERT_NE (device, nullptr);
    // The card offers four channels each way, so these counts come from the channels requested and
    // not from what the card has.
    EXPECT_EQ (device->getActiveOutputChannels ().countNumberOfSetBits (), 2);
    EXPECT_EQ (device->getActiveInputChannels ().countNumberOfSetBits (), 0);
    // The dialog uses the local device manager, so it has to go before the manager does; the
    // fixture's destructor would close it too late.
    close ();
}

TEST_F (SetupDialog, ClosingEndsEveryBindingSoSettingChangesTouchNoDeletedWidget)
{
    auto& settings = *SonivoSettings::getInstance ();
    // The two views of other settings have listeners only while the dialog binds them.
    auto* outputs = settings.findParameter ("enableMultipleOutputs");
    auto* levelDb = settings.findParameter ("prelistenLevelDb");
    ASSERT_NE (outputs, nullptr);
    ASSERT_NE (levelDb, nullptr);
    // Shows that nothing listens before the dialog opens, so the listeners found later are the
    // dialog's own.
    EXPECT_FALSE (outputs->hasListeners ());
    EXPECT_FALSE (levelDb->hasListeners ());

    auto* dialog = open (2);
    EXPECT_TRUE (outputs->hasListeners ());
    EXPECT_TRUE (levelDb->hasListeners ());
    auto connector = dialog->getProperties ()["connector"].getObject ();
    ASSERT_NE (connector, nullptr);
    // getObject gives a plain pointer, which adds no reference. A further reference would keep the
    // connector, and its bindings with it, alive after the dialog is gone.
    EXPECT_EQ (connector->getReferenceCount (), 1); // the property's alone
    connector = nullptr;

    close ();
    EXPECT_FALSE (outputs->hasListeners ());
    EXPECT_FALSE (levelDb->hasListeners ());

    // Changes each bound setting after the dialog is gone: a binding left behind would now call
    // into a deleted widget.
    for (const auto& binding : MiscSetupComponent::getBindings ())
    {
        auto* parameter = settings.findParameter (binding.setting);
        ASSERT_NE (parameter, nullptr) << binding.setting;
        auto* value = parameter->getValue ();
        // Picks a value that suits the kind of setting: a bool is flipped, a setting with several
        // choices takes the second one, and the others get a text.
        if (parameter->getType ()->isBool ())
            value->setAsBool (!value->getAsBool ());
        else if (parameter->getChoices ()->size () > 1)
            value->setFromString (parameter->getChoices ()->getItem (1)->toString ());
        else
            value->setFromString (
                binding.setting == juce::String ("renderCacheDirectoryName") ? "/tmp/cache" : "2");
    }
    // Lets change messages that are still queued arrive while the test is running.
    sonivo::test::pumpMessagesFor (100);
}
