/*
 * Follows the plugin editor from opening to closing: how it takes in the instance's main
 * component, picks its screens and size, gets the keyboard focus, stops prelistening and leaves
 * the loop editors bound to engine parameters. The main component belongs to the instance and
 * outlives the editor, so tests close and reopen the editor and compare the same component before
 * and after. Settings that act on opening are written to the SonivoSettings singleton while the
 * editor is closed. Effects that arrive through the message loop are awaited with a time limit
 * instead of being read at once.
 */
#include "engine/core/SonivoPrelistenChain.h"
#include "tests/plugin/EditorTestSupport.h"
#include "tests/support/WavFiles.h"
#include "ui/browser/BrowserPrelistenArea.h"
#include "ui/browser/BrowserSyncArea.h"
#include "ui/editor/ContinuousIncrementalSlider.h"
#include "ui/editor/IntonixSettings.h"
#include "ui/editor/IntonixTabView.h"
#include "ui/editor/SliceModeEditor.h"
#include "ui/editor/WavelensComponent.h"
#include "ui/editor/XyModeEditor.h"
#include "ui/editor/XyModeEditorIntonix.h"
#include "ui/player/AboutComponent.h"

#include <map>

using sonivo::test::EditorFixture;
using sonivo::test::findDescendant;
using sonivo::test::pumpMessagesFor;
using sonivo::test::pumpMessagesUntil;

namespace
{
bool isAllowedWidth (int width)
{
    // The widths are 168 apart, which is a ninth of 1512: nine, eight, seven and six ninths of the
    // full width.
    for (int allowed : {1512, 1344, 1176, 1008})
        if (width == allowed)
            return true;
    return false;
}
} // namespace

using PluginEditor = EditorFixture;

TEST_F (PluginEditor, TheProcessorBuildsTheEditorOverTheInstancesOneMainComponent)
{
    EXPECT_TRUE (processor->hasEditor ());
    auto& editor = openEditor ();
    // ASSERT, because the next line reads child 0.
    ASSERT_EQ (editor.getNumChildComponents (), 1);
    EXPECT_EQ (editor.getChildComponent (0), &main ());
    EXPECT_TRUE (main ().isVisible ());
    // Both sides must use the same constrainer object; with two of them, the editor and the main
    // component could each insist on a different size.
    EXPECT_EQ (main ().boundsConstrainer, editor.boundsConstrainer.get ());
    EXPECT_EQ (editor.getConstrainer (), editor.boundsConstrainer.get ());
    EXPECT_EQ (main ().getBounds (), editor.getLocalBounds ());
    EXPECT_TRUE (isAllowedWidth (editor.getWidth ())) << editor.getWidth ();
    EXPECT_EQ (editor.gui.get (), instance ().gui.get ());
    EXPECT_EQ (editor.engine.get (), instance ().engine.get ());

    // Every command of the player is registered with the instance's command manager.
    juce::Array<juce::CommandID> commands;
    editor.getAllCommands (commands);
    for (auto id : commands)
        EXPECT_NE (instance ().commandManager->getCommandForID (id), nullptr) << id;
}

TEST_F (PluginEditor, ReopeningShowsTheSameMainComponentWithItsState)
{
    auto* firstMain = &main ();
    auto& editor = openEditor ();
    // Two kinds of state are set up here: a parameter value, which lives in the engine, and the
    // open about page, which lives in the main component's tree. Both have to survive the close.
    instance ().engine->getControllable ()->findParameter ("editLoopIndex")->getValue ()->setAsInt (7);
    ASSERT_TRUE (editor.perform (juce::ApplicationCommandTarget::InvocationInfo (
        MainApplicationCommandTarget::aboutSonivo)));
    ASSERT_NE (findDescendant<AboutComponent> (main ()), nullptr);

    closeEditor ();
    // The main component must have been taken out of the editor before the editor is destroyed,
    // otherwise it would keep a dangling parent.
    EXPECT_EQ (main ().getParentComponent (), nullptr);
    EXPECT_EQ (main ().boundsConstrainer, nullptr); // no size rule without an editor
    EXPECT_EQ (instance ().gui->mainComponent, firstMain); // not deleted

    auto& reopened = openEditor ();
    EXPECT_EQ (&main (), firstMain);
    EXPECT_EQ (reopened.getChildComponent (0), firstMain);
    EXPECT_NE (findDescendant<AboutComponent> (main ()), nullptr);
    EXPECT_EQ (instance ().engine->getControllable ()->findParameter ("editLoopIndex")->getValue ()->getAsInt (), 7);
}

TEST_F (PluginEditor, ThePreferredViewChoosesTheScreensTheEditorOpensWith)
{
    // The "before" values are set up while the editor is closed, and the "after" values are what
    // opening it must make of them.
    struct Case
    {
        int preferredView;
        bool wavelensBefore, browserBefore;
        bool wavelensAfter, browserAfter;
    };
    // In the last case the browser stays because it was the only screen when its hiding was asked
    // for. The second case starts from Wavelens alone and still ends without it, so there the
    // browser has to be shown before Wavelens is hidden.
    const Case cases[] = {
        {0, true, true, false, true},   // browser only
        {0, true, false, false, true},
        {1, false, true, true, true},   // both
        {1, true, false, true, true},
        {2, true, true, true, false},   // Wavelens only
        {2, true, false, true, false},
        {2, false, true, true, true},   // hiding the only screen shown is refused
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message () << "preferredView " << c.preferredView << " from wavelens "
                                          << c.wavelensBefore << " browser " << c.browserBefore);
        closeEditor ();
        // Set while no editor exists, so that the opening below is what applies it to the prepared
        // screens.
        SonivoSettings::getInstance ()->preferredView.value.set (c.preferredView);
        pumpMessagesFor (20); // the view follows the setting itself; the screens are set below
        // Wavelens is switched on first because hiding the only visible screen is refused. To
        // reach browser only, the steps are Wavelens on, browser on, Wavelens off; to reach
        // Wavelens only, they are Wavelens on, browser off, Wavelens on.
        main ().updateScreenLayout (SonivoMainComponent::wavelensBit, true);
        main ().updateScreenLayout (SonivoMainComponent::browserBit, c.browserBefore);
        main ().updateScreenLayout (SonivoMainComponent::wavelensBit, c.wavelensBefore);

        openEditor ();
        EXPECT_EQ (main ().wavelensScreen->isVisible (), c.wavelensAfter);
        EXPECT_EQ (main ().browserScreen->isVisible (), c.browserAfter);
    }
}

TEST_F (PluginEditor, AFreeHostResizeEndsOnAnAllowedWidthOrKeepsTheRequest)
{
    // The virtual display is 1280 x 1024: 1512 and 1344 never fit.
    struct Case
    {
        int widthOnStartup;
        int expectedWidth;
    };
    // The start width counts half: 504 gives 1008 and 588 gives 1176. The other two would give
    // 1344 and 1512, which are wider than the display, so they end on 1176, the widest that fits.
    for (const auto& c : {Case{504, 1008}, Case{588, 1176}, Case{672, 1176}, Case{756, 1176}})
    {
        SCOPED_TRACE (c.widthOnStartup);
        closeEditor ();
        SonivoSettings::getInstance ()->guiWidthOnStartup.value.set (c.widthOnStartup);
        auto& editor = openEditor ();
        // One request is smaller than the expected size and one is larger, and neither has an
        // allowed width. Both must end on the same size, with only the position taken from the
        // request.
        for (auto request : {juce::Rectangle<int> (30, 40, 700, 300), juce::Rectangle<int> (30, 40, 1250, 900)})
        {
            editor.setBoundsConstrained (request);
            EXPECT_EQ (editor.getWidth (), c.expectedWidth);
            // The height follows from the 1512 x 1009 proportion: 1008 gives 672.67, rounded to
            // 673, and 1176 gives 784.78, rounded to 785.
            EXPECT_EQ (editor.getHeight (), juce::roundToInt (c.expectedWidth * 1009.0 / 1512.0));
            EXPECT_EQ (editor.getPosition (), request.getPosition ());
            EXPECT_EQ (main ().getBounds (), editor.getLocalBounds ());
        }
    }

    // A display on which no allowed width fits: the request stays.
    auto& editor = *this->editor;
    // Replaces the display lookup with a fixed 800 x 600 area, which is narrower than 1008, the
    // smallest allowed width.
    editor.boundsConstrainer->monitorArea = [] (juce::Component&) { return juce::Rectangle<int> (0, 0, 800, 600); };
    editor.setBoundsConstrained ({10, 10, 900, 500});
    EXPECT_EQ (editor.getBounds (), juce::Rectangle<int> (10, 10, 900, 500));
    // The main component fills the editor, so it has the requested size but sits at the editor's
    // origin.
    EXPECT_EQ (main ().getBounds (), juce::Rectangle<int> (0, 0, 900, 500));
}

TEST_F (PluginEditor, TheEditorFollowsTheMainComponentsSizeButNotItsMoves)
{
    auto& editor = openEditor ();
    // Read before the resize, since the test does not fix where the editor sits and only needs it
    // to stay there.
    const auto position = editor.getPosition ();
    // 1008 x 673 is an allowed size in the right proportion, so the constrainer has no reason to
    // alter it.
    main ().setBounds (0, 0, 1008, 673);
    EXPECT_EQ (editor.getBounds (), juce::Rectangle<int> (position.x, position.y, 1008, 673));
    main ().setTopLeftPosition (5, 5);
    EXPECT_EQ (editor.getBounds (), juce::Rectangle<int> (position.x, position.y, 1008, 673));
}

TEST_F (PluginEditor, FocusIsTakenOnlyOnceEditorAndMainComponentAreOnScreen)
{
    // The false keeps the editor off the screen, so the wait for focus can be observed before it
    // can succeed.
    auto& editor = openEditor (false);
    EXPECT_TRUE (editor.isTimerRunning ());
    EXPECT_EQ (editor.getTimerInterval (), 200);
    // Long enough for two ticks of the 200 ms timer, so a timer that stopped after its first try
    // would be caught.
    pumpMessagesFor (500);
    EXPECT_TRUE (editor.isTimerRunning ()); // not on screen: keeps waiting
    EXPECT_FALSE (editor.hasKeyboardFocus (true));

    // Being on screen takes both a native window and visibility, hence the two calls.
    editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor.setVisible (true);
    // The X server tells the window of its focus some seconds late on a busy machine.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return !editor.isTimerRunning (); }, 30000));
    EXPECT_TRUE (editor.getWantsKeyboardFocus ());
    // The true also accepts focus on a child of the editor, not just on the editor itself.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return editor.hasKeyboardFocus (true); }, 30000));
}

TEST_F (PluginEditor, ClosingTheEditorWhilePrelisteningStopsIt)
{
    // Deletes its file when it goes out of scope, so it has to live until the chain has let go of
    // the sample.
    juce::TemporaryFile wav (".wav");
    juce::AudioBuffer<float> audio (2, 44100);
    // One second of a sine at half amplitude, advancing 0.05 radians per sample, or about 351 Hz;
    // the second channel is copied from the first.
    for (int i = 0; i < audio.getNumSamples (); ++i)
        audio.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f));
    audio.copyFrom (1, 0, audio, 0, 0, audio.getNumSamples ());
    sonivo::test::writeWavFile (wav.getFile (), audio, 44100.0, 16);

    openEditor ();
    auto* chain = instance ().engine->getPrelistenChain ();
    auto* url = chain->getControllable ()->findParameter ("sampleUrl");
    const auto path = wav.getFile ().getFullPathName ();
    chain->loadSample (path);
    // Loading finishes in the background. Closing before the path shows up would make the later
    // wait for an empty URL succeed without anything having been stopped.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return url->getValue ()->toString () == path; }, 10000));

    // The browser's sync area hears of the close as well as its prelisten area: each sends
    // its change message once.
    struct CountingListener : public juce::ChangeListener
    {
        // Counts per sender, so that two messages from one area cannot pass for one from each.
        void changeListenerCallback (juce::ChangeBroadcaster* source) override { ++counts[source]; }
        std::map<juce::ChangeBroadcaster*, int> counts;
    } listener;
    auto* sync = findDescendant<BrowserSyncArea> (main ());
    auto* prelisten = findDescendant<BrowserPrelistenArea> (main ());
    ASSERT_NE (sync, nullptr);
    ASSERT_NE (prelisten, nullptr);
    // Attached after the load and right before the close, so that the counts belong to the close.
    sync->addChangeListener (&listener);
    prelisten->addChangeListener (&listener);

    closeEditor ();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return url->getValue ()->toString ().isEmpty (); }, 10000));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return listener.counts.size () == 2; }, 3000));
    // Leaves time for a surplus message to arrive, since the wait above ends as soon as both areas
    // have been heard once.
    pumpMessagesFor (100);
    EXPECT_EQ (listener.counts[sync], 1);
    EXPECT_EQ (listener.counts[prelisten], 1);
    // The two areas live in the main component, which outlasts the closed editor and this local
    // listener, so they must not keep a pointer to it.
    sync->removeChangeListener (&listener);
    prelisten->removeChangeListener (&listener);
}

TEST_F (PluginEditor, EveryControlOfTheLoopEditorsHoldsItsParameterOfTheEngine)
{
    // The loop editors of the real editor, bound by the processor's connector to the real
    // engine: each control must have found its parameter (a control without one edits nothing
    // and shows nothing, without a word).
    openEditor ();
    auto* lens = dynamic_cast<WavelensComponent*> (main ().wavelensScreen->getEditor ());
    ASSERT_NE (lens, nullptr);
    auto* connector = processor->getComponentConnector ();
    ASSERT_NE (connector, nullptr);
    // Maps a component to the names of the parameters bound to it or to anything inside it. The
    // loop below credits a binding to the bound component and to its ancestors, so an editor's
    // entry covers its nested controls.
    std::map<juce::Component*, juce::StringArray> bound;
    for (int i = 0; i < connector->getNumBindings (); ++i)
        if (auto* parameter = connector->getBoundParameter (i))
            for (auto* c = connector->getBoundComponent (i); c != nullptr;
                 c = c->getParentComponent ())
                bound[c].addIfNotAlreadyThere (parameter->getName ());

    // Each editor by its path (an XY editor by its X axis) and the parameters its controls use.
    const std::map<juce::String, juce::StringArray> expected = {
        {"editLoop.intonix.isEnabled", {"editLoop.intonix.isEnabled"}},
        {"editLoop.resamplingRatio.fine",
         {"editLoop.resamplingRatio.fine", "editLoop.resamplingRatio.xyMode",
          "editLoop.timeStretchType", "editLoop.timeEffectType", "editLoop.freeMode"}},
        {"editLoop.formantFactor.xyMode",
         {"editLoop.formantFactor.xyMode", "editLoop.pitchSemitones.xyMode",
          "editLoop.pitchSemitones.fine", "editLoop.durmixProcMode", "editLoop.adjusting",
          "editLoop.rendering"}},
        {"editLoop.balance.xyMode", {"editLoop.balance.xyMode", "editLoop.gain.xyMode"}},
        {"editLoop.filterFrequency.xyMode",
         {"editLoop.filterFrequency.xyMode", "editLoop.filterQ.xyMode", "editLoop.filterType",
          "editLoop.filterSlope"}},
        {"editLoop.globalReverse", {"editLoop.globalReverse"}},
        {"editLoop.envelopeAttack",
         {"editLoop.envelopeAttack", "editLoop.envelopeRelease", "editLoop.loopingEnabled"}},
        {"editLoop.resamplingRatio", {"editLoop.resamplingRatio.slices"}},
        {"editLoop.pitchSemitones",
         {"editLoop.pitchSemitones.slices", "editLoop.adjusting", "editLoop.rendering"}},
        {"editLoop.formantFactor",
         {"editLoop.formantFactor.slices", "editLoop.adjusting", "editLoop.rendering"}},
        {"editLoop.gain", {"editLoop.gain.slices"}},
        {"editLoop.balance", {"editLoop.balance.slices"}},
        {"editLoop.filterFrequency", {"editLoop.filterFrequency.slices"}},
        {"editLoop.filterQ", {"editLoop.filterQ.slices"}},
        {"editLoop.reverse", {"editLoop.reverse.slices"}},
    };
    // The check goes one way: a name from the table that is not bound fails, while additional
    // bound names are accepted. The ASSERT leaves only the lambda, so the remaining editors are
    // still checked.
    auto expectBound = [&] (juce::Component* editor, const juce::String& path)
    {
        SCOPED_TRACE (path);
        const auto found = expected.find (path);
        ASSERT_NE (found, expected.end ()) << "an editor the table does not know";
        for (const auto& name : found->second)
            EXPECT_TRUE (bound[editor].contains (name)) << name;
    };
    // Works together with the lookup in expectBound: an editor that the table does not list fails
    // there, and one that has disappeared makes the count differ here, 15 being expected.
    ASSERT_EQ (lens->xyEditors.size () + lens->sliceEditors.size (), (int)expected.size ());
    for (auto* xy : lens->xyEditors)
    {
        expectBound (xy, xy->getXAxis ().path);
        EXPECT_NE (xy->getXAxis ().parameter, nullptr) << xy->getXAxis ().path;
        // The Y axis is optional; an editor that uses X alone has an empty Y path and needs no
        // second parameter.
        if (xy->getYAxis ().path.isNotEmpty ())
        {
            EXPECT_NE (xy->getYAxis ().parameter, nullptr) << xy->getYAxis ().path;
        }
    }
    for (auto* slice : lens->sliceEditors)
    {
        expectBound (slice, slice->getPath ());
        // The slice count that the editor shows and sets.
        EXPECT_NE (slice->getSnapModeParameter (), nullptr) << slice->getPath ();
    }

    // The correction settings of the Intonix editor, which binds them itself.
    for (auto* xy : lens->xyEditors)
        if (auto* intonix = dynamic_cast<XyModeEditorIntonix*> (xy))
        {
            auto& settings = intonix->getTabView ().getSettingsPanel ();
            // An empty list would let the loop below pass without checking a single slider.
            ASSERT_FALSE (settings.getRows ().isEmpty ());
            for (const auto& row : settings.getRows ())
            {
                // A row's control is found through the layout, by the section with the row's name
                // and then "Value/Slider" within it. The null test on that inner section turns a
                // missing one into a failed check instead of a crash.
                auto* section = settings.getLayout ().getContentRoot ()->getSection (row.name);
                ASSERT_NE (section, nullptr) << row.name;
                auto* slider = section->getSection ("Value/Slider");
                auto* control =
                    slider != nullptr
                        ? dynamic_cast<ContinuousIncrementalSlider*> (slider->component.get ())
                        : nullptr;
                ASSERT_NE (control, nullptr) << row.name;
                // The slider exists whether or not it found its parameter, so the parameter has to
                // be checked separately.
                EXPECT_NE (control->getParameter (), nullptr) << row.path;
            }
        }
}
