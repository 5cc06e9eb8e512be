/*
 * Exercises the area that plays samples from the browser: its reaction to a selection, its play,
 * next, previous and load buttons, the mapping modes, and its ties to the loops view.
 * PrelistenAreaTest works in the shown browser with a host that records the requested URLs in
 * prelistenLoads instead of relying on sound. PrelistenChainTest connects an area of its own to
 * the real chain and waits for change notices. The lifetime test builds area and loops view in
 * storage that is overwritten on destruction, so it can end them in either order.
 */
#include "engine/core/SonivoPrelistenChain.h"
#include "engine/settings/SonivoSettings.h"
#include "tests/ui/browser/BrowserFixture.h"
#include "ui/browser/BrowserPrelistenArea.h"

#include <gtest/gtest.h>

#include <cstring>

namespace browserTest
{
namespace
{
const juce::String kitUrl = "sonivo:Harbour Lights/Loops/Kit/";

class PrelistenAreaTest : public BrowserFixture
{
protected:
    void SetUp () override
    {
        // Must be set before showBrowser, which builds the screen whose prelisten area these tests
        // use.
        useScreenAreas = true;
        importBanks ();
        showBrowser (1001, 600);
        pumpMessages (); // the mapping mode's first notification
    }

    static void pumpMessages () { sonivo::test::pumpMessagesFor (50); }

    BrowserPrelistenArea& area () { return screen->getPrelistenArea (); }

    juce::String urlOfRow (int columnIndex, int row)
    {
        return model (columnIndex).getItemForRow (row)->getUrl ();
    }

    tvnControllableAPI::Parameter& loopParameter (int loop, const char* name)
    {
        auto* parameter = instance->engine->getLoop (loop)->getControllable ()->findParameter (name);
        // Throwing with the name tells which parameter is absent; the callers use the reference
        // without a check of their own.
        if (parameter == nullptr)
            throw std::runtime_error (std::string ("no loop parameter ") + name);
        return *parameter;
    }

    // Makes loops 0 to count - 1 look taken by giving them a length, without loading samples.
    // After fillLoops (2) the first empty loop is therefore loop 2.
    void fillLoops (int count)
    {
        for (int i = 0; i < count; ++i)
            loopParameter (i, "totalLength").getValue ()->setAsInt (44100);
    }

    tvnControllableAPI::Parameter& chainParameter (const char* name)
    {
        auto* parameter = host.getPrelistenControllable ()->findParameter (name);
        if (parameter == nullptr)
            throw std::runtime_error (std::string ("no prelisten parameter ") + name);
        return *parameter;
    }
};

TEST_F (PrelistenAreaTest, WithPrelistenOnASelectedRowPlaysAndAClearedSelectionStops)
{
    openFolder ("Kit");
    area ().setPrelistenActive (true);
    // Cleared after switching on, so the list holds only what the selections below request.
    host.prelistenLoads.clear ();

    selectRow (3, 1);
    const auto first = urlOfRow (3, 1);
    EXPECT_EQ (host.prelistenLoads, juce::StringArray (first));
    EXPECT_EQ (area ().getCurrentUrl (), first);

    // A wider selection that still holds the current URL does not restart it.
    column (3).selectRow (2, true, false);
    ASSERT_EQ (column (3).getNumSelectedRows (), 2);
    EXPECT_EQ (host.prelistenLoads, juce::StringArray (first));
    EXPECT_EQ (area ().getCurrentUrl (), first);

    area ().setSelection ({}, {}); // what the columns hand over when nothing is selected
    EXPECT_EQ (host.prelistenLoads, juce::StringArray (first, juce::String ()));
    EXPECT_TRUE (area ().getCurrentUrl ().isEmpty ());
}

// The chain's loader thread writes "sampleUrl" while the rows read it on the message thread
// (a race of the chain's own), so the real chain is watched here with no columns shown.
class PrelistenChainTest : public BrowserFixture
{
protected:
    void SetUp () override
    {
        importBanks ();
        prelisten.connect (*connector, host);
        root->findParameter ("prelisten.sampleUrl")->addListener (&notices, false);
    }
    void TearDown () override
    {
        // The listener is a member of this fixture, while the parameter belongs to the player, so
        // it is taken off before the fixture's members go.
        root->findParameter ("prelisten.sampleUrl")->removeListener (&notices, false);
        // Dropped here because members are destroyed in reverse order: the area is declared after
        // the connector and would otherwise go before the connector lets go of it.
        connector = nullptr;
    }

    /** "sampleUrl" as its change notices bring it: they come through the message queue, so
        the value is read only after the loader thread's write. */
    struct Notices : public tvnControllableAPI::ParameterChangeListener
    {
        void parameterChanged (
            const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& p) override
        {
            last = p->getValue ()->toString ();
            ++count;
        }
        juce::String last;
        int count = 0;
    } notices;

    bool waitForPrelistenUrl (const juce::String& url)
    {
        // The count matters when waiting for an empty URL: last is empty from the start, so
        // without a notice the wait would end at once and prove nothing.
        return sonivo::test::pumpMessagesUntil (
            [&] { return notices.count > 0 && notices.last == url; });
    }

    tvnControllableToolbox::ControllableComponentConnector::Ptr connector{
        new tvnControllableToolbox::ControllableComponentConnector ()};
    BrowserPrelistenArea prelisten;
};

TEST_F (PrelistenChainTest, TheRealChainPlaysTheSelectionAndStopsWhenItIsCleared)
{
    const auto url = kitUrl + "02bse100_C_1.wav";
    prelisten.setPrelistenActive (true);
    prelisten.setSelection (juce::StringArray (url), {1});
    EXPECT_TRUE (waitForPrelistenUrl (url));

    prelisten.setSelection ({}, {});
    EXPECT_TRUE (waitForPrelistenUrl ({}));
}

TEST_F (PrelistenAreaTest, WithPrelistenOffASelectionOnlySetsTheChainsIntonixAnalysis)
{
    openFolder ("Kit");
    auto& smoothing = *host.getPrelistenControllable ()->findParameter ("intonix.smoothingFactor");
    // Any value other than the expected 46 will do. Since 3 is written first, the 46 found later
    // must come from the selection.
    smoothing.getValue ()->setAsDouble (3.0);
    host.prelistenLoads.clear ();

    selectRow (3, 0);

    EXPECT_TRUE (host.prelistenLoads.isEmpty ());
    EXPECT_EQ (area ().getCurrentUrl (), urlOfRow (3, 0));
    EXPECT_DOUBLE_EQ (smoothing.getValue ()->getAsDouble (), 46.0);
}

TEST_F (PrelistenAreaTest, NextAndPreviousStepThroughAMultipleSelectionWrappingAround)
{
    const juce::StringArray urls{kitUrl + "a.wav", kitUrl + "b.wav", kitUrl + "c.wav"};
    const juce::Array<juce::int64> ids{1, 2, 3};
    area ().setPrelistenActive (true);
    area ().setSelection (juce::StringArray (urls[1]), {2});
    // Selecting b alone and then all three keeps b as the current URL, so the steps start in the
    // middle: next goes to c and wraps to a, previous wraps back to c and then reaches b.
    area ().setSelection (urls, ids);
    ASSERT_EQ (area ().getCurrentUrl (), urls[1]);
    host.prelistenLoads.clear ();

    struct Step
    {
        juce::DrawableButton* button;
        juce::String expected;
    };
    const Step steps[] = {{&area ().getNextButton (), urls[2]},
                          {&area ().getNextButton (), urls[0]},
                          {&area ().getPreviousButton (), urls[2]},
                          {&area ().getPreviousButton (), urls[1]}};
    juce::StringArray expectedLoads;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.button->getName () + " to " + step.expected);
        // triggerClick only posts the click, so the messages have to run before the result is
        // read.
        step.button->triggerClick ();
        pumpMessages ();
        EXPECT_EQ (area ().getCurrentUrl (), step.expected);
        expectedLoads.add (step.expected);
        EXPECT_EQ (host.prelistenLoads, expectedLoads);
    }
}

TEST_F (PrelistenAreaTest, WithOneOrNoUrlNextAndPreviousMoveTheLastColumnsSelection)
{
    // Moves wrap at both ends: in "Kit" with its 3 rows, next from row 2 gives 0 and previous from
    // 0 gives 2. With nothing selected the count starts from -1, so next gives 0, while previous
    // lands on the last row but one: 3 - 2 = 1 in "Kit" and 100 - 2 = 98 in "Big".
    const struct
    {
        const char* folder;
        int selected; ///< -1: none
        bool next;
        int expected;
    } cases[] = {
        {"Kit", 2, true, 0},   {"Kit", 0, true, 1},   {"Kit", -1, true, 0},
        {"Kit", -1, false, 1}, {"Kit", 0, false, 2}, {"Big", 99, true, 0},
        {"Big", -1, false, 98},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.folder) + " " + juce::String (c.selected) +
                      (c.next ? " next" : " previous"));
        openFolder (c.folder);
        // "Kit" is opened several times in a row, so a selection left by the previous case is
        // removed first.
        column (3).deselectAllRows ();
        if (c.selected >= 0)
            selectRow (3, c.selected);
        (c.next ? area ().getNextButton () : area ().getPreviousButton ()).triggerClick ();
        pumpMessages ();
        ASSERT_EQ (column (3).getNumSelectedRows (), 1);
        EXPECT_EQ (column (3).getSelectedRow (0), c.expected);
        EXPECT_EQ (area ().getCurrentUrl (), urlOfRow (3, c.expected));
    }
}

TEST_F (PrelistenAreaTest, LoadPutsTheCurrentSampleIntoTheFirstEmptyLoopAsOneNamedUndoStep)
{
    const auto url = kitUrl + "02bse100_C_1.wav";
    fillLoops (2);
    // Pitch and formant are set on the prelisten chain, not on the loop. Loading must carry them
    // over, so loop 2 is expected to end up with 3 and 1.25 in its own parameters.
    chainParameter ("pitchSemitones").getValue ()->setAsInt (3);
    chainParameter ("formantFactor").getValue ()->setAsDouble (1.25);
    area ().setSelection (juce::StringArray (url), {7});
    ASSERT_TRUE (area ().getLoadButton ().isEnabled ());

    area ().getLoadButton ().triggerClick ();
    pumpMessages ();

    EXPECT_EQ (instance->undoManager->getUndoDescription (), "Load Sample '02bse100_C_1'");
    EXPECT_EQ (loopParameter (2, "fileName").getValue ()->toString (), url);
    EXPECT_EQ (loopParameter (2, "pitchSemitones.xyMode").getValue ()->getAsInt (), 3);
    EXPECT_NEAR (loopParameter (2, "formantFactor.xyMode").getValue ()->getAsDouble (), 1.25, 1e-6);
    EXPECT_EQ (root->findParameter ("editLoopIndex")->getValue ()->getAsInt (), 2);
}

TEST_F (PrelistenAreaTest, WithEveryLoopHoldingASampleLoadIsDisabledAndDoesNothing)
{
    fillLoops (SonivoEngine::numLoops);
    area ().setSelection (juce::StringArray (kitUrl + "02bse100_C_1.wav"), {7});
    EXPECT_FALSE (area ().getLoadButton ().isEnabled ());

    // A disabled button ignores triggerClick, so the handler is called directly to show that it
    // refuses by itself when no loop is free.
    area ().buttonClicked (&area ().getLoadButton ()); // as a click would, were it enabled
    pumpMessages ();
    EXPECT_FALSE (instance->undoManager->canUndo ());
}

TEST (PrelistenAreaNames, TheUndoStepNamesTheSampleByItsLastPathPartWithoutExtension)
{
    // The name starts after the last "/" and ends before the last "." that follows it.
    // "a/b.c/loop.take.wav" first becomes "loop.take.wav" and then "loop.take"; the dot in the
    // folder name plays no part. A name without slash or dot stays whole.
    const struct
    {
        const char* url;
        const char* name;
    } cases[] = {
        {"sonivo:Bank/Drums/Loop 01.wav", "Loop 01"},
        {"plainname", "plainname"},
        {"a/b.c/loop.take.wav", "loop.take"},
        {"folder/noextension", "noextension"},
        {"name.wav", "name"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        EXPECT_EQ (BrowserPrelistenArea::sampleNameOf (c.url), c.name);
    }
}

TEST_F (PrelistenAreaTest, MappingModesOtherThanStandardSwitchToKeysAndOnlySlicesEnablesTheGrid)
{
    auto* mappingMode = host.getMappingModeParameter ();
    ASSERT_NE (mappingMode, nullptr);
    auto* settings = SonivoSettings::getInstance ();
    ASSERT_NE (settings, nullptr);

    const struct
    {
        const char* mode;
        bool padViewAfter;
        bool gridEnabled;
    } cases[] = {{"Standard", true, false}, {"Chromatic", false, false}, {"Slices", false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        // Set to true before each mode, so a false afterwards must come from the mode just chosen
        // and not from the case before.
        settings->showPadView.value.set (true);
        mappingMode->getValue ()->setFromString (c.mode);
        pumpMessages ();
        EXPECT_EQ (settings->showPadView.value.get (), c.padViewAfter);
        EXPECT_EQ (area ().getSliceRasterCombo ().isEnabled (), c.gridEnabled);
        EXPECT_EQ (area ().getMappingModeCombo ().getText (), c.mode) << "the binding shows it";
    }
}

TEST_F (PrelistenAreaTest, EverySwitchBroadcastsAndFlipsThePlayButton)
{
    struct Counter : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } counter;
    area ().addChangeListener (&counter);
    // The second true changes nothing in the state but must still broadcast, so listeners cannot
    // take a notice as proof of a change.
    for (bool on : {true, true, false})
    {
        const int before = counter.count;
        area ().setPrelistenActive (on);
        // Change messages are normally delivered later; this delivers the pending one now, so the
        // counter can be compared at once.
        area ().dispatchPendingMessages ();
        EXPECT_EQ (counter.count, before + 1);
        EXPECT_EQ (area ().getPlayButton ().getToggleState (), on);
        EXPECT_EQ (screen->getAreas ().isPrelistenOn (), on);
    }
    area ().getPlayButton ().triggerClick ();
    pumpMessages ();
    EXPECT_TRUE (area ().isPrelistenOn ());
    // The counter is local to the test and the area outlives it, so it has to be removed before
    // the test returns.
    area ().removeChangeListener (&counter);
}

/** A loops view stand-in: a component that broadcasts. */
struct BroadcastingView : public juce::Component, public juce::ChangeBroadcaster
{
};

struct ViewHost : public ScriptedHost
{
    using ScriptedHost::ScriptedHost;
    juce::ChangeBroadcaster* getLoopsViewBroadcaster () override { return view; }
    // The test sets the answer directly; -1 stands for no free loop.
    int findFirstEmptyLoop () override { return emptyLoop; }
    BroadcastingView* view = nullptr;
    int emptyLoop = 0;
};

/** Storage for one object whose bytes are overwritten after its destruction, so that any
    later use of it through a stale pointer fails at once instead of reading old contents. */
template <typename T> struct PoisonedSlot
{
    // Constructs the object in the slot's own bytes. The slot never destroys it by itself, so a
    // create must be followed by exactly one destroy before the slot goes out of scope.
    template <typename... Args> T* create (Args&&... args)
    {
        return object = new (bytes.get ()) T (std::forward<Args> (args)...);
    }
    void destroy ()
    {
        object->~T ();
        object = nullptr;
        // The bytes stay allocated until the slot goes, so no other object can move in and hide a
        // late access. Filled with 0xff, any pointer read from them is unusable.
        std::memset (bytes.get (), 0xff, sizeof (T));
    }
    std::unique_ptr<unsigned char[]> bytes{new unsigned char[sizeof (T)]};
    T* object = nullptr;
};

class PrelistenAreaLifetimeTest : public PlayerInstanceFixture
{
};

TEST_F (PrelistenAreaLifetimeTest, TheAreaLeavesTheLoopsViewInEitherDestructionOrder)
{
    for (bool viewFirst : {false, true})
    {
        SCOPED_TRACE (viewFirst ? "loops view first" : "area first");
        ViewHost viewHost (*instance);
        PoisonedSlot<BroadcastingView> view;
        PoisonedSlot<BrowserPrelistenArea> prelisten;
        viewHost.view = view.create ();
        tvnControllableToolbox::ControllableComponentConnector::Ptr connector =
            new tvnControllableToolbox::ControllableComponentConnector ();
        // The view already exists and is set in the host, because the area gets the broadcaster it
        // listens to from the host when it is connected.
        prelisten.create ()->connect (*connector, viewHost);

        // While both live, the view's broadcasts update the load button.
        viewHost.emptyLoop = -1;
        // Calls the listeners before returning, so the button can be checked without running the
        // message queue. First -1 disables it, then loop 5 enables it again.
        view.object->sendSynchronousChangeMessage ();
        EXPECT_FALSE (prelisten.object->getLoadButton ().isEnabled ());
        viewHost.emptyLoop = 5;
        view.object->sendSynchronousChangeMessage ();
        EXPECT_TRUE (prelisten.object->getLoadButton ().isEnabled ());

        // Released while the area is still alive, since the connector was connected to that area's
        // widgets.
        connector = nullptr;
        if (viewFirst)
        {
            view.destroy ();
            prelisten.destroy (); // must not touch the poisoned view
        }
        else
        {
            prelisten.destroy ();
            // Must not reach the poisoned area.
            view.object->sendSynchronousChangeMessage ();
            view.destroy ();
        }
    }
}
} // namespace
} // namespace browserTest
