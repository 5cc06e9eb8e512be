/*
 * Runs the browser inside a whole player: a plugin processor, its main view in a window and a
 * library with an imported bank. The fixture's constructor builds these, and its destructor takes
 * them down in a fixed order. A test changes a parameter, an option or a selection, lets the
 * message queue run through settle or waitUntilLoaded, and then reads the result from the view,
 * the library or the engine. That wait matters because changes reach the view through messages, so
 * a check made straight after a change could still see the old state.
 */
#include "engine/core/SonivoEngine.h"
#include "engine/core/SonivoLoop.h"
#include "engine/samples/SamplePreparationThread.h"
#include "engine/samples/SonivoSampleManager.h"
#include "plugin/PlayerBrowserScreen.h"
#include "plugin/SonivoPluginProcessor.h"
#include "tests/library/LibraryObjectFixture.h"
#include "tests/support/MessagePump.h"
#include "tests/ui/WindowTestSupport.h"
#include "ui/browser/SmallBrowser.h"
#include "ui/editor/WavelensComponent.h"
#include "ui/player/LoopsViewComponent.h"
#include "ui/player/SonivoComponentConnector.h"
#include "ui/player/SonivoMainComponent.h"

namespace
{
const juce::String bassUrl = "sonivo:Rock Drums/Loops/Bass/03bse100_C_1.wav";
const juce::String kitUrl = "sonivo:Rock Drums/Loops/Kit/01drm090_Groove_1.wav";

/** A player processor as a host makes it (its connector has walked the main view), over a
    library that holds the imported "Rock Drums" bank, with its main view in a real window. */
class MainViewBrowser : public sonivo::test::LibraryObjectFixture
{
protected:
    // The order is fixed: the bank is imported while the base fixture still owns the library, and
    // the raw pointer is taken before release () passes ownership to the processor. The content is
    // updated last, when the view that lists it is already in the window.
    MainViewBrowser ()
    {
        rockId = import (bankB (), "rock.sonivo");
        library = LibraryObjectFixture::library.get ();
        processor = std::make_unique<SonivoPluginProcessor> (
            std::unique_ptr<SonivoSampleLibrary> (LibraryObjectFixture::library.release ()));
        instance = &processor->getPlayerInstance ();
        main = instance->gui->mainComponent;
        window = std::make_unique<windowTest::Window> (juce::Rectangle<int> (20, 20, 1176, 785));
        window->addAndMakeVisible (main);
        main->setBounds (window->getLocalBounds ());
        library->updateLibraryContent ();
        settle ();
    }

    // The main view leaves the window first, because the window merely shows it and the player
    // owns it. The processor goes last, as the loads being waited for need its engine.
    ~MainViewBrowser () override
    {
        if (processor == nullptr) // a test closed the player itself
            return;
        window->removeChildComponent (main);
        window.reset ();
        // Loads still running end before the instance goes.
        for (int i = 0; i < 3; ++i)
            waitUntilLoaded (i, false);
        processor.reset ();
    }

    static void settle () { sonivo::test::pumpMessagesFor (80); }

    // Looks the screen up anew on each call and throws when it is absent, so a test ends with a
    // message instead of using a null pointer.
    BrowserScreen& screen ()
    {
        auto* found = dynamic_cast<BrowserScreen*> (main->browserScreen.get ());
        if (found == nullptr)
            throw std::runtime_error ("no browser screen in the main view");
        return *found;
    }
    BrowserFolderContainer& container () { return screen ().getListArea ().getContainer (); }

    // A column is named after the folder whose children it lists, so the first entry is the name
    // of the library's root and the last one is the folder opened deepest.
    juce::StringArray columnNames ()
    {
        juce::StringArray names;
        for (int i = 0; i < container ().getNumColumns (); ++i)
            names.add (container ().getColumnParent (i)->getName ());
        return names;
    }

    // Names come from the folder's children and not from the painted rows. Tests use an index in
    // this list as a row number, which relies on the column showing the children in the same
    // order. A column without a parent gives an empty list.
    juce::StringArray rowNames (int columnIndex)
    {
        juce::StringArray names;
        if (auto* parent = container ().getColumnParent (columnIndex))
            for (auto* child : parent->getChildren ())
                names.add (child->getName ());
        return names;
    }

    SmallBrowser& smallBrowser ()
    {
        auto* strip = dynamic_cast<SmallBrowser*> (main->topBar->smallBrowser.get ());
        if (strip == nullptr)
            throw std::runtime_error ("no small browser in the top bar");
        return *strip;
    }

    tvnControllableAPI::Parameter* loopParameter (int loop, const char* name)
    {
        return instance->engine->getLoop (loop)->getControllable ()->findParameter (name);
    }

    /** Gives the loop the sample and waits until the engine holds it. */
    void loadSample (int loop, const juce::String& url)
    {
        loopParameter (loop, "fileName")->getValue ()->setFromString (url);
        ASSERT_TRUE (waitUntilLoaded (loop, true)) << loop;
    }

    /** Waits until the loop's sample preparation has settled (and, when asked, the loop
        holds a sample). */
    bool waitUntilLoaded (int loop, bool mustHoldSample)
    {
        auto& engine = *instance->engine;
        auto flag = [&] (const char* name) { return loopParameter (loop, name)->getValue ()->getAsBool (); };
        // Gives a change made just before the call time to raise the flags. Otherwise the
        // condition below could already hold because the loading has not begun.
        sonivo::test::pumpMessagesFor (30);
        return sonivo::test::pumpMessagesUntil (
            [&] {
                // The flags cover work on this loop, and the queue covers jobs still waiting in
                // the preparation thread. The last part matters for a loop that should hold a
                // sample: it is idle before its load as well as after it.
                return !flag ("adjusting") && !flag ("rendering")
                       && engine.getSampleManager ()->getPreparationThread ().getNumQueuedJobs () == 0
                       && (!mustHoldSample || engine.loopHasSample (loop));
            },
            20000);
    }

    void setEditLoop (int loop)
    {
        instance->engine->getControllable ()->findParameter ("editLoopIndex")->getValue ()->setAsInt (loop);
        settle ();
    }

    LoopsViewComponent& loopsView () { return *main->keyAssignmentArea->loopsView; }

    // Not an owner: the processor owns the library, and instance and main point into the player as
    // well, so none of the three may be used after processor.reset (). The name hides the base
    // fixture's own library, which is why the constructor spells out
    // LibraryObjectFixture::library.
    SonivoLibraryDatabase* library = nullptr;
    std::unique_ptr<SonivoPluginProcessor> processor;
    SonivoPlayerInstance* instance = nullptr;
    SonivoMainComponent* main = nullptr;
    std::unique_ptr<windowTest::Window> window;
    juce::int64 rockId = 0;
};

TEST_F (MainViewBrowser, TheMainViewHoldsTheConnectedBrowserListingTheImportedBank)
{
    auto& browser = screen ();
    EXPECT_TRUE (browser.isConnected ());
    // A failed cast gives null, which cannot equal the screen's address, so this checks that the
    // screen is the player's own kind of browser.
    EXPECT_EQ (&browser, dynamic_cast<PlayerBrowserScreen*> (&browser));
    EXPECT_TRUE (browser.isVisible ());
    EXPECT_EQ (browser.getParentComponent (), main);

    // The columns list the library's root, the imported bank among it, and open on a click.
    ASSERT_GE (container ().getNumColumns (), 1);
    EXPECT_TRUE (rowNames (0).contains ("Rock Drums")) << rowNames (0).joinIntoString ("|");
    container ().getColumn (0)->selectRow (rowNames (0).indexOf ("Rock Drums"));
    settle ();
    EXPECT_EQ (columnNames (), juce::StringArray ({"", "Rock Drums"}));
    auto folders = rowNames (1);
    folders.sort (false);
    EXPECT_EQ (folders, juce::StringArray ({"Hits", "Loops"}));

    // The list area is laid out by the screen: a pixel short of the screen's width beside the
    // loop editor, the whole width in browser-only mode.
    EXPECT_EQ (browser.getListArea ().getWidth (), browser.getWidth () - 1);
    main->browserOnlyMode.value.set (true);
    settle ();
    // The browser keeps the same margin on both sides. For instance, with a left edge at 10 in a
    // view 1176 wide, it would be 1156 wide.
    EXPECT_EQ (browser.getWidth (), main->getWidth () - 2 * browser.getX ());
    EXPECT_EQ (browser.getListArea ().getWidth (), browser.getWidth ());
}

TEST_F (MainViewBrowser, TheBarsOfTheMainViewBrowserAreBoundToThePlayer)
{
    auto& browser = screen ();

    // The search field edits the library's "Search" option.
    auto* search = browser.getFilterArea ().getSearchEditor ();
    ASSERT_NE (search, nullptr);
    search->setText ("bass", true);
    // The text is entered with the Return key, and the filter then becomes active through the
    // message queue, hence the wait instead of a direct check.
    search->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    auto& options = *library->getFilterOptions ();
    EXPECT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return options.isActive ("Search"); }));
    EXPECT_EQ (options.getSearchText (), "bass");

    // The prelisten area's mapping choice follows the loops view, its slice raster the loop
    // editor's snap mode.
    auto& mapping = browser.getPrelistenArea ().getMappingModeCombo ();
    loopsView ().mappingMode.def->getValue ()->setFromString ("Slices");
    settle ();
    EXPECT_EQ (mapping.getText (), "Slices");

    auto* editor = dynamic_cast<WavelensComponent*> (main->wavelensScreen->getEditor ());
    ASSERT_NE (editor, nullptr);
    auto& raster = browser.getPrelistenArea ().getSliceRasterCombo ();
    // Two different values, so at least one of them is a real change whatever the snap mode was at
    // the start.
    for (const juce::String text : {"1/8", "1/16"})
    {
        SCOPED_TRACE (text);
        editor->activeSnapMode.def->getValue ()->setFromString (text);
        settle ();
        EXPECT_EQ (raster.getText (), text);
    }
}

TEST_F (MainViewBrowser, TheSmallBrowserFollowsTheEditedLoopAndRevealsItsSegments)
{
    loadSample (1, bassUrl);
    loadSample (2, kitUrl);

    // The labels are the parts of the sample's URL without the "sonivo:" prefix, the last one also
    // without its extension. The two samples lie in different folders, so a strip that kept
    // showing the earlier loop would be noticed.
    const struct
    {
        int editLoop;
        juce::StringArray labels;
    } cases[] = {
        {1, {"Rock Drums", "Loops", "Bass", "03bse100_C_1"}},
        {2, {"Rock Drums", "Loops", "Kit", "01drm090_Groove_1"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.editLoop);
        setEditLoop (c.editLoop);
        juce::StringArray labels;
        for (int i = 0; i < smallBrowser ().getNumButtons (); ++i)
            labels.add (smallBrowser ().getButton (i)->getLabel ());
        EXPECT_EQ (labels, c.labels);
    }

    // A click on the folder segment opens that folder in the main view's browser, which is
    // shown again when the loop editor was alone.
    main->updateScreenLayout (SonivoMainComponent::wavelensBit, true);
    main->updateScreenLayout (SonivoMainComponent::browserBit, false);
    // Buttons count from 0, and the last case left loop 2 as the edited one, so button 2 is its
    // "Kit" segment.
    auto* folder = smallBrowser ().getButton (2);
    ASSERT_NE (folder, nullptr);
    windowTest::click (*folder);
    settle ();
    EXPECT_TRUE (main->screenFlags[SonivoMainComponent::browserBit]);
    EXPECT_TRUE (screen ().isVisible ());
    EXPECT_EQ (columnNames (), juce::StringArray ({"", "Rock Drums", "Loops", "Kit"}));
}

TEST_F (MainViewBrowser, SampleInBrowserRevealsTheFirstSelectedLoopsSample)
{
    loadSample (1, bassUrl);
    const auto bass = library->getItemForUrl (bassUrl);
    ASSERT_NE (bass, nullptr);

    const struct
    {
        const char* name;
        int loop;
        bool revealed;
    } cases[] = {
        {"an empty loop changes nothing", 0, false},
        {"a loaded loop opens its folder with the sample selected", 1, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cases share one view, so each starts from the same state: no filter, nothing
        // selected in the root column, the loop editor shown and the browser hidden. Only then
        // does a visible browser prove that the command revealed it.
        library->getFilterOptions ()->clearChoiceItems ();
        library->updateLibraryContent ();
        settle ();
        container ().getColumn (0)->deselectAllRows ();
        settle ();
        main->updateScreenLayout (SonivoMainComponent::wavelensBit, true);
        main->updateScreenLayout (SonivoMainComponent::browserBit, false);
        const auto columnsBefore = columnNames ();

        loopsView ().selectLoop (c.loop);
        instance->commandManager->setFirstCommandTarget (&loopsView ());
        // With false the command runs before invokeDirectly returns. The loops view is made the
        // first target just for this call and is taken out again before the assertion, so a
        // failure leaves no target set.
        const bool performed = instance->commandManager->invokeDirectly (LoopsViewComponent::sampleInBrowserCommand, false);
        instance->commandManager->setFirstCommandTarget (nullptr);
        ASSERT_TRUE (performed);
        settle ();

        EXPECT_EQ (main->screenFlags[SonivoMainComponent::browserBit], c.revealed);
        if (!c.revealed)
        {
            EXPECT_EQ (columnNames (), columnsBefore);
            EXPECT_TRUE (container ().getSelectedUrls ().isEmpty ());
            continue;
        }
        EXPECT_EQ (columnNames (), juce::StringArray ({"", "Rock Drums", "Loops", "Bass"}));
        EXPECT_EQ (container ().getSelectedUrls (), juce::StringArray (bassUrl));
        EXPECT_EQ (container ().getSelectedIds (), juce::Array<juce::int64> ({bass->getId ()}));
        auto* last = container ().getColumn (container ().getNumColumns () - 1);
        ASSERT_NE (last, nullptr);
        EXPECT_EQ (last->getNumSelectedRows (), 1);
        // Column 3 is the last of the four expected columns. Its row names keep the ".wav" that
        // the small browser's labels leave out.
        EXPECT_TRUE (last->isRowSelected (rowNames (3).indexOf ("03bse100_C_1.wav")));
    }
}

TEST_F (MainViewBrowser, TheVivaroOverlayIsShownInTheMainViewAndClearedWithTheMode)
{
    auto* vivaro = instance->engine->getControllable ()->findParameter ("VivaroSelectionOnOff");
    ASSERT_NE (vivaro, nullptr);
    // The overlay's component counts as shown while it is a child of the main view. It is looked
    // up at each call, so the same check serves before and after the switch.
    auto overlayShown = [this] { return main->overlayRoot.layoutComponent.getParentComponent () == main; };

    vivaro->getValue ()->setAsBool (true);
    settle ();
    EXPECT_TRUE (overlayShown ());
    ASSERT_NE (main->overlayRoot.getContent (), nullptr);
    EXPECT_NE (main->overlayRoot.getContent ()->findSection ("Overlay"), nullptr);

    vivaro->getValue ()->setAsBool (false);
    settle ();
    EXPECT_FALSE (overlayShown ());
}

TEST_F (MainViewBrowser, ClosingThePlayerWithTheVivaroOverlayShownLeavesNothingForLater)
{
    // The overlay's pool count listens to the library, which goes right after the main view:
    // nothing of the overlay may be left to a later message (the sanitizer build sees a late
    // one touch the freed library).
    instance->engine->getControllable ()->findParameter ("VivaroSelectionOnOff")->getValue ()->setAsBool (true);
    settle ();
    ASSERT_EQ (main->overlayRoot.layoutComponent.getParentComponent (), main);

    window->removeChildComponent (main);
    processor.reset ();
    main = nullptr;
    // Messages posted before the player went are delivered here, within the test. With processor
    // now null, the fixture's destructor returns early and does not touch the view that is gone.
    settle ();
}

TEST_F (MainViewBrowser, TheHostSeesLoadedLoopsAndSavesThePooledSamplesToTheCache)
{
    PlayerBrowserHost host (*instance);
    EXPECT_FALSE (host.anyLoopHoldsSample ());

    // Another master tempo than the sample's makes the engine render it; renderings are
    // written to the cache only when asked.
    instance->engine->getControllable ()->findParameter ("master.masterBpm")->getValue ()->setAsDouble (120.0);
    loadSample (2, bassUrl);
    EXPECT_TRUE (host.anyLoopHoldsSample ());

    auto* samples = instance->engine->getSampleManager ();
    ASSERT_NE (samples, nullptr);
    const auto cache = samples->getCacheFolder ();
    ASSERT_NE (cache, juce::File ());
    auto cachedFiles = [&] { return cache.findChildFiles (juce::File::findFiles, false, "*.rawsample").size (); };
    // The cache folder may already hold files, so the test looks for a growing number and not for
    // a fixed one. The files are given 5 seconds to appear.
    const int before = cachedFiles ();

    host.saveSamplePoolToDiskCache ();
    EXPECT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return cachedFiles () > before; }, 5000));

    // A loop emptied again no longer counts.
    loopParameter (2, "fileName")->getValue ()->setFromString ({});
    waitUntilLoaded (2, false);
    EXPECT_FALSE (host.anyLoopHoldsSample ());
}

TEST_F (MainViewBrowser, WithoutAMainViewTheHostDeletesTheOverlayItIsHanded)
{
    PlayerBrowserHost host (*instance);
    // Reports its own destruction through a flag, which has to outlive it; the test can then tell
    // that the section's component was deleted without touching it.
    struct Watched : public juce::Component
    {
        explicit Watched (bool& flag) : deleted (flag) {}
        ~Watched () override { deleted = true; }
        bool& deleted;
    };
    bool deleted = false;
    auto* section = new tarvon::Layout::Section ({}, new Watched (deleted));

    window->removeChildComponent (main);
    // Takes the main view away from the instance for the two host calls. It is put back before the
    // check, because the fixture's destructor expects it in its place and in the window.
    auto* held = std::exchange (instance->gui->mainComponent, nullptr);
    host.showOverlay (section, 10, false);
    host.clearOverlay ();
    instance->gui->mainComponent = held;
    window->addAndMakeVisible (main);

    // Checked after both calls, so the test leaves open which of them deletes the section.
    EXPECT_TRUE (deleted);
}
} // namespace

namespace
{
TEST_F (MainViewBrowser, AnotherWalkOverTheConnectedBrowserBindsNothingTwice)
{
    // The processor's connector connected the browser; a second connector over the same
    // instance takes the browser's classes as its own and binds none of their widgets again.
    SonivoComponentConnector::Ptr again (new SonivoComponentConnector (instance));
    auto& browser = screen ();
    juce::Component unknown;

    // The answer is true for the screen, for components inside it and for the small browser, even
    // though nothing is bound. A plain component and a null pointer are answered with false.
    const struct
    {
        const char* name;
        juce::Component* component;
        bool answer;
    } cases[] = {
        {"the screen", &browser, true},
        {"the search field inside it", browser.getFilterArea ().getSearchEditor (), true},
        {"the list area inside it", &browser.getListArea (), true},
        {"the small browser", &smallBrowser (), true},
        {"a component of no listed class", &unknown, false},
        {"no component", nullptr, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (again->connectCustomComponent (nullptr, c.component, {}, nullptr), c.answer);
    }

    // Walks the two parts with the controllables they belong to, the engine's for the screen and
    // the filter options for the filter area. A binding made twice would show up in the count
    // below.
    again->connectTree (instance->engine->getControllable (), &browser, {});
    again->connectTree (library->getFilterOptions (), &browser.getFilterArea (), {});
    EXPECT_EQ (again->getNumBindings (), 0);
    EXPECT_TRUE (browser.isConnected ());
}
} // namespace
