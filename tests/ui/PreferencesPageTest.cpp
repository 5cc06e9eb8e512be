/*
 * Drives the preferences page of the setup dialog from both ends: a setting is written and the
 * widget read back, or a widget is operated and the setting read back. Widgets are reached by path
 * and settings by key, and MiscSetupComponent::getBindings ties the two together. News travels
 * through the message loop, so the tests pump messages between an action and the check on it.
 * Further tests measure whether the texts fit at four window sizes and run the folder chooser
 * against answers queued in advance.
 */
#include "tests/ui/SetupTestSupport.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/toolkit/ComponentFactory.h"

#include <functional>

using namespace setupTest;

namespace
{
struct Preferences : public SetupFixture
{
    // The base fixture is complete before this body runs, and so is the nullptr initialiser of
    // dialog, so the pointer stored here is not overwritten afterwards.
    Preferences () { dialog = open (2); }

    juce::Component* widget (const char* path)
    {
        return dialog->preferencesPage->findWidget (path);
    }
    // The key has to name an existing setting, because the result of the lookup is dereferenced
    // unchecked. The binding test calls findParameter directly for that reason, to be able to
    // compare it with null.
    tvnControllableAPI::Parameter& setting (const char* key)
    {
        return *SonivoSettings::getInstance ()->findParameter (key);
    }
    /** Sets a setting on the message thread and lets the widgets hear of it. */
    void set (const char* key, const juce::String& text)
    {
        setting (key).getValue ()->setFromString (text);
        sonivo::test::pumpMessagesFor (40);
    }

    SetupDialogComponent* dialog = nullptr;
};

// Tries each widget type in turn and reads the text its user would see. A null widget fails every
// dynamic_cast and gives an empty string, as does a type not listed, so a wrong path shows up as a
// text mismatch rather than a crash.
juce::String shownText (juce::Component* widget)
{
    if (auto* editor = dynamic_cast<juce::TextEditor*> (widget))
        return editor->getText ();
    if (auto* label = dynamic_cast<juce::Label*> (widget))
        return label->getText ();
    if (auto* box = dynamic_cast<juce::ComboBox*> (widget))
        return box->getText ();
    if (auto* chooser = dynamic_cast<tvnControllableToolbox::FileChooserTextEditor*> (widget))
        return chooser->textEditor->getText ();
    return {};
}
} // namespace

TEST_F (Preferences, IsOnePageOf600By400WithEveryBindingAtItsPath)
{
    EXPECT_EQ (MiscSetupComponent ().getBounds (), juce::Rectangle<int> (0, 0, 600, 400));
    const auto& bindings = MiscSetupComponent::getBindings ();
    EXPECT_EQ (bindings.size (), 17u);
    // Both ends of a binding are checked, the widget at its path and the setting under its key.
    // The trace names the path, since a failed null check alone would not say which binding broke.
    for (const auto& binding : bindings)
    {
        SCOPED_TRACE (binding.path);
        EXPECT_NE (widget (binding.path), nullptr);
        EXPECT_NE (SonivoSettings::getInstance ()->findParameter (binding.setting), nullptr);
    }
}

TEST_F (Preferences, ASettingWrittenShowsInItsWidgetAndAnEditWritesTheSetting)
{
    struct Case
    {
        const char* key;
        const char* path;
        const char* written; // set on the setting, then shown
        const char* typed;   // typed or chosen in the widget, then stored
        const char* stored;  // the setting's text afterwards
    };
    // The typed texts differ from the stored ones on purpose: "2,5 GB" has a decimal comma and is
    // stored as "2.5 GB", "1.5" gains its unit, and "-12" becomes "-12.00 dB". The folder path is
    // stored unchanged.
    const Case cases[] = {
        {"renderCacheMaxSizeGb", "*/RenderCacheSettingsMaxTempFiles/Content/Value/Editor", "4",
         "2,5 GB", "2.5 GB"},
        {"renderCacheMinAvailableGb", "*/RenderCacheSettingsMinFreeSpace/Content/Value/Editor", "3",
         "1.5", "1.5 GB"},
        {"prelistenLevelDb", "*/LibraryBrowserSettingsBrowserLevel/Content/Value/Editor", "-6",
         "-12", "-12.00 dB"},
        {"renderCacheDirectoryName", "*/RenderCacheSettingsCacheInput/Content", "/tmp/a", "/tmp/b",
         "/tmp/b"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        set (c.key, c.written);
        // Compared with the setting's own text and not with c.written, because the setting formats
        // what it is given: "4" reads back as "4.0 GB".
        EXPECT_EQ (shownText (widget (c.path)), setting (c.key).getValue ()->toString ());

        // The first cast fails for the folder row, whose widget is a FileChooserTextEditor; its
        // inner text editor is used instead, so one sequence of typing serves all four rows.
        auto* editor = dynamic_cast<juce::TextEditor*> (widget (c.path));
        if (auto* chooser =
                dynamic_cast<tvnControllableToolbox::FileChooserTextEditor*> (widget (c.path)))
            editor = chooser->textEditor.get ();
        ASSERT_NE (editor, nullptr);
        editor->setText (c.typed, true);
        // Return is what commits the typed text. Handing the key straight to the editor avoids
        // depending on which window holds the keyboard focus.
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        sonivo::test::pumpMessagesFor (40);
        EXPECT_EQ (setting (c.key).getValue ()->toString (), c.stored);
    }

    // Toggles follow and set their bool.
    for (const auto& binding : MiscSetupComponent::getBindings ())
    {
        auto* toggle = dynamic_cast<juce::ToggleButton*> (widget (binding.path));
        if (toggle == nullptr)
            continue;
        SCOPED_TRACE (binding.setting);
        // Starting from "1" makes the outcome independent of the setting's default: the click has
        // to lead to off. A toggle showing the inverse of its setting would fail here, so that one
        // is checked separately below.
        set (binding.setting, "1");
        EXPECT_TRUE (toggle->getToggleState ());
        // triggerClick only posts the click, so nothing has changed until messages are pumped.
        toggle->triggerClick ();
        sonivo::test::pumpMessagesFor (40);
        EXPECT_FALSE (setting (binding.setting).getValue ()->getAsBool ());
        EXPECT_FALSE (toggle->getToggleState ());
    }
    // The multiple-outputs toggle is the inverse view of realtime stretching.
    set ("enableMasterRealtimeStretching", "1");
    EXPECT_FALSE (
        dynamic_cast<juce::ToggleButton*> (widget ("*/GlobalSettingsMultipleOutputs/Content"))
            ->getToggleState ());

    // Sliders cover the setting's range and write it.
    auto* cacheSlider = dynamic_cast<juce::Slider*> (
        widget ("*/RenderCacheSettingsMaxTempFiles/Content/Value/Slider"));
    ASSERT_NE (cacheSlider, nullptr);
    EXPECT_EQ (cacheSlider->getMinimum (), 0.5);
    EXPECT_EQ (cacheSlider->getMaximum (), 10.0);
    // The synchronous notification runs the slider's listeners inside this call, as a drag by the
    // user would; without a notification the setting would never hear of the new value.
    cacheSlider->setValue (7.0, juce::sendNotificationSync);
    sonivo::test::pumpMessagesFor (40);
    EXPECT_NEAR (setting ("renderCacheMaxSizeGb").getValue ()->getAsDouble (), 7.0, 1.0e-3);
    EXPECT_EQ (shownText (widget ("*/RenderCacheSettingsMaxTempFiles/Content/Value/Editor")),
               "7.0 GB");

    // Combo boxes list the choices and write the chosen one.
    auto* intonix = dynamic_cast<juce::ComboBox*> (
        widget ("*/PerformanceSettingsIntonixInstanceLimit/Content/Top/Value"));
    ASSERT_NE (intonix, nullptr);
    EXPECT_EQ (intonix->getNumItems (), 10);
    // Index 9 is the last of the ten items and has to store 32, which shows that the setting
    // receives the chosen limit and not the position in the list.
    intonix->setSelectedItemIndex (9, juce::sendNotificationSync);
    sonivo::test::pumpMessagesFor (40);
    EXPECT_EQ (setting ("maxIntonixInstanceCount").getValue ()->getAsInt (), 32);
}

TEST_F (Preferences, TooltipDelayWindowSizeAndGigabyteTexts)
{
    auto* delay = widget ("*/GlobalSettingsTooltipDelay/Content/Value/Label");
    // The values sit on both sides of the change of unit: 999 is still shown in milliseconds, 1000
    // already as "1.0s", and 2500 as 2500 / 1000 with one decimal.
    for (auto [value, text] :
         {std::pair{999, "999ms"}, std::pair{1000, "1.0s"}, std::pair{2500, "2.5s"}})
    {
        setting ("tooltipDelayMs").getValue ()->setAsInt (value);
        sonivo::test::pumpMessagesFor (40);
        EXPECT_EQ (shownText (delay), juce::String (text));
    }

    auto* sizes =
        dynamic_cast<juce::ComboBox*> (widget ("*/GlobalSettingsWindowSize/Content/ComboBox"));
    ASSERT_NE (sizes, nullptr);
    juce::StringArray items;
    for (int i = 0; i < sizes->getNumItems (); ++i)
        items.add (sizes->getItemText (i));
    EXPECT_EQ (items, juce::StringArray ({"Small", "Medium", "Large", "Extra Large"}));
    setting ("guiWidthOnStartup").getValue ()->setAsInt (504);
    sonivo::test::pumpMessagesFor (40);
    EXPECT_EQ (sizes->getText (), "Small");
    // The setting holds a width, not an index: 504 selects "Small" above, and choosing the fourth
    // item stores 756.
    sizes->setSelectedItemIndex (3, juce::sendNotificationSync);
    sonivo::test::pumpMessagesFor (40);
    EXPECT_EQ (setting ("guiWidthOnStartup").getValue ()->getAsInt (), 756);

    set ("renderCacheMaxSizeGb", "4");
    EXPECT_EQ (shownText (widget ("*/RenderCacheSettingsMaxTempFiles/Content/Value/Editor")),
               "4.0 GB");
}

TEST_F (Preferences, AtEveryWindowSizeEachTextHasRoomToReadWhole)
{
    // The labels and toggles draw their text narrowed down to 0.7 at most; a left-aligned label
    // also keeps half its font height clear before its control. At each of the editor's four
    // window sizes every text of the page must fit that way (with the delay's longest value).
    setting ("tooltipDelayMs").getValue ()->setAsInt (999);
    for (int width : {1008, 1176, 1344, 1512})
    {
        // Keeps the 1512 to 1009 proportions at each width: 1512 gives 1009, and 1008 gives
        // 672.67, rounded to 673.
        const int height = juce::roundToInt (width / (double)(1512.0f / 1009.0f));
        SCOPED_TRACE (juce::String (width) + " x " + juce::String (height));
        window.setSize (width, height);
        main.setBounds (window.getLocalBounds ());
        sonivo::test::pumpMessagesFor (40);

        int texts = 0;
        // A std::function, because the lambda calls itself for the children and a plain auto
        // variable cannot be named in its own initialiser.
        std::function<void (juce::Component&)> check = [&] (juce::Component& component)
        {
            auto* label = dynamic_cast<juce::Label*> (&component);
            if (label != nullptr &&
                dynamic_cast<ComponentFactory::LabelLookAndFeel*> (&label->getLookAndFeel ()))
            {
                const float h = (float)label->getHeight ();
                const bool left =
                    label->getJustificationType ().testFlags (juce::Justification::left);
                // Measures the text at a font as high as the label, narrowed to 0.7, plus the
                // clear space. A left-aligned text 100 wide in a label 20 high needs 70 + 10 = 80.
                const float needed =
                    label->getFont ().withHeight (h).getStringWidthFloat (label->getText ()) *
                        0.7f +
                    (left ? (float)juce::roundToInt (0.5f * h) : 0.0f);
                EXPECT_LE (needed, (float)label->getWidth ()) << label->getText ();
                ++texts;
            }
            else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&component))
            {
                // The font follows the toggle's height only up to 30, and the "[x] " mark is
                // measured with the text because it takes up the same width.
                const auto font =
                    getMonoFontSecondary (juce::jmin ((float)toggle->getHeight (), 30.0f));
                EXPECT_LE (font.getStringWidthFloat ("[x] " + toggle->getButtonText ()) * 0.7f,
                           (float)toggle->getWidth ())
                    << toggle->getButtonText ();
                ++texts;
            }
            for (auto* child : component.getChildren ())
                check (*child);
        };
        check (*dialog->preferencesPage);
        // Without this count the test would also pass if the walk met no text at all. The counter
        // starts again at zero for each window size.
        EXPECT_EQ (texts, 19); // 13 factory labels (4 headers, the delay's value), 6 toggles
    }
}

TEST_F (Preferences, TheFolderChooserChangesNothingWhenCancelledAndCommitsAConfirmedFolder)
{
    set ("renderCacheDirectoryName", "/tmp/before");
    auto* chooser = dynamic_cast<tvnControllableToolbox::FileChooserTextEditor*> (
        widget ("*/RenderCacheSettingsCacheInput/Content"));
    ASSERT_NE (chooser, nullptr);

    // The answer has to be queued before the click, since the request is made and answered while
    // messages are pumped.
    platform.answers.push_back ({}); // cancelled
    chooser->browseButton->triggerClick ();
    sonivo::test::pumpMessagesFor (40);
    // An ASSERT, because the next lines index the first request and must not run if there is none.
    ASSERT_EQ (platform.requests.size (), 1u);
    EXPECT_TRUE (platform.requests[0].chooseFolders);
    EXPECT_EQ (platform.requests[0].title,
               "Select the folder for the temporary render cache files");
    EXPECT_EQ (platform.requests[0].initialLocation,
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    EXPECT_EQ (chooser->textEditor->getText (), "/tmp/before");
    EXPECT_EQ (setting ("renderCacheDirectoryName").getValue ()->toString (), "/tmp/before");

    // getChildFile only builds a path and creates nothing on disk; the test compares path texts.
    const auto chosen = files.get ().getChildFile ("cache");
    platform.answers.push_back ({chosen});
    chooser->browseButton->triggerClick ();
    sonivo::test::pumpMessagesFor (40);
    EXPECT_EQ (chooser->textEditor->getText (), chosen.getFullPathName ());
    EXPECT_EQ (setting ("renderCacheDirectoryName").getValue ()->toString (),
               chosen.getFullPathName ());
}
