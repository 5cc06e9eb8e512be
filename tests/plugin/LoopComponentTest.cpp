/*
 * Exercises the keyboard of loop keys, pads and solo/mute buttons against a real player processor.
 * The ConnectedLoops fixture builds the processor, borrows its main component, loops view and
 * engine, and fakes loop states by writing parameters instead of loading audio. Clicks and hovers
 * are handed straight to a key's mouse and drag methods; one test sends raw input through a window
 * peer so that JUCE's own drag machinery runs. Results are then read from the loop's atomics, the
 * view's selection and mapping mode, or the keys' drop highlights. Message pumping matters at
 * teardown and wherever windows and drags need time.
 */
#include "engine/core/SonivoLoop.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/MessagePump.h"
#include "ui/player/KeyAssignmentArea.h"
#include "ui/player/KeyComponent.h"
#include "ui/player/LoopDrops.h"
#include "ui/player/PadComponent.h"
#include "ui/player/LoopsViewComponent.h"
#include "ui/player/PendingViews.h"
#include "ui/player/SoloMuteComponent.h"
#include "ui/player/SonivoComponentConnector.h"

#include <gtest/gtest.h>

#include <map>
#include <typeinfo>

namespace
{
/** The connected loops view of a real player instance, with helpers to click its loops. */
class ConnectedLoops : public ::testing::Test
{
protected:
    // The three raw pointers are borrowed from the processor and stay valid only while it lives.
    // They are fetched again for each test because gtest builds a new fixture object per test.
    void SetUp () override
    {
        processor = sonivo::test::makePlayerProcessor ();
        main = processor->getPlayerInstance ().gui->mainComponent;
        view = main->keyAssignmentArea->loopsView;
        engine = processor->getPlayerInstance ().engine.get ();
    }
    // Changes still queued for the message thread reach the views while they exist.
    void TearDown () override { sonivo::test::pumpMessagesFor (100); }

    // Takes the name relative to the loop's own controllable, so "soloed" here means that loop's
    // parameter only. The result is dereferenced unchecked by the callers, so a misspelt name
    // crashes the test instead of failing an expectation.
    tvnControllableAPI::Parameter* loopParameter (int index, const char* name)
    {
        return engine->getLoop (index)->getControllable ()->findParameter (name);
    }

    // No audio is involved: the tests treat a total length of 0 as an empty loop and a nonzero one
    // as a loaded loop.
    void setLoaded (int index, bool loaded)
    {
        loopParameter (index, "totalLength")->getValue ()->setAsInt (loaded ? 44100 : 0);
    }

    // Builds a single click at (2, 2) with the target as both event component and originator. The
    // press and the event share one time and position, so a drag can be told only from the last
    // argument, which JUCE reports as mouseWasDragged.
    juce::MouseEvent event (juce::Component& target, juce::ModifierKeys mods, bool dragged = false)
    {
        auto now = juce::Time::getCurrentTime ();
        return juce::MouseEvent (juce::Desktop::getInstance ().getMainMouseSource (), {2.0f, 2.0f},
                                 mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now,
                                 {0.0f, 0.0f}, now, 1, dragged);
    }

    // Owns everything the pointers below refer to. It is destroyed after TearDown has run, which
    // is what lets the pumped messages still find their views.
    std::unique_ptr<SonivoPluginProcessor> processor;
    SonivoMainComponent* main = nullptr;
    LoopsViewComponent* view = nullptr;
    SonivoEngine* engine = nullptr;
};

/** A loops view that records the clicks handed to it. */
class RecordingLoopsView : public LoopsViewComponent
{
public:
    // Does not call the base class, so a click that arrives here leaves the selection as it was.
    bool handleLoopMouseEvent (int loopIndex, const juce::MouseEvent&) override
    {
        handled.add (loopIndex);
        return answer;
    }
    juce::Array<int> handled;
    // The value returned to the key: true means the view took the click, false leaves the release
    // to the key itself.
    bool answer = true;
};

const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
} // namespace

TEST_F (ConnectedLoops, TheConnectorGivesEveryLoopAKeyAPadAndSoloMuteButtons)
{
    // The sizes are asserted, not just expected, because the loop below dereferences all three
    // arrays at each of the 72 indices.
    ASSERT_EQ (engine->getNumLoops (), 72);
    ASSERT_EQ (view->keyComponents.size (), 72);
    ASSERT_EQ (view->padComponents.size (), 72);
    ASSERT_EQ (view->soloMuteComponents.size (), 72);
    EXPECT_EQ (view->instance, &processor->getPlayerInstance ());
    EXPECT_EQ (view->viewMode, 0);

    int whiteKeys = 0;
    for (int i = 0; i < 72; ++i)
    {
        auto* key = view->keyComponents[i];
        EXPECT_EQ (key->loopIndex, i);
        EXPECT_TRUE (key->isVisible () && key->isOpaque ()) << i;
        // In view mode 0 the pads and solo/mute buttons already exist and know their loop, but
        // only the keys are shown.
        EXPECT_FALSE (view->padComponents[i]->isVisible ()) << i;
        EXPECT_FALSE (view->soloMuteComponents[i]->isVisible ()) << i;
        EXPECT_EQ (view->padComponents[i]->loopIndex, i);
        EXPECT_EQ (view->soloMuteComponents[i]->loopIndex, i);
        EXPECT_EQ (key->whiteKey, key->white);
        // The engine's key name is an independent source for the colour: a sharp means a black
        // key.
        const bool black = juce::String (SonivoEngine::getKeyName (i)).containsChar ('#');
        EXPECT_EQ (key->whiteKey, !black) << i;
        whiteKeys += key->whiteKey ? 1 : 0;
    }
    // 72 keys are six octaves of twelve, each with seven white keys: 6 * 7 = 42.
    EXPECT_EQ (whiteKeys, 42);

    // The 42 white keys lie behind every other child, the one of the highest index rearmost.
    juce::Array<int> whiteOrder;
    // JUCE numbers children from back to front, so child 0 is the rearmost. The indices are
    // gathered in rising order, which makes the last one the highest.
    for (int c = 0; c < view->getNumChildComponents (); ++c)
        if (auto* key = dynamic_cast<KeyComponent*> (view->getChildComponent (c)); key != nullptr && key->whiteKey)
            whiteOrder.add (c);
    ASSERT_EQ (whiteOrder.size (), 42);
    // 42 different indices whose highest is 41 can only be 0 to 41, so this one check proves that
    // no other child lies among or behind the white keys.
    EXPECT_EQ (whiteOrder.getLast (), 41);
    EXPECT_EQ (dynamic_cast<KeyComponent*> (view->getChildComponent (0))->loopIndex, 71);
    EXPECT_EQ (dynamic_cast<KeyComponent*> (view->getChildComponent (41))->loopIndex, 0);

    // The pads and solo/mute buttons follow their loop's parameters.
    loopParameter (5, "soloed")->getValue ()->setAsBool (true);
    // Read straight after the write with no messages pumped, so the binding has to pass the value
    // on synchronously.
    EXPECT_TRUE (view->soloMuteComponents[5]->soloed.get ());
    EXPECT_TRUE (view->padComponents[5]->isSoloed ());
    EXPECT_FALSE (view->soloMuteComponents[4]->soloed.get ());
    // Compares pointers: the pad must refer to the loop's own parameter, not to one with an equal
    // value.
    EXPECT_EQ (view->padComponents[5]->reverseSnapTimes.get (), loopParameter (5, "reverse.snapTimes"));
    EXPECT_EQ (view->padComponents[5]->valueCache.getType ().toString (), "PadVarCache");
}

TEST_F (ConnectedLoops, TheConnectorAnswersOnlyForItsViewsAndWiresTheWavelensScreenOnce)
{
    // A second connector, separate from the one the processor holds, so its binding count reflects
    // only the calls made in this test.
    auto connector = SonivoComponentConnector::Ptr (
        new SonivoComponentConnector (&processor->getPlayerInstance ()));
    auto* root = engine->getControllable ();
    juce::Label unknown;
    // A null component and a component of a type the connector does not know are both declined
    // with false, not treated as errors.
    EXPECT_FALSE (connector->connectCustomComponent (root, nullptr, {}, nullptr));
    EXPECT_FALSE (connector->connectCustomComponent (root, &unknown, {}, nullptr));

    ASSERT_EQ (main->wavelensScreen->engine, engine); // wired by the processor's walks
    WavelensScreen other;
    EXPECT_TRUE (connector->connectCustomComponent (root, &other, {}, nullptr));
    EXPECT_EQ (other.engine, engine);
    const int bindings = connector->getNumBindings ();
    // Connecting the same screen again still answers true, since the return value says that the
    // component is the connector's business, not that something new was bound. The unchanged count
    // below shows that the repeat added nothing.
    EXPECT_TRUE (connector->connectCustomComponent (root, &other, {}, nullptr));
    EXPECT_EQ (other.engine, engine);
    EXPECT_EQ (connector->getNumBindings (), bindings);
}

TEST_F (ConnectedLoops, TheProcessorsWalksBindNoWidgetTwice)
{
    auto* connector = processor->getComponentConnector ();
    ASSERT_NE (connector, nullptr);
    // A view may bind several parameters; no widget is bound to one parameter twice.
    std::map<std::pair<juce::Component*, tvnControllableAPI::Parameter*>, int> bindingsOfPair;
    // Counts per widget, whatever the parameter. The pair map above would miss a widget bound once
    // to each of two parameters.
    std::map<juce::Component*, int> bindingsOf;
    for (int i = 0; i < connector->getNumBindings (); ++i)
        if (auto* widget = connector->getBoundComponent (i))
        {
            ++bindingsOfPair[{widget, connector->getBoundParameter (i)}];
            ++bindingsOf[widget];
        }
    // Without this the loop below would pass on an empty map and prove nothing.
    ASSERT_FALSE (bindingsOfPair.empty ());
    for (const auto& [binding, count] : bindingsOfPair)
        EXPECT_EQ (count, 1) << binding.first->getName () << " (" << typeid (*binding.first).name ()
                             << ") to " << binding.second->getName ();

    // The key area's widgets are bound once, by its own wiring; the walk does not add a
    // second binding through their parameter-path names. The progress bar follows the
    // preparation thread's queue.
    auto* area = main->keyAssignmentArea.get ();
    // The list type is spelt out because the members are different widget classes, which would not
    // deduce to a common pointer type.
    for (auto* widget : std::initializer_list<juce::Component*>{area->gainSlider, area->gainLabel,
                                                                area->outputBusCombo, area->linkButton,
                                                                area->padKeySwitch, area->progressBar})
    {
        ASSERT_NE (widget, nullptr);
        // Looking up an absent widget in the map yields 0, so a missing binding fails here just as
        // a double one does.
        EXPECT_EQ (bindingsOf[widget], 1) << widget->getName ();
    }
    EXPECT_EQ (bindingsOfPair.count ({area->progressBar, area->jobQueueProgressParameter.get ()}), 1u);
    EXPECT_EQ (area->jobQueueProgressParameter->getName (), "jobQueueProgress");
}

// Two things describe a loop here: the trigger parameter, which the test sets by hand, and the
// atomic triggerRequest, which a click writes. The steps build on each other, so the order of the
// blocks matters.
TEST_F (ConnectedLoops, AClickStartsOrStopsTheLoopByTheTriggerPlayMode)
{
    auto* key = view->keyComponents[10];
    auto& loop = *engine->getLoop (10);
    auto* triggerPlayMode = engine->getControllable ()->findParameter ("master.triggerPlayMode");

    // Empty and idle: nothing at all.
    view->selectLoop (3);
    key->mouseDown (event (*key, leftButton));
    EXPECT_FALSE (loop.triggerRequest.load ());
    EXPECT_EQ (view->selection, juce::Array<int> ({3}));

    // Empty but still triggered: asked to stop, and selected.
    loopParameter (10, "trigger")->getValue ()->setAsBool (true);
    // Set to true beforehand so that the false read after the click must have been written by it.
    loop.triggerRequest = true;
    key->mouseDown (event (*key, leftButton));
    EXPECT_FALSE (loop.triggerRequest.load ());
    EXPECT_EQ (view->selection, juce::Array<int> ({10}));
    // Back to idle, so the momentary part starts with a loop that is loaded but not triggered.
    loopParameter (10, "trigger")->getValue ()->setAsBool (false);

    setLoaded (10, true);
    // Momentary: press starts, release stops.
    triggerPlayMode->getValue ()->setAsBool (false);
    // A velocity no click produces; the 1.0 expected below therefore has to come from the press.
    loop.triggerRequestVelocity = 0.25f;
    key->mouseDown (event (*key, leftButton));
    EXPECT_TRUE (loop.triggerRequest.load ());
    EXPECT_FLOAT_EQ (loop.triggerRequestVelocity.load (), 1.0f);
    key->mouseUp (event (*key, leftButton));
    EXPECT_FALSE (loop.triggerRequest.load ());

    // Toggling: each press flips the loop, a release leaves it.
    triggerPlayMode->getValue ()->setAsBool (true);
    key->mouseDown (event (*key, leftButton));
    EXPECT_TRUE (loop.triggerRequest.load ());
    key->mouseUp (event (*key, leftButton));
    EXPECT_TRUE (loop.triggerRequest.load ());
    // Marks the loop as triggered by hand before the second press, so that press meets a loop that
    // is both requested and triggered and must turn it off.
    loopParameter (10, "trigger")->getValue ()->setAsBool (true);
    key->mouseDown (event (*key, leftButton));
    EXPECT_FALSE (loop.triggerRequest.load ());
}

TEST_F (ConnectedLoops, ModifierClicksReachOnlyTheLoopsViewOnRelease)
{
    // Declared before the key that is built on it, so it is destroyed after the key.
    RecordingLoopsView recording;
    KeyComponent key (7, processor->getPlayerInstance (), recording, true);
    auto& loop = *engine->getLoop (7);
    setLoaded (7, true);
    // Momentary mode is what makes the releases below telling: a release that the view does not
    // take would stop the loop.
    engine->getControllable ()->findParameter ("master.triggerPlayMode")->getValue ()->setAsBool (false);

    // Ctrl-click, right click, Shift-click and Alt-click: each must leave the press without effect
    // and go to the view on release.
    const juce::ModifierKeys cases[] = {
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier),
        juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier),
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier)};
    for (auto mods : cases)
    {
        recording.handled.clear ();
        // Renewed for each case, so that a stop caused by either the press or the release would
        // show as false.
        loop.triggerRequest = true;
        key.mouseDown (event (key, mods));
        EXPECT_TRUE (recording.handled.isEmpty ());
        EXPECT_TRUE (loop.triggerRequest.load ()); // the press changed nothing
        EXPECT_TRUE (recording.selection.isEmpty ());
        key.mouseUp (event (key, mods));
        EXPECT_EQ (recording.handled, juce::Array<int> ({7}));
        EXPECT_TRUE (loop.triggerRequest.load ()); // handled: no release of the loop
    }

    // Not handled by the view: the momentary release still stops the loop.
    recording.answer = false;
    // The same Ctrl-click release as in the first case; only the view's answer differs, so the
    // answer alone decides whether the loop is stopped.
    key.mouseUp (event (key, cases[0]));
    EXPECT_FALSE (loop.triggerRequest.load ());
}

TEST_F (ConnectedLoops, ALoopDragNeedsShiftOrAltAndALoadedLoop)
{
    auto* key = view->keyComponents[4];
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);

    struct Case
    {
        bool loaded;
        juce::ModifierKeys mods;
        bool dragged;
        bool starts;
    };
    // The first three rows each lack exactly one condition: the modifier, the loaded loop, the
    // mouse movement. The last two meet all three, once with Shift and once with Alt.
    const Case cases[] = {{true, leftButton, true, false},
                          {false, shift, true, false},
                          {true, shift, false, false},
                          {true, shift, true, true},
                          {true, alt, true, true}};
    for (const auto& c : cases)
    {
        // Mode 2 and selection 9 are values that a started drag must replace, by mode 0 and loop
        // 4. Both are set again for each case, since the previous one may have changed them.
        view->setMappingMode (2);
        view->selectLoop (9);
        setLoaded (4, c.loaded);
        key->mouseDrag (event (*key, c.mods, c.dragged));
        EXPECT_EQ (view->getMappingMode (), c.starts ? 0 : 2);
        EXPECT_EQ (view->selection, juce::Array<int> ({c.starts ? 4 : 9}));
    }

    // A loop already in the selection keeps the selection as it is.
    view->selectLoop (4);
    view->addLoopToSelection (6, false, false, false);
    // Loop 4 is one of the two selected loops, so dragging it drags both; reducing the selection
    // to 4 would lose loop 6.
    key->mouseDrag (event (*key, shift, true));
    EXPECT_EQ (view->selection, juce::Array<int> ({4, 6}));
    EXPECT_EQ (view->mappingMode.value.get (), "Standard");
}

namespace
{
/** A top-level window that is the drag container of the keys in it. */
struct DragWindow : public juce::Component, public juce::DragAndDropContainer
{
    explicit DragWindow (juce::Rectangle<int> screenBounds)
    {
        // The window sits at its screen bounds without a title bar or other style flags. Being on
        // the desktop gives it the native peer through which the test sends its input.
        setBounds (screenBounds);
        addToDesktop (0);
        setVisible (true);
    }
};

/** A key that records the drag-and-drop calls it gets and performs no drop. */
struct RecordingKey : public KeyComponent
{
    using KeyComponent::KeyComponent;
    // Counts first, then runs the normal handling, so the highlight still behaves as on an
    // ordinary key.
    void itemDragEnter (const SourceDetails& details) override
    {
        ++entered;
        KeyComponent::itemDragEnter (details);
    }
    // Does not forward to KeyComponent, so even a drop that wrongly arrives changes no loop.
    void itemDropped (const SourceDetails&) override { ++dropped; }
    int entered = 0, dropped = 0;
};
} // namespace

TEST_F (ConnectedLoops, ALoopDragStaysInsideTheWindowItStartedIn)
{
    auto& instance = processor->getPlayerInstance ();
    setLoaded (4, true);
    // The windows cover x 0 to 299 and 400 to 699, leaving a gap between them. They are declared
    // before the keys, so the keys are destroyed first and leave their parents cleanly.
    DragWindow home ({0, 0, 300, 100}), other ({400, 0, 300, 100});
    RecordingKey source (4, instance, *view, true), neighbour (6, instance, *view, true),
        stranger (8, instance, *view, true);
    home.addAndMakeVisible (source);
    home.addAndMakeVisible (neighbour);
    other.addAndMakeVisible (stranger);
    source.setBounds (0, 0, 50, 80);
    neighbour.setBounds (100, 0, 50, 80);
    stranger.setBounds (0, 0, 50, 80);
    sonivo::test::pumpMessagesUntil ([&] { return home.isShowing () && other.isShowing (); }, 2000);
    // x 425 is the second window's left edge at 400 plus 25, the middle of the 50 wide stranger.
    // If another window covered that point, the checks for no drop would pass for the wrong
    // reason.
    ASSERT_EQ (juce::Desktop::getInstance ().findComponentAt ({425, 40}), &stranger);

    // Mouse input through the home window's peer: press on the source with Shift, drag over
    // the neighbour, then on over the other window and release there.
    auto* peer = home.getPeer ();
    ASSERT_NE (peer, nullptr);
    // Raised by one millisecond with every event, so the input has strictly rising times.
    auto time = juce::Time::currentTimeMillis ();
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    auto send = [&] (juce::Point<float> at, juce::ModifierKeys mods) {
        // The keys held come from the current modifiers, the buttons from the event.
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, ++time);
    };
    const auto pressed = shift.withFlags (juce::ModifierKeys::leftButtonModifier);
    send ({25.0f, 40.0f}, pressed);
    // Moves 20 pixels while staying inside the source, which is 50 wide; this is far enough to
    // turn the press into a drag.
    send ({45.0f, 40.0f}, pressed);
    ASSERT_TRUE (home.isDragAndDropActive ());
    EXPECT_EQ (home.getCurrentDragDescription ().toString (), "Loop 4");
    // x 125 is 25 pixels into the neighbour, which starts at 100. Its enter count shows that the
    // drag works inside the window, so the zeros for the stranger mean something.
    send ({125.0f, 40.0f}, pressed);
    EXPECT_GT (neighbour.entered, 0);
    send ({425.0f, 40.0f}, pressed);
    // The same position with the left button gone from the modifiers, which the peer takes as the
    // release.
    send ({425.0f, 40.0f}, shift);
    // The current modifiers are a static shared by the whole process; a Shift left in them would
    // leak into later tests.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys ();
    sonivo::test::pumpMessagesUntil ([&] { return ! home.isDragAndDropActive (); }, 2000);

    EXPECT_EQ (stranger.entered, 0);
    EXPECT_EQ (stranger.dropped, 0);
    EXPECT_EQ (neighbour.dropped, 0);
    EXPECT_FALSE (home.isDragAndDropActive ());
}

TEST_F (ConnectedLoops, AHoveringDragFlagsTheLoopsItWouldFill)
{
    // Collects the flagged loops in key order, which lets the result be compared directly with an
    // ascending range.
    auto flagged = [this] {
        juce::Array<int> result;
        for (auto* key : view->keyComponents)
            if (key->dropHighlight)
                result.add (key->loopIndex);
        return result;
    };
    auto range = [] (int from, int to) {
        juce::Array<int> result;
        for (int i = from; i <= to; ++i)
            result.add (i);
        return result;
    };
    auto* key = view->keyComponents[3];
    juce::Label otherSource;

    struct Case
    {
        const char* description;
        int mode;
        juce::Array<int> expected;
    };
    // Every row hovers over loop 3. Mode 1 spans 12 keys either way, -9 to 15, cut to 0 to 15.
    // Mode 0 takes one loop per URL, so three URLs flag 3 to 5. Mode 3 and a userbank flag all 72,
    // the userbank in any mode tried. "Loop 2" comes from a label and not from a key, so it is
    // refused and flags nothing.
    const Case cases[] = {{"sonivo:a", 1, range (0, 15)},
                          {"usersample:a|usersample:b", 1, range (0, 15)},
                          {"sonivo:a|sonivo:b|sonivo:c", 0, range (3, 5)},
                          {"sonivo:a", 3, range (0, 71)},
                          {"userbank:x", 0, range (0, 71)},
                          {"userbank:x", 1, range (0, 71)},
                          {"Loop 2", 0, {}}};
    for (const auto& c : cases)
    {
        view->setMappingMode (c.mode);
        juce::DragAndDropTarget::SourceDetails details (juce::String (c.description), &otherSource, {});
        EXPECT_EQ (key->isInterestedInDragSource (details), juce::String (c.description) != "Loop 2");
        key->itemDragEnter (details);
        EXPECT_EQ (flagged (), c.expected) << c.description << " mode " << c.mode;
        key->itemDragExit (details);
        EXPECT_TRUE (flagged ().isEmpty ()) << c.description;
    }

    // A loop dragged from another key: by the selection's size in the standard mode, 25 keys
    // around the target in the chromatic one.
    auto* source = view->keyComponents[0];
    juce::DragAndDropTarget::SourceDetails loopDrag (juce::String ("Loop 0"), source, {});
    EXPECT_TRUE (key->isInterestedInDragSource (loopDrag));
    view->setMappingMode (0);
    view->selectLoop (0);
    view->addLoopToSelection (1, false, false, false);
    key->itemDragEnter (loopDrag);
    // Two loops are selected, so two keys from the target on are flagged, though only loop 0 is
    // named in the description.
    EXPECT_EQ (flagged (), range (3, 4));
    key->itemDragExit (loopDrag);
    view->setMappingMode (1);
    key->itemDragEnter (loopDrag);
    EXPECT_EQ (flagged (), range (0, 15));
    key->itemDragExit (loopDrag);
    EXPECT_TRUE (flagged ().isEmpty ());
}

TEST_F (ConnectedLoops, SlicesModeCountsTheEditedLoopsSlicesAndNoneWithoutIt)
{
    view->setMappingMode (2);
    auto* key = view->keyComponents[3];
    // The edited loop's slices decide the count while there is one ...
    juce::DragAndDropTarget::SourceDetails hover (juce::String ("sonivo:a"), nullptr, {});
    // Asks through the key's own edit loop index, so the expectation follows whichever loop is
    // being edited.
    const int slices = LoopDrops::getSliceCount (*engine, key->editLoopIndex.get ());
    key->itemDragEnter (hover);
    int flaggedCount = 0;
    for (auto* k : view->keyComponents)
        flaggedCount += k->dropHighlight ? 1 : 0;
    // From loop 3 only 69 loops remain, so a larger slice count is cut off at the last loop.
    EXPECT_EQ (flaggedCount, juce::jmin (slices, 72 - 3));
    key->itemDragExit (hover);

    // ... and with none (no edited loop reads -1) there are no slices to fill.
    for (int none : {-1, -5, 72})
        EXPECT_EQ (LoopDrops::getSliceCount (*engine, none), 0) << none;
}

TEST (TextOutline, IsCentredInTheAreaShrunkByTheMargin)
{
    juce::Path path;
    // 36 is JUCE's value for centred. The outline is half of the area's height, 0.5 * 100 = 50,
    // and its centre is that of the area: 10 + 200 / 2 = 110 and 20 + 100 / 2 = 70.
    createTextOutlinePath (path, "PAD", 36, {10.0f, 20.0f, 200.0f, 100.0f}, 0.1f, 0.5f);
    const auto bounds = path.getBounds ();
    EXPECT_NEAR (bounds.getHeight (), 50.0f, 0.5f);
    EXPECT_NEAR (bounds.getCentreX (), 110.0f, 0.5f);
    EXPECT_NEAR (bounds.getCentreY (), 70.0f, 0.5f);

    // The margin is a share of each dimension: 200 - 0.1 * 200 = 180 and 100 - 0.1 * 100 = 90. The
    // path is reused on purpose of the check: the first outline reached down to about 95, so a
    // bottom of 90 also shows that the old outline was replaced.
    createTextOutlinePath (path, "PAD", juce::Justification::bottomRight, {0.0f, 0.0f, 200.0f, 100.0f}, 0.1f, 0.5f);
    EXPECT_NEAR (path.getBounds ().getRight (), 180.0f, 0.5f);
    EXPECT_NEAR (path.getBounds ().getBottom (), 90.0f, 0.5f);
}
