// Draws the library browser at the sizes the main view gives it (672 x 503 and 1344 x 897
// windows, beside the loop editor and alone) over a library generated from archives made here,
// in a temporary HOME (scripts/screenshots).

#include "controllable/lib/BasicControllable.h"
#include "engine/settings/SonivoSettings.h"
#include "library/database/SonivoLibraryDatabase.h"
#include "library/schema/SchemaUpdateJob.h"
#include "screenshots/ScreenshotRunner.h"
#include "screenshots/browser/BarScreenshots.h"
#include "tests/library/ArchiveWriter.h"
#include "ui/browser/BrowserScreen.h"
#include "ui/browser/HoverEffectListBox.h"
#include "ui/browser/LibraryItemListBoxModel.h"
#include "ui/browser/LibraryItemRowComponent.h"
#include "ui/foundation/lookandfeel/ScopedDefaultLookAndFeel.h"
#include "ui/foundation/lookandfeel/SonivoLookAndFeel.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>

namespace
{
using DefaultLookAndFeel = tarvon::ScopedDefaultLookAndFeel<SonivoLookAndFeel>;

// Makes a mono 16-bit WAV in memory: 441 samples at 44100 Hz are 10 ms, or 2.2 periods of a 220 Hz
// tone at half of full scale. It is kept this short because the same block is stored for every
// loop of every bank.
juce::MemoryBlock sineWav ()
{
    juce::AudioBuffer<float> buffer (1, 441);
    for (int i = 0; i < buffer.getNumSamples (); ++i)
        buffer.setSample (
            0, i,
            0.5f * std::sin (juce::MathConstants<float>::twoPi * 220.0f * (float)i / 44100.0f));
    juce::MemoryBlock block;
    juce::WavAudioFormat wav;
    // The writer takes over the stream, which writes into the block and, with false, replaces its
    // content instead of appending.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::MemoryOutputStream (block, false), 44100.0, 1, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples ());
    // Destroying the writer completes the WAV header and closes the stream, which trims the block
    // to the bytes written. Without this the block would be returned before it is finished.
    writer.reset ();
    return block;
}

/** The library all views show: three soundbanks with loops in nested folders. */
struct ScreenshotLibrary
{
    // Writes the banks as archives and adds them one after another. The schema job is run inside
    // the callback itself, so the work is done when the callback returns.
    ScreenshotLibrary ()
    {
        library = std::make_unique<SonivoLibraryDatabase> ([] (SchemaUpdateJob& job)
                                                           { job.run (nullptr); });
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("browser-screenshot-banks");
        folder.createDirectory ();
        const auto wav = sineWav ();
        const char* titles[] = {"Harbour Lights", "Midnight Tape Grooves", "Rock Drums"};
        const char* styles[] = {"Groove", "Break", "Verse", "Chorus", "Fill"};
        const char* keys[] = {"C", "Am", "F#", "D", "Em"};
        for (int b = 0; b < 3; ++b)
        {
            sonivo::test::ArchiveTree tree;
            // The bank's index pads the serial to four digits, which keeps the serials distinct:
            // bank 1 gets "90010001".
            tree.add ("Info.plist",
                      juce::String::formatted (
                          "<plist version=\"1.0\"><dict><key>title</key><string>%s</string>"
                          "<key>serial</key><string>9001%04d</string></dict></plist>",
                          titles[b], b));
            // Each bank gets 4 x 30 = 120 loops. With f = 0 and s = 6 the path is "Loops/Groove
            // Kit 1/07drm092_Break_Am_1.wav": the number is 80 + 2 * 6, the style is entry (6 + 0)
            // % 5 and the key entry 6 % 5. "Fill" names no folder, as f stops at 3, but it does
            // turn up in file names.
            for (int f = 0; f < 4; ++f)
                for (int s = 0; s < 30; ++s)
                    tree.add (juce::String::formatted ("Loops/%s Kit %d/%02ddrm%03d_%s_%s_1.wav",
                                                       styles[f], f + 1, s + 1, 80 + 2 * s,
                                                       styles[(s + f) % 5], keys[s % 5]),
                              wav);
            tree.add ("One Shots/Kick/01bde000_s.wav", wav);
            const auto archive = folder.getChildFile ("bank" + juce::String (b) + ".sonivo");
            tree.writeTo (archive);
            std::atomic<double> progress{0.0};
            library->addSoundbank (archive, progress);
        }
    }

    std::unique_ptr<SonivoLibraryDatabase> library;
};

// The library is made on the first call, which comes from a view and so after main has set HOME.
// Later calls return the same object, so filters, pools and other changes made for one scene are
// still there for the next; a scene that depends on them has to set them itself.
SonivoLibraryDatabase& sharedLibrary ()
{
    static ScreenshotLibrary made;
    return *made.library;
}

/** The player's side of the browser: a root controllable with the main view's and the
    prelisten chain's parameters, and a prelisten position 40 % into the sample. */
struct Host : public BrowserHost
{
    Host ()
    {
        root->addParameter (browserOnlyMode.def, true);
        root->addParameter (prelistenUrl.def, true);
    }
    tvnControllableAPI::Controllable& getControllable () override { return *root; }
    void addViewParameter (tvnControllableAPI::ParameterDef* parameter, bool transient) override
    {
        root->addParameter (parameter, transient);
    }
    SonivoSampleLibrary* getLibrary () override { return &sharedLibrary (); }
    void updateScreenLayout (int, bool) override {}
    bool isScreenShown (int) override { return true; }
    // Replays queued menu answers from front to back, one per menu, and then answers 0, as if the
    // menu had been dismissed. With {10, 10, 53} the third menu gets 53 and a fourth gets 0.
    int runPopupMenu (const juce::PopupMenu&) override
    {
        if (menuChoices.isEmpty ())
            return 0;
        const int id = menuChoices.getFirst ();
        menuChoices.remove (0);
        return id;
    }
    int runModalDialog (tarvon::DialogBase&) override { return 0; }
    bool getPrelistenPosition (juce::int64& position, juce::int64& length) override
    {
        position = 40;
        length = 100;
        return true;
    }
    // The section arrives as an owned pointer: the callback takes it over, and with no callback
    // set it is deleted here, so it does not leak.
    void showOverlay (tarvon::Layout::Section* section, int, bool) override
    {
        if (onShowOverlay)
            onShowOverlay (section);
        else
            delete section;
    }
    void clearOverlay () override
    {
        if (onClearOverlay)
            onClearOverlay ();
    }

    juce::ReferenceCountedObjectPtr<tvnControllableLib::BasicControllable> root{
        new tvnControllableLib::BasicControllable ()};
    tvnControllableHandle::BoolParamDefHandle browserOnlyMode{"BrowserOnlyMode"};
    tvnControllableHandle::StringParamDefHandle prelistenUrl{"prelisten.sampleUrl"};
    juce::Array<int> menuChoices; ///< the ids the next filter menus return
    // BrowserView sets both callbacks before it builds the screen and empties them before it
    // destroys it.
    std::function<void (tarvon::Layout::Section*)> onShowOverlay;
    std::function<void ()> onClearOverlay;
};

// Takes the place of the two bars, which these views do not show: selections are dropped,
// prelistening counts as on, and there is no broadcaster to listen to.
struct Areas : public BrowserAreas
{
    void setPrelistenSelection (const juce::StringArray&, const juce::Array<juce::int64>&) override
    {
    }
    void setSyncSelection (const juce::StringArray&, const juce::Array<juce::int64>&) override {}
    void setPrelistenActive (bool) override {}
    bool isPrelistenOn () override { return true; }
    juce::Array<juce::int64> getSelectionIds () override { return {}; }
    juce::ChangeBroadcaster* getPrelistenBroadcaster () override { return nullptr; }
};

enum class Scene
{
    prelistening,
    vivaro,
    // Has no branch of its own in open: the final else selects the first row of the first column.
    emptyUserbank,
    threeFilters,
    vivaroOverlayHelp,
    vivaroOverlayHelpClosed
};

/** One browser screen filling the view, with columns opened for the scene once it has its
    size. The overlay scenes put the screen into the right half and show the Vivaro pool
    overlay over the left half, where the main view has the loop editor. */
struct BrowserView : public juce::Component
{
    // Both overlay callbacks are in place before the screen is built and connected, so a request
    // made during either step already reaches this view.
    BrowserView (bool browserOnly, Scene shownScene)
        : holder (DefaultLookAndFeel::acquire ()), scene (shownScene)
    {
        host.browserOnlyMode.value.set (browserOnly);
        host.onShowOverlay = [this] (tarvon::Layout::Section* section)
        {
            overlayRoot.createContentRoot ();
            if (auto* contentRoot = overlayRoot.getContentRoot ())
            {
                // The right padding keeps the overlay out of the browser's half: at a width of
                // 1336 it is 1336 - 668 = 668, which leaves the left 668 pixels for the section.
                contentRoot->padding = juce::BorderSize<int> (0, 0, 0, getWidth () - editorWidth ());
                contentRoot->componentInsets = contentRoot->padding;
            }
            overlayRoot.setHostComponent (this);
            if (auto* content = overlayRoot.getContent ())
                content->addSection (section);
            // Uses the view's current bounds, so the overlay has to be requested once the view has
            // its size; open, which runs from resized, sees to that.
            overlayRoot.rootSection.setBounds (getLocalBounds ());
        };
        host.onClearOverlay = [this]
        {
            overlayRoot.createContentRoot ();
            overlayRoot.setHostComponent (nullptr);
        };
        // The screen keeps working with the host and the areas after this call, which is why both
        // are members declared before it.
        screen = std::make_unique<BrowserScreen> (host, areas);
        addAndMakeVisible (*screen);
        screen->connect ();
        screen->getListArea ().connect (host, areas);
    }

    // The overlay is cleared first, while the screen and the overlay root both exist. The
    // callbacks are then emptied, so that nothing the screen does while it is destroyed calls back
    // into this half-destroyed view; a section shown that late would be deleted by the host. The
    // explicit reset matters because overlayRoot is declared after the screen and would otherwise
    // go first.
    ~BrowserView () override
    {
        host.onClearOverlay ();
        host.onShowOverlay = nullptr;
        host.onClearOverlay = nullptr;
        screen.reset ();
    }

    bool showsOverlay () const
    {
        return scene == Scene::vivaroOverlayHelp || scene == Scene::vivaroOverlayHelpClosed;
    }

    // Zero outside the overlay scenes, so the screen then fills the view; in a 1336 pixel overlay
    // view it is 668.
    int editorWidth () const { return showsOverlay () ? getWidth () / 2 : 0; }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff191919)); }

    // The columns are opened on the first resize, not in the constructor, because they need a
    // width to be laid out in. Later resizes only move the screen.
    void resized () override
    {
        screen->setBounds (getLocalBounds ().withTrimmedLeft (editorWidth ()));
        if (!opened)
            open ();
    }

    // Finds the row by the name of the item's child at the same index, so rows and children have
    // to be in the same order. A name that is not there leaves the selection as it was. The column
    // must already have a parent item, so a path is selected from the left, one column at a time.
    void select (int columnIndex, const juce::String& name)
    {
        auto& container = screen->getListArea ().getContainer ();
        auto& children = container.getColumnParent (columnIndex)->getChildren ();
        for (int i = 0; i < children.size (); ++i)
            if (children.getUnchecked (i)->getName () == name)
                container.getColumn (columnIndex)->selectRow (i);
    }

    void open ()
    {
        // Set before anything else: the overlay scenes dispatch messages below, and a resize
        // arriving then must not start a second open.
        opened = true;
        auto& library = sharedLibrary ();
        // The content is refreshed before the columns are rebuilt, so that they start from the
        // library's current root and not from what an earlier view left.
        library.updateLibraryContent ();
        auto& container = screen->getListArea ().getContainer ();
        container.rebuildFromRoot (library.getRootItem ().get ());

        if (scene == Scene::prelistening)
        {
            // Walks down soundbank, folder and kit; each selection provides the parent that the
            // next column's lookup needs.
            select (0, "Harbour Lights");
            select (1, "Loops");
            select (2, "Groove Kit 1");
            auto* samples = container.getColumn (3);
            samples->selectRow (6);
            // The URL comes from the same index 6 as the selected row, so the sample being
            // prelistened is the one highlighted.
            host.prelistenUrl.value.set (
                container.getColumnParent (3)->getChildren ()[6]->getUrl ());
            // selectRow has already notified the model, but before the URL was set. This second
            // call lets it run with the URL in place, and the updates below then refresh the rows
            // of all four columns.
            container.getModel (3)->selectedRowsChanged (6);
            for (int i = 0; i < 4; ++i)
                container.getColumn (i)->updateContent ();
        }
        else if (scene == Scene::vivaro)
        {
            // Takes one bank out and puts another in, so these two are as the scene needs them
            // whatever the shared pool held before.
            library.removeFromCurrentVivaroPool (
                library.findSoundbankByTitle ("Midnight Tape Grooves"));
            library.addToCurrentVivaroPool (library.findSoundbankByTitle ("Harbour Lights"));
            // The host's constructor does not add this parameter, so the lookup relies on the
            // connected screen having had it added to root.
            host.root->findParameter ("VivaroSelectionOnOff")->getValue ()->setAsBool (true);
            select (0, "Rock Drums");
        }
        else if (showsOverlay ())
        {
            // Two saved pools, one of them active; the help as left by the user. No filters:
            // the library is shared by the views.
            library.getFilterOptions ()->clearChoiceItems ();
            library.updateLibraryContent ();
            // The pools stay in the shared library, so the second overlay view finds them here and
            // does not create them twice.
            if (library.getVivaroPools ().isEmpty ())
            {
                library.createVivaroPool ("Studio Set", false);
                library.createVivaroPool ("Club Night", true);
            }
            // The settings object is shared too, so both overlay scenes write the flag, one true
            // and one false, and neither depends on which ran first. It is written before the
            // selection is switched on, so the overlay finds it decided.
            SonivoSettings::getInstance ()->vivroPoolOverlayHelpWasClosedOnce.value.set (
                scene == Scene::vivaroOverlayHelpClosed);
            host.root->findParameter ("VivaroSelectionOnOff")->getValue ()->setAsBool (true);
            // The overlay, the combo box's text and the pool's count arrive as messages; the
            // columns are opened afterwards, so that no rebuild is under way in the picture.
            const auto end = juce::Time::getMillisecondCounter () + 200;
            while (juce::Time::getMillisecondCounter () < end)
                juce::MessageManager::getInstance ()->runDispatchLoopUntil (10);
            container.rebuildFromRoot (library.getRootItem ().get ());
            select (0, "Harbour Lights");
        }
        else if (scene == Scene::threeFilters)
        {
            // Instrument, Key, then Favorites "3 stars" from the filter bar's menu; the edits
            // run in place instead of under their progress window.
            auto& bar = screen->getFilterArea ();
            library.getFilterOptions ()->clearChoiceItems (); // the library is shared by the views
            bar.taskRunner = &ApplyFiltersTask::apply;
            // One id for each of the three clicks below, taken from the front by runPopupMenu.
            host.menuChoices = {10, 10, 53};
            // Each pass searches again from item 0, clicks the first item in display mode 1 and
            // stops, so it makes at most one click. Starting over matters because a click can
            // change which items are in that mode.
            for (int i = 0; i < 3; ++i)
                for (int item = 0; item < LibraryFilterArea::numFilterItems; ++item)
                    if (auto* element = bar.getFilterItem (item); element != nullptr && element->getDisplayMode () == 1)
                    {
                        bar.buttonClicked (element);
                        break;
                    }
            library.updateLibraryContent ();
            container.rebuildFromRoot (library.getRootItem ().get ());
        }
        else
        {
            container.getColumn (0)->selectRow (0);
        }
        // Called by hand because the columns may have changed while the container kept its size,
        // and JUCE sends no resize for that.
        container.resized ();

        // The progress ring is read by each row's timer; read it once now for the picture.
        if (auto* last = container.getColumn (container.getNumColumns () - 1))
            for (int row = 0; row < last->getModel ()->getNumRows (); ++row)
                if (auto* rowComponent = dynamic_cast<LibraryItemRowComponent*> (
                        last->getComponentForRowNumber (row)))
                    rowComponent->timerCallback ();
    }

    // Declared first and so destroyed last, after the screen that draws with it.
    DefaultLookAndFeel::Ptr holder;
    Host host;
    Areas areas;
    std::unique_ptr<BrowserScreen> screen;
    tarvon::Layout::LayoutRoot overlayRoot; // the main view's overlay layer
    Scene scene;
    bool opened = false;
};

// Binds the two arguments by value, so the factory stays valid after this call and no view exists
// until it is called.
std::function<std::unique_ptr<juce::Component> ()> make (bool browserOnly, Scene scene)
{
    return [browserOnly, scene] { return std::make_unique<BrowserView> (browserOnly, scene); };
}
} // namespace

// HOME is redirected before anything touches the library, and the folder is deleted only after the
// last picture, because the views read the library from it.
int main (int argc, char** argv)
{
    using namespace sonivo::screenshots;

    // The library file lives under HOME: a fresh one keeps the user's library out of it.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("browser-screenshots-home", {});
    home.createDirectory ();
    // The 1 replaces a HOME that is already set. The documents variable is removed as well, so
    // that a value from the caller's environment cannot lead out of the new folder.
    setenv ("HOME", home.getFullPathName ().toRawUTF8 (), 1);
    unsetenv ("XDG_DOCUMENTS_DIR");

    // Sizes: the browser screen inside a 672 x 503 and a 1344 x 897 main view, beside the loop
    // editor and in browser-only mode.
    std::vector<ScreenshotView> views{
        {"browser-columns-prelistening-334x373", 334, 373, make (false, Scene::prelistening)},
        {"browser-columns-prelistening-668x664", 668, 664, make (false, Scene::prelistening)},
        {"browser-only-668x373", 668, 373, make (true, Scene::prelistening)},
        {"browser-only-1336x664", 1336, 664, make (true, Scene::prelistening)},
        {"browser-vivaro-668x664", 668, 664, make (false, Scene::vivaro)},
        {"browser-empty-userbank-668x664", 668, 664, make (false, Scene::emptyUserbank)},
        {"browser-filter-bar-three-668x664", 668, 664, make (false, Scene::threeFilters)},
        {"browser-filter-bar-three-only-1336x664", 1336, 664, make (true, Scene::threeFilters)},
        {"browser-vivaro-overlay-help-1336x664", 1336, 664, make (false, Scene::vivaroOverlayHelp)},
        {"browser-vivaro-overlay-help-closed-1336x664", 1336, 664, make (false, Scene::vivaroOverlayHelpClosed)},
    };
    // The returned list is a temporary that lives for the whole loop, so its entries can be moved;
    // the bars come after the browser's own views.
    for (auto& view : barScreenshotViews ())
        views.push_back (std::move (view));
    const int result = runScreenshots (argc, argv, views);
    home.deleteRecursively ();
    return result;
}
