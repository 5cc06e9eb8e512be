/*
 * Tests the top bar in three settings. A bar built alone and sized by hand shows the layout, names
 * and edge indents. A bar put on the desktop has its menu clicks answered by a recording source.
 * The fixture borrows the bar of a real main view, with the engine's master and output tempo
 * parameters. Its tests write a parameter, let messages run, then read the bar back, because
 * reading straight after the write could still see the old state.
 */
#include "tests/ui/LoopsViewTestSupport.h"
#include "tests/ui/PlayerControlsTestSupport.h"
#include "ui/player/DrawableButtonRelativeEdgeSizeMaintainer.h"
#include "ui/player/TopBarComponent.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;

/** The bar's tempo field and "BPM" button over a real instance's engine, with real-time master
    stretching on so that differing tempos stay apart. */
class TopBarWithEngine : public sonivo::test::LoopsViewFixture
{
protected:
    // Takes plain pointers out of the main view and the engine, so nothing here is owned or
    // deleted. The old stretching value must be read before the setting is switched on, as the
    // destructor needs it.
    TopBarWithEngine ()
    {
        bar = main->topBar.get ();
        stretching = SonivoSettings::getInstance ()->enableMasterRealtimeStretching.def;
        wasStretching = stretching->getValue ()->getAsBool ();
        stretching->getValue ()->setAsBool (true);
        masterBpm = engine->getControllable ()->findParameter ("master.masterBpm");
        outputBpm = engine->getControllable ()->findParameter ("master.outputBpm");
    }
    // The setting hangs off a shared instance, so leaving it on would carry over into later tests
    // in the same process.
    ~TopBarWithEngine () override { stretching->getValue ()->setAsBool (wasStretching); }

    /** The colour the "BPM" text is drawn in, read from a large rendering of the button. */
    juce::uint32 bpmTextColour ()
    {
        // Lets a tempo change that was just written reach the button before it is drawn.
        sonivo::test::pumpMessagesFor (30);
        auto& button = *bar->tempoButton;
        const auto saved = button.getBounds ();
        // Glyph edges are blended with the background, so only pixels wholly inside a stroke carry
        // the exact text colour. The larger size makes the strokes wide enough to contain such
        // pixels.
        button.setSize (200, 100);
        const auto image = button.createComponentSnapshot (button.getLocalBounds (), true, 1.0f);
        // This is the live bar's own button, so its layout bounds go back before the search can
        // return.
        button.setBounds (saved);
        // The whole image is searched for the plain colour first, so a picture holding both
        // colours counts as plain. A result of 0 means that neither occurs exactly.
        for (auto colour : {TopBarComponent::tempoTextColour, TopBarComponent::tempoDifferColour})
            for (int y = 0; y < image.getHeight (); ++y)
                for (int x = 0; x < image.getWidth (); ++x)
                    if (image.getPixelAt (x, y).getARGB () == colour)
                        return colour;
        return 0;
    }

    TopBarComponent* bar = nullptr;
    tvnControllableAPI::Parameter* stretching = nullptr;
    tvnControllableAPI::Parameter* masterBpm = nullptr;
    tvnControllableAPI::Parameter* outputBpm = nullptr;
    bool wasStretching = false;
};
} // namespace

// The small browser's row follows from its neighbours: the menu area ends at 33 and spacer 4
// starts at 778, which leaves 745 pixels. 96 % of that is 715.2, cut to 715, and half of the
// remaining 30 puts the left edge at 33 + 15 = 48. A change to the width of any slot to its right
// therefore shifts this row as well.
TEST (TopBar, LaysItsChildrenOutInProportionToItsWidth)
{
    TopBarComponent bar;
    bar.setSize (1000, 30);
    struct Case
    {
        const char* name;
        juce::Component* component;
        // Relative to the component's parent, as getBounds reports it.
        Rect bounds;
    };
    // Worked leftwards from x 1000; the small browser takes 96 % of the 745 pixels left
    // between the menu area and the last spacer, centred.
    const Case cases[] = {
        {"menu area", bar.menuArea.get (), {0, 0, 33, 30}},
        {"view mode", bar.viewModeButton.get (), {968, 0, 32, 30}},
        {"spacer 0", bar.spacers[0], {965, 0, 3, 30}},
        {"settings", bar.settingsButton.get (), {933, 0, 32, 30}},
        {"spacer 1", bar.spacers[1], {930, 0, 3, 30}},
        {"help", bar.helpButton.get (), {905, 4, 25, 21}},
        {"spacer 2", bar.spacers[2], {902, 0, 3, 30}},
        {"view size", bar.viewSizeButton.get (), {870, 0, 32, 30}},
        {"spacer 3", bar.spacers[3], {867, 0, 3, 30}},
        {"tempo field", bar.tempoEditor.get (), {817, 4, 41, 21}},
        {"tempo button", bar.tempoButton.get (), {784, 4, 33, 21}},
        {"spacer 4", bar.spacers[4], {778, 0, 3, 30}},
        {"small browser", bar.smallBrowser.get (), {48, 4, 715, 21}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.component->getBounds (), c.bounds);
    }
    EXPECT_EQ (bar.spacers.size (), 5);
    // These bounds are relative to the menu area, so the logo has to fill it completely.
    EXPECT_EQ (bar.menuArea->logoButton->getBounds (), Rect (0, 0, 33, 30));
}

// A child passes if it lies wholly inside the 10 × 30 bar or has shrunk to zero width, where its
// position no longer matters. Negative widths are checked separately, as they would mean that more
// was taken than was left.
TEST (TopBar, AVeryNarrowBarNeverGivesASlotMoreThanRemains)
{
    TopBarComponent bar;
    bar.setSize (10, 30);
    const Rect whole (0, 0, 10, 30);
    for (auto* child : bar.getChildren ())
    {
        SCOPED_TRACE (child->getName ());
        EXPECT_GE (child->getWidth (), 0);
        EXPECT_TRUE (whole.contains (child->getBounds ()) || child->getWidth () == 0);
    }
}

TEST (TopBar, TheSmallBrowserSlotLaysOutWhateverComponentFillsIt)
{
    TopBarComponent bar;
    auto browser = std::make_unique<juce::Component> ("anything");
    // Ownership moves into the bar below, so this pointer is good only while the bar keeps the
    // component.
    auto* raw = browser.get ();
    bar.setSize (1000, 30);
    // The bar already has its size and is not resized again, so the expected bounds can only come
    // from this call laying out the newcomer. They match the default browser's bounds at the same
    // width.
    bar.setSmallBrowser (std::move (browser));
    EXPECT_EQ (raw->getName (), "smallBrowser");
    EXPECT_EQ (raw->getParentComponent (), &bar);
    EXPECT_TRUE (raw->isVisible ());
    EXPECT_EQ (raw->getBounds (), Rect (48, 4, 715, 21));
}

TEST (TopBar, IconButtonsKeepAnEdgeIndentOfAFractionOfTheirDiagonal)
{
    struct Case
    {
        // For 32 × 30 the diagonal is about 43.9, cut to 43, and 43 × 0.13 = 5.59 gives an indent
        // of 5.
        int width, height, indent; // floor (floor (diagonal) × 0.13)
    };
    const Case cases[] = {{40, 40, 7}, {32, 30, 5}, {100, 30, 13}, {0, 0, 0}};
    TopBarComponent bar;
    for (auto* button : {bar.settingsButton.get (), bar.viewSizeButton.get ()})
        for (const auto& c : cases)
        {
            SCOPED_TRACE (button->getName () + " " + juce::String (c.width) + "x" +
                          juce::String (c.height));
            button->setSize (c.width + 1, c.height + 1); // a change on every case
            button->setSize (c.width, c.height);
            EXPECT_EQ (button->getEdgeIndent (), c.indent);
        }
}

TEST (TopBar, TheEdgeIndentKeeperGoesAwayWithItsButton)
{
    // Under a leak or use-after-free checker this catches a keeper that outlives its button.
    auto button = std::make_unique<juce::DrawableButton> ("b", juce::DrawableButton::ImageFitted);
    auto* keeper = DrawableButtonRelativeEdgeSizeMaintainer::attach (*button, 0.5f);
    // Sides of 30 and 40 give a diagonal of exactly 50, so the fraction 0.5 yields 25 without any
    // rounding.
    button->setSize (30, 40);
    EXPECT_EQ (button->getEdgeIndent (), 25);
    EXPECT_EQ (keeper->button, button.get ());
    // The test never deletes the keeper, so its end has to follow from the button's. The keeper
    // pointer must not be used after this.
    button.reset ();
}

TEST (TopBar, ChildrenCarryTheirNamesTextsAndTooltips)
{
    TopBarComponent bar;
    struct Case
    {
        juce::Component* component;
        const char* name;
        // Null skips the tooltip check, while an empty string demands a tooltip client that
        // answers with no text.
        const char* tooltip;
    };
    const char* tempo = "Master tempo. BPM turns red if realtime stretching is enabled";
    const char* intro = "Introduction, Manual and Tutorials";
    const Case cases[] = {
        {bar.tempoEditor.get (), "master output bpm", tempo},
        {bar.tempoButton.get (), "master.renderTrigger", tempo},
        {bar.helpButton.get (), "?", intro},
        {bar.menuArea.get (), "", intro},
        {bar.viewModeButton.get (), "ViewMode", "Wavelens / Browser view"},
        {bar.viewSizeButton.get (), "ViewSize", "Select window size"},
        {bar.settingsButton.get (), "Settings", ""},
        {bar.smallBrowser.get (), "smallBrowser", nullptr},
        {bar.menuArea->logoButton.get (), "logo", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.component->getName (), c.name);
        if (c.tooltip != nullptr)
        {
            auto* client = dynamic_cast<juce::TooltipClient*> (c.component);
            // Stops the test here, since the next line would otherwise call through a null
            // pointer.
            ASSERT_NE (client, nullptr);
            EXPECT_EQ (client->getTooltip (), c.tooltip);
        }
    }
    EXPECT_EQ (bar.tempoButton->getButtonText (), "BPM");
    EXPECT_EQ (bar.helpButton->getButtonText (), "?");
    // This bar was never connected to an engine. Connecting is what makes the field read-only, as
    // ConnectingBindsTheTempoFieldReadOnlyAndHandsTheInstanceOn checks.
    EXPECT_FALSE (bar.tempoEditor->isReadOnly ()) << "editable until bound";
    EXPECT_FALSE (bar.tempoEditor->isMultiLine ());
}

TEST (TopBar, HelpSettingsAndViewSizeOpenTheirMenusAsynchronously)
{
    sonivo::test::MenuWindowRecorder menus; // outlives the bar and its menus
    juce::StringArray asked;
    TopBarComponent bar (std::make_unique<sonivo::test::RecordingMenuSource> (asked, &menus));
    bar.setSize (1000, 30);
    bar.addToDesktop (0);
    bar.setVisible (true);
    struct Case
    {
        juce::Button* button;
        const char* menu;
    };
    const Case cases[] = {{bar.helpButton.get (), "0:Help"},
                          {bar.settingsButton.get (), "0:Sonivo"},
                          {bar.viewSizeButton.get (), "0:UISize"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.menu);
        // Clearing all three records for each case makes the single menu and single window
        // expected below belong to this click alone.
        asked.clear ();
        menus.windows.clear ();
        menus.onDesktop.clear ();
        // triggerClick only posts the click, so the button acts once messages are pumped.
        c.button->triggerClick ();
        EXPECT_TRUE (menus.windows.isEmpty ()) << "the menu window opens after the click returned";
        ASSERT_TRUE (
            sonivo::test::pumpMessagesUntil ([&] { return !menus.windows.isEmpty (); }, 20000));
        EXPECT_EQ (asked, juce::StringArray (c.menu));
        EXPECT_EQ (menus.windows.size (), 1);
        EXPECT_TRUE (menus.onDesktop[0]) << "the menu opens in a window of its own";
        // JUCE may have closed it already (see MenuWindowRecorder); either way it must go.
        juce::PopupMenu::dismissAllActiveMenus ();
        // The recorded entry has to turn null before the next case starts, so that two menus are
        // never open together.
        EXPECT_TRUE (sonivo::test::pumpMessagesUntil (
            [&] { return menus.windows.getFirst () == nullptr; }, 20000))
            << "the menu window stays";
    }
    bar.removeFromDesktop ();
}

TEST_F (TopBarWithEngine, TheBpmTextTurnsOrangeWhileTheMasterAndOutputTemposDiffer)
{
    masterBpm->getValue ()->setAsDouble (120.0);
    outputBpm->getValue ()->setAsDouble (120.0);
    EXPECT_EQ (bpmTextColour (), TopBarComponent::tempoTextColour);
    EXPECT_FALSE (bar->tempoButton->getToggleState ());

    outputBpm->getValue ()->setAsDouble (100.0);
    // If the master tempo had followed the output down to 100, the two would be equal and the next
    // check would fail for the wrong reason.
    ASSERT_NE (masterBpm->getValue ()->getAsDouble (), 100.0) << "the tempos must stay apart";
    EXPECT_EQ (bpmTextColour (), TopBarComponent::tempoDifferColour);

    outputBpm->getValue ()->setAsDouble (120.0);
    EXPECT_EQ (bpmTextColour (), TopBarComponent::tempoTextColour);

    masterBpm->getValue ()->setAsDouble (90.0);
    // The output tempo may follow the master. The colour is checked only if the two really differ
    // after the write.
    if (masterBpm->getValue ()->getAsDouble () != outputBpm->getValue ()->getAsDouble ())
    {
        EXPECT_EQ (bpmTextColour (), TopBarComponent::tempoDifferColour) << "master changed alone";
    }
}

// The fixture's bar is already connected when the test starts, so the first checks only read what
// connecting left behind. The later ones check that parameter changes go on reaching the bar.
TEST_F (TopBarWithEngine, ConnectingBindsTheTempoFieldReadOnlyAndHandsTheInstanceOn)
{
    EXPECT_EQ (bar->masterBpm.get (), masterBpm);
    EXPECT_EQ (bar->outputBpm.get (), outputBpm);
    EXPECT_TRUE (bar->tempoEditor->isReadOnly ());
    EXPECT_EQ (bar->menuArea->instance, instance.get ());

    outputBpm->getValue ()->setAsDouble (133.0);
    sonivo::test::pumpMessagesFor (30);
    // Only the start of the text is compared, which leaves the number of decimals open.
    EXPECT_TRUE (bar->tempoEditor->getText ().startsWith ("133")) << bar->tempoEditor->getText ();

    // A bar walked alone by a connector is bound once: its tempo field, both tempo listeners,
    // the "BPM" button and the view-mode button, though the button's name is a parameter path.
    {
        // The connector walks the children of the component it is given, so the bar needs a parent
        // to be found under.
        juce::Component holder;
        TopBarComponent alone;
        holder.addAndMakeVisible (alone);
        SonivoComponentConnector::Ptr own (new SonivoComponentConnector (instance.get ()));
        own->connectTree (engine->getControllable (), &holder, {});
        EXPECT_EQ (own->getNumBindings (), 5);
        EXPECT_EQ (alone.menuArea->instance, instance.get ());
        // Ends the bindings while the bar and its holder still exist, as both are destroyed at the
        // end of this block.
        own->disconnectAll ();
    }

    // The view-mode button follows "BrowserOnlyMode".
    auto* browserOnly = engine->getControllable ()->findParameter ("BrowserOnlyMode");
    ASSERT_NE (browserOnly, nullptr);
    // Going on and then off shows that the button follows both ways, and leaves the parameter off.
    for (bool on : {true, false})
    {
        browserOnly->getValue ()->setAsBool (on);
        sonivo::test::pumpMessagesFor (30);
        EXPECT_EQ (bar->viewModeButton->getToggleState (), on);
    }
}
