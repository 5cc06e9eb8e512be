/*
 * Drives a LibraryFilterArea as a user would and checks both what it shows and what it leaves in
 * the library's filter options. The fixture answers popup menus through host.onMenu, which returns
 * an item id, and hands the area a taskRunner that notes each task's window before running it. A
 * test thus picks an id, the area turns it into a task, the task edits the options, and the items
 * are read back afterwards. The toggle button and the search field depend on the message loop, so
 * their tests pump messages until the expected state appears. One test paints a lone filter item
 * into an image instead.
 */
#include "controllable/toolbox/ControllableComponentConnector.h"
#include "tests/library/LibraryObjectFixture.h"
#include "tests/support/MessagePump.h"
#include "tests/ui/browser/BrowserFixture.h"
#include "ui/browser/LibraryFilterArea.h"
#include "ui/foundation/drawing/MonoFonts.h"
#include "ui/foundation/toolkit/AttachedClearingTextEditorButton.h"

#include <cmath>
#include <vector>

namespace
{
/** A filter bar over a player instance's library, bound through a real connector to the flags
    in the instance's engine controllable; menus are scripted, tasks run in their real window. */
class FilterArea : public browserTest::PlayerInstanceFixture
{
protected:
    FilterArea ()
    {
        area.setSize (1000, 40);
        // Stands in for the area's way of running tasks, so that the window can be looked at
        // first. runThread starts the task's thread and comes back once it has ended, so the
        // options are already edited when the click that caused the task returns.
        area.taskRunner = [this] (const tvnControllableAPI::Parameter::Ptr& parameter, LibraryFilterOptions* filterOptions,
                                  int choiceIndex)
        {
            ApplyFiltersTask task (parameter, filterOptions, choiceIndex);
            auto* window = task.getAlertWindow ();
            windows.add (window != nullptr ? window->getName () : juce::String ("no window"));
            // A progress bar or a button adds an entry of its own. A window with neither therefore
            // leaves exactly one entry, its name, and that is what the tests compare with or
            // count.
            for (auto* child : window->getChildren ())
                if (dynamic_cast<juce::ProgressBar*> (child) != nullptr)
                    windows.add ("progress bar");
            if (window->getNumButtons () > 0)
                windows.add ("buttons");
            task.runThread ();
        };
        area.connect (*connector, host);
    }

    LibraryFilterOptions& options () { return *library->getFilterOptions (); }

    /** Chooses the menu item of the id through the "Select Filter" item. */
    void choose (int menuId)
    {
        // The id is captured by value because the host keeps this answer after the method has
        // returned. It stays in force for later menus until another one replaces it.
        host.onMenu = [menuId] (const juce::PopupMenu&) { return menuId; };
        auto* picker = pickerItem ();
        // A failed ASSERT leaves only this method; the calling test goes on with its next line.
        ASSERT_NE (picker, nullptr);
        area.buttonClicked (picker);
    }

    // Finds the item in display mode 1 whose section is also shown; the mode alone is not enough
    // for a match. Null means that no picker is on view, which is the expected state once all
    // items hold filters.
    FilterItemElement* pickerItem ()
    {
        for (int i = 0; i < LibraryFilterArea::numFilterItems; ++i)
            if (auto* item = area.getFilterItem (i); item != nullptr && item->getDisplayMode () == 1
                                                      && area.findSection ("*/FilterItem" + juce::String (i))->isShown ())
                return item;
        return nullptr;
    }

    /** "text|mode" of every shown filter item, and "hidden" for the others; then the spacers. */
    juce::StringArray shownItems ()
    {
        // Three items and the two spacers between them give five entries, in that order, so an
        // expected list is read as three items followed by two spacers.
        juce::StringArray shown;
        for (int i = 0; i < LibraryFilterArea::numFilterItems; ++i)
        {
            auto* section = area.findSection ("*/FilterItem" + juce::String (i));
            auto* item = area.getFilterItem (i);
            shown.add (section->isShown () ? item->getButtonText () + "|" + juce::String (item->getDisplayMode ())
                                           : juce::String ("hidden"));
        }
        for (int i = 0; i < LibraryFilterArea::numFilterItems - 1; ++i)
            shown.add ("spacer " + juce::String (area.findSection ("*/Spacer" + juce::String (i))->isShown () ? "shown" : "hidden"));
        return shown;
    }

    // Clicks the toggle and waits for its effect: triggerClick only posts a message, so the state
    // changes when the loop runs. The wait looks for a state other than the one before, which
    // makes the method fit for switching the mode on as well as off.
    void clickVivaro ()
    {
        auto* button = area.getVivaroButton ();
        ASSERT_NE (button, nullptr);
        const bool before = button->getToggleState ();
        button->triggerClick ();
        ASSERT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return button->getToggleState () != before; }));
    }

    // Reads the flag itself and not the button, so a test can tell that a click has reached the
    // parameter.
    tvnControllableHandle::BoolParamDefHandle vivaroSelection{ viewFlag ("VivaroSelectionOnOff") };
    LibraryFilterArea area;
    // After the area: the connector leaves its bindings before the bound components go.
    tvnControllableToolbox::ControllableComponentConnector::Ptr connector{ new tvnControllableToolbox::ControllableComponentConnector () };
    // What the runner has noted so far, in the order of the tasks. Tests clear it before the step
    // whose tasks they want to count.
    juce::StringArray windows;
};

TEST_F (FilterArea, WithNothingChosenOnlyThePickerShowsAndTheMenuLeavesOutSearchShowAllAndActiveNames)
{
    EXPECT_EQ (shownItems (), juce::StringArray ({ "Select Filter|1", "hidden", "hidden", "spacer shown", "spacer hidden" }));

    // Key is made active directly in the options, without the area's help, so the menu has to take
    // the active names from there.
    options ().addActiveFilter ("Key");
    const auto menu = area.buildFilterMenu ();
    juce::StringArray entries;
    // Each entry is written as text=id, followed by the entries of its submenu. The head of a
    // submenu has id 0; only its values carry ids that can be chosen.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
    {
        auto& item = it.getItem ();
        juce::String entry = item.text + "=" + juce::String (item.itemID);
        if (item.subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next ();)
                entry << " " << sub.getItem ().text << "=" << sub.getItem ().itemID;
        entries.add (entry);
    }
    // An id is ten times the name's place among the names still on offer, plus the place of the
    // value, both counted from one. With Key left out, Folder Type is fifth, so its second value
    // has 5 * 10 + 2 = 52; a name without values ends in 0.
    EXPECT_EQ (entries, juce::StringArray ({ "Instrument=10", "BPM=20", "Genre=30", "Soundbank=40",
                                             "Folder Type=0 Constr.Kits=51 Prod.Packs=52",
                                             "Favorites=0 1 star=61 2 stars=62 3 stars=63 4 stars=64 5 stars=65",
                                             "Tags=70", "Sample Type=0 Mixes=81 Loops=82 Single=83" }));
}

TEST (FilterItem, TheTextKeepsClearOfItsMarkWhenTheItemIsNarrow)
{
    // Drawn in light text over black: the mark ("v" for the picker, "x" for a filter) is the
    // rightmost run of inked columns, and a gap of blank columns separates it from the text,
    // also when the text alone would fill the item.
    const auto markWidth = getMonoFont (20.0f).getStringWidthFloat ("v");
    // Mode 1 is the picker with its "v", mode 0 a chosen filter with its "x". The narrow widths
    // are the ones where the text has to give way to the mark.
    for (int mode : {0, 1})
        for (int width : {320, 170, 120})
        {
            SCOPED_TRACE (juce::String (mode) + " " + juce::String (width));
            FilterItemElement item;
            item.setDisplayMode (mode);
            item.setButtonText (mode == 1 ? "Select Filter" : "Instrument Family");
            item.setSize (width, 20);
            juce::Image image (juce::Image::RGB, width, 20, true);
            {
                // The inner block destroys the Graphics before any pixel is read, so the drawing
                // is finished by then.
                juce::Graphics g (image);
                g.fillAll (juce::Colours::black);
                item.paintButton (g, false, false);
            }
            // A column counts as inked when at least one of its 20 pixels is brighter than a
            // quarter, which passes over the faint edges of smoothed glyphs.
            std::vector<bool> inked ((size_t)width, false);
            for (int x = 0; x < width; ++x)
                for (int y = 0; y < 20; ++y)
                    inked[(size_t)x] =
                        inked[(size_t)x] || image.getPixelAt (x, y).getBrightness () > 0.25f;

            // From here x only moves left, through the blank margin, the mark and the gap, and
            // stops on the last column of the text. If nothing at all was drawn it ends at -1 with
            // a gap of 0, and the checks on the gap and the text fail.
            int x = width - 1;
            while (x >= 0 && !inked[(size_t)x])
                --x;
            const int markEnd = x;
            while (x >= 0 && inked[(size_t)x])
                --x;
            // The length of the inked run is markEnd - x. Text touching the mark would join that
            // run and make it too long; one column is allowed for smoothing.
            EXPECT_LE (markEnd - x, (int)std::ceil (markWidth) + 1) << "the mark stands alone";
            int gap = 0;
            while (x >= 0 && !inked[(size_t)x])
                --x, ++gap;
            EXPECT_GE (gap, 2) << "blank columns before the mark";
            // With no text x would be -1. At a width of 120 the text has to reach beyond column
            // 40, so shortening it to almost nothing fails too.
            EXPECT_GT (x, width / 3) << "the text is drawn before the gap";
        }
}

TEST_F (FilterArea, AMenuIdPicksTheCandidateByItsTensAndTheValueByItsUnits)
{
    struct Case
    {
        int id;
        const char* active;
        const char* value; // of the chosen filter's parameter afterwards
    };
    // The notes beside the rows count from zero: 73 gives candidate 73 / 10 - 1 = 6 and value 73 %
    // 10 - 1 = 2. With no filter active the order is Instrument, Key, BPM, Genre, Soundbank,
    // Folder Type, Favorites, Tags, Sample Type, so 61 is the first value of the sixth name and
    // 120 asks for a twelfth.
    const Case cases[] = {
        { 23, "Key", "" },              // candidate 1, value 2: Key has no values, so itself
        { 73, "Favorites", "3 stars" }, // candidate 6, value 2
        { 61, "Folder Type", "Constr.Kits" },
        { 93, "Sample Type", "Single" },
        { 10, "Instrument", "" },
        { 0, "", "" },                  // dismissed
        { 120, "", "" },                // no such candidate
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // Active names drop out of the candidates and shift the ids, so each case has to start
        // with none active.
        options ().clearChoiceItems ();
        windows.clear ();
        // A new area has chosen nothing yet, so its item 0 is the picker, whatever the case before
        // did.
        LibraryFilterArea fresh;
        // Declared after the area and so destroyed before it, the same order as in the fixture.
        tvnControllableToolbox::ControllableComponentConnector::Ptr freshConnector{ new tvnControllableToolbox::ControllableComponentConnector () };
        // The copied runner still refers to the fixture, so this area's tasks are noted in the
        // same list of windows.
        fresh.taskRunner = area.taskRunner;
        fresh.connect (*freshConnector, host);
        host.onMenu = [&c] (const juce::PopupMenu&) { return c.id; };
        fresh.buttonClicked (fresh.getFilterItem (0));

        EXPECT_EQ (options ().getActiveFilters ().joinIntoString (","), c.active);
        // An empty name stands for the cases that must change nothing: no filter becomes active
        // and no task is started.
        if (juce::String (c.active).isNotEmpty ())
        {
            EXPECT_EQ (options ().getOption (c.active)->get (), c.value);
            EXPECT_EQ (fresh.getChosenNames (), juce::StringArray (c.active));
            EXPECT_EQ (windows, juce::StringArray ("Applying Filters...")) << "no progress bar, no buttons";
        }
        else
        {
            EXPECT_TRUE (fresh.getChosenNames ().isEmpty ());
            EXPECT_TRUE (windows.isEmpty ());
        }
    }
}

TEST_F (FilterArea, ThreeChosenFiltersLeaveNoPickerAndRemovingOneBringsItBack)
{
    // Each choice shortens the candidate list for the next one, so the same id 10 means Instrument
    // first and Key second.
    choose (10); // Instrument
    choose (10); // Key, now the first candidate
    EXPECT_EQ (shownItems (),
               juce::StringArray ({ "Instrument|0", "Key|0", "Select Filter|1", "spacer shown", "spacer shown" }));
    choose (53); // Favorites "3 stars": candidate 4 of BPM, Genre, Soundbank, Folder Type, Favorites, ...
    EXPECT_EQ (shownItems (),
               juce::StringArray ({ "Instrument|0", "Key|0", "Favorites|0", "spacer shown", "spacer shown" }));
    EXPECT_EQ (pickerItem (), nullptr);

    // A click on an item in mode 0 removes its filter and opens no menu. Favorites then moves up
    // from the third item to the second, and the freed third item becomes the picker.
    area.buttonClicked (area.getFilterItem (1)); // Key's "x"
    EXPECT_EQ (options ().getActiveFilters (), juce::StringArray ({ "Instrument", "Favorites" }));
    EXPECT_EQ (shownItems (),
               juce::StringArray ({ "Instrument|0", "Favorites|0", "Select Filter|1", "spacer shown", "spacer shown" }));
}

TEST_F (FilterArea, TheVivaroModeSavesAndClearsTheFiltersAndRestoresThemInOrderWithTheirValues)
{
    choose (73); // Favorites "3 stars"
    choose (20); // Key (candidate 1 once Favorites is active: Instrument, Key, ...)
    // Setting the search value is enough to put Search among the active filters, at the end, as
    // the next check confirms.
    options ().getOption ("Search")->value.set ("groove");
    ASSERT_EQ (options ().getActiveFilters (), juce::StringArray ({ "Favorites", "Key", "Search" }));
    clickVivaro ();
    EXPECT_TRUE (vivaroSelection.get ());
    EXPECT_TRUE (options ().getActiveFilters ().isEmpty ());
    EXPECT_EQ (options ().getSearchText (), "");
    EXPECT_EQ (shownItems (), juce::StringArray ({ "Select Filter|1", "hidden", "hidden", "spacer shown", "spacer hidden" }));

    // The items do nothing while the mode is on.
    const int menusBefore = host.menusShown;
    host.onMenu = [] (const juce::PopupMenu&) { return 10; };
    // Item 0 is the picker here, and the answer 10 would add Instrument if the click got through.
    // The menu count shows in addition that no menu was opened.
    area.buttonClicked (area.getFilterItem (0));
    EXPECT_TRUE (options ().getActiveFilters ().isEmpty ());
    EXPECT_EQ (host.menusShown, menusBefore);

    // Overwrites the value while the mode is on. Finding "3 stars" afterwards then proves that it
    // was written back and not merely left alone.
    options ().getOption ("Favorites")->value.set ("1 star"); // the saved value is re-applied
    windows.clear ();
    clickVivaro ();
    EXPECT_FALSE (vivaroSelection.get ());
    EXPECT_EQ (options ().getActiveFilters (), juce::StringArray ({ "Favorites", "Key", "Search" }));
    EXPECT_EQ (options ().getOption ("Favorites")->get (), "3 stars");
    EXPECT_EQ (options ().getSearchText (), "") << "the search returns as an item, its text stays empty";
    // One task for each restored filter: Favorites, Key and Search.
    EXPECT_EQ (windows.size (), 3);
    EXPECT_EQ (shownItems (), juce::StringArray ({ "Favorites|0", "Key|0", "Search|0", "spacer shown", "spacer shown" }));
    EXPECT_EQ (pickerItem (), nullptr);
}

TEST_F (FilterArea, MoreThanThreeRestoredFiltersShowTheFirstThreeAndNoPicker)
{
    choose (10); // Instrument
    choose (10); // Key
    choose (10); // BPM
    // Search comes in as a fourth filter through its value, since the picker is gone after three
    // choices.
    options ().getOption ("Search")->value.set ("kick");
    // The first click saves and empties the filters, the second restores them.
    clickVivaro ();
    clickVivaro ();
    // The chosen names keep all four filters, although there are items for only the first three.
    EXPECT_EQ (area.getChosenNames (), juce::StringArray ({ "Instrument", "Key", "BPM", "Search" }));
    EXPECT_EQ (shownItems (), juce::StringArray ({ "Instrument|0", "Key|0", "BPM|0", "spacer shown", "spacer shown" }));
    EXPECT_EQ (pickerItem (), nullptr);
}

TEST_F (FilterArea, TheRightHandPartTakesSpaceOnlyInBrowserOnlyMode)
{
    // Index 0 holds the right edge of the search field in the normal mode, index 1 the one in
    // browser-only mode.
    int searchRight[2] = {};
    for (const bool browserOnly : { false, true })
    {
        SCOPED_TRACE (browserOnly);
        browserOnlyMode ().value.set (browserOnly);
        // Setting a size the component already has does nothing, so the width leaves 1000 and
        // returns to force a new layout after the flag has changed.
        area.setSize (999, 40);
        area.setSize (1000, 40);
        // A collapsed section takes no room, while one that is only hidden still does. The checks
        // keep the two apart, because the 999 expected below rests on a hidden Spacer_1 that keeps
        // its pixel: 1000 - 1.
        EXPECT_EQ (area.findSection ("*/RightSection")->isCollapsed (), ! browserOnly);
        EXPECT_EQ (area.findSection ("*/Spacer_2")->isCollapsed (), ! browserOnly);
        EXPECT_EQ (area.findSection ("*/Spacer_1")->isShown (), browserOnly);
        EXPECT_FALSE (area.findSection ("*/Spacer_1")->isCollapsed ()) << "hidden keeps its place";
        searchRight[browserOnly ? 1 : 0] = area.findSection ("*/Search")->bounds.getRight ();
    }
    EXPECT_EQ (searchRight[0], 999) << "only the hidden spacer's pixel after the search field";
    EXPECT_LT (searchRight[1], 900) << "the right-hand part takes its share";
}
} // namespace

namespace
{
TEST_F (FilterArea, TasksOnTheirOwnThreadEditTheOptionsWhileTheMessageThreadReadsThem)
{
    // Favorites "2 stars", Tags toggled on and off again, Key on: each task on its thread while
    // this thread reads the options as the library does on their change messages.
    const std::pair<const char*, int> edits[] = { { "Favorites", 1 }, { "Tags", -1 }, { "Tags", -1 }, { "Key", -1 } };
    for (const auto& [name, index] : edits)
    {
        // The index counts values from zero, so 1 is "2 stars"; -1 names no value and toggles the
        // filter itself.
        ApplyFiltersTask task (options ().getOption (name)->getParameter (), &options (), index);
        // startThread, unlike runThread, returns at once, which leaves this thread free to read
        // during the edit.
        task.startThread ();
        // Besides overlapping reads with the edit, the loop keeps the task alive until its thread
        // has ended; the next edit starts only after that.
        while (task.isThreadRunning ())
        {
            for (const auto& active : options ().getActiveFilters ())
                juce::ignoreUnused (options ().getChosenIndex (active));
            juce::ignoreUnused (options ().isActive ("Tags"));
        }
    }
    EXPECT_EQ (options ().getActiveFilters (), juce::StringArray ({ "Favorites", "Key" }));
    EXPECT_EQ (options ().getChosenIndex ("Favorites"), 1);
}
} // namespace

namespace
{
TEST_F (FilterArea, TheSearchFieldWritesTheSearchOnlyWhenCommittedAndItsClearButtonEmptiesIt)
{
    auto* editor = area.getSearchEditor ();
    ASSERT_NE (editor, nullptr);
    // Without this wait the first update could arrive after setText and replace the typed text.
    sonivo::test::pumpMessagesFor (100); // the binding shows the parameter's value first
    // Passing true sends the change notification, as typing would, so the empty search below is
    // not just a matter of a silent edit.
    editor->setText ("kick", true);
    EXPECT_EQ (options ().getSearchText (), "") << "typing alone queries nothing";
    EXPECT_FALSE (options ().isActive ("Search"));

    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return options ().isActive ("Search"); }));
    EXPECT_EQ (options ().getSearchText (), "kick");
    EXPECT_TRUE (options ().isActive ("Search"));

    // The button is an unnamed child of the editor as far as this test knows, so it is found by
    // its type.
    juce::Component* clearButton = nullptr;
    for (auto* child : editor->getChildren ())
        if (dynamic_cast<AttachedClearingTextEditorButton*> (child) != nullptr)
            clearButton = child;
    ASSERT_NE (clearButton, nullptr);
    // Only the press is sent, with no release after it, so the press alone has to empty the field.
    // The text is checked at once, whereas the filter is given time to follow through the message
    // loop.
    clearButton->mouseDown (juce::MouseEvent (juce::Desktop::getInstance ().getMainMouseSource (), {}, {}, {}, {}, {}, {}, {},
                                              clearButton, clearButton, juce::Time (), {}, juce::Time (), 1, false));
    EXPECT_EQ (editor->getText (), "");
    EXPECT_TRUE (sonivo::test::pumpMessagesUntil ([&] { return ! options ().isActive ("Search"); }));
    EXPECT_EQ (options ().getSearchText (), "");
}
} // namespace
