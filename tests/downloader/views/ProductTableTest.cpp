/*
 * Checks the product table from the size text of a row up to the download queue behind its
 * buttons. Most tests publish a product list through showLayout, preset statuses on the product
 * controller and then look at the rows, header, footer or popup that result. Clicks go through the
 * main window, while progress reports and queue actions are called directly on the components.
 * Updating the table replaces its rows, so a row reference must be fetched again after anything
 * that rebuilds them.
 */
#include "downloader/views/MessageOverlay.h"
#include "downloader/views/ProductTable.h"
#include "tests/downloader/views/ProductWindowFixture.h"
#include "tests/support/MessagePump.h"

namespace kestrova::test
{
using ProductTableComponents::Row;
using sonivo::test::pumpMessagesFor;
using sonivo::test::pumpMessagesUntil;

namespace
{
/** Which of the status display's controls show, as letters: d(ownload) b(ar) s(peed) p(ause)
    n(ow) r(esume) i(mport). */
juce::String visibleControls (Row::StatusDisplay& display)
{
    // Letters are added in the order of the table below, so expected strings must keep that order:
    // a downloading row gives "bsp", never "bps". Only the control's own visible flag counts, not
    // whether its parents show.
    juce::String shown;
    const std::pair<char, juce::Component*> controls[] = {
        {'d', display.downloadButton.get ()},   {'b', display.progressBar.get ()},
        {'s', &display.speedLabel},             {'p', display.pauseButton.get ()},
        {'n', display.downloadNowButton.get ()}, {'r', display.resumeButton.get ()},
        {'i', display.importButton.get ()}};
    for (const auto& [letter, control] : controls)
        if (control->isVisible ())
            shown += juce::String::charToString ((juce::juce_wchar)letter);
    return shown;
}

juce::String plainText (const juce::AttributedString& text)
{
    return text.getText ();
}
} // namespace

TEST (ProductRowSize, WritesMegabytesAndGigabytesAsShown)
{
    // The package sizes are summed before the unit is chosen: 600 + 634 = 1234 gives "1.23 GB".
    // Gigabytes start at exactly 1000, and zeros are dropped only when the value is exact, so 1000
    // gives "1 GB" but 1001 gives "1.00 GB". No packages count as 0 MB.
    const struct
    {
        std::vector<int> sizes;
        const char* text;
    } cases[] = {
        {{850}, "850 MB"},      {{999}, "999 MB"},      {{1000}, "1 GB"},
        {{1500}, "1.5 GB"},     {{600, 634}, "1.23 GB"}, {{1001}, "1.00 GB"},
        {{}, "0 MB"},           {{400, 400, 400}, "1.2 GB"},
    };
    for (const auto& c : cases)
    {
        UserProduct product;
        for (const int size : c.sizes)
            product.soundBankPackages.push_back ({1, "p", size});
        EXPECT_EQ (Row::sizeText (product), c.text) << c.text;
    }
}

TEST (ProductProgressBar, FillStaysInsideTheTrack)
{
    // The track is inset by 3 on each side, so a 100 by 20 bar leaves 94 by 14 for the fill, and
    // progress 0.5 gives 47. Values beyond the range are held to it: 1.7 fills 94, while -0.3 and
    // NaN fill nothing.
    const struct
    {
        float progress, width;
    } cases[] = {{0.0f, 0.0f}, {0.5f, 47.0f}, {1.0f, 94.0f}, {1.7f, 94.0f}, {-0.3f, 0.0f},
                 {std::numeric_limits<float>::quiet_NaN (), 0.0f}};
    for (const auto& c : cases)
    {
        const auto area = OutlinedLinearProgressBar::fillArea (100.0f, 20.0f, c.progress);
        EXPECT_FLOAT_EQ (area.getWidth (), c.width) << c.progress;
        EXPECT_FLOAT_EQ (area.getX (), 3.0f);
        EXPECT_FLOAT_EQ (area.getHeight (), 14.0f);
    }
}

TEST_F (ProductWindow, RowsFollowTheStatusTable)
{
    std::vector<UserProduct> list;
    for (long long id : {1, 2, 3, 4, 5, 6, 7})
        list.push_back (makeProduct (id, "Product " + juce::String (id), {100}));
    showLayout (list);

    // One product for each status, with id and status deliberately unequal so that the two cannot
    // be mixed up unnoticed. Only status 3 runs the timer. An empty barText goes with a hidden
    // bar, whose text is then not checked.
    const struct
    {
        long long product;
        int status;
        juce::String label;
        juce::uint32 colour;
        juce::String controls;
        juce::String barText;
        bool timer;
    } cases[] = {
        {1, 0, "Missing", 0xffdf1379, "d", "", false},
        {2, 1, "Paused", 0xffff5c00, "br", "0.0%", false},
        {3, 2, "Downloading", 0xffff5c00, "bn", "In Queue", false},
        {4, 3, "Downloading", 0xffff5c00, "bsp", "0.0%", true},
        {5, 4, "Downloading", 0xffff5c00, "b", "Importing...", false},
        {6, 5, "Not Imported", 0xffff5c00, "i", "", false},
        {7, 7, "Installed", 0xff2bf02d, "", "", false},
    };
    // All statuses are set before the first row is checked, so a row that reacted to another
    // product's status would fail below.
    for (const auto& c : cases)
        products ().presetProductStatus (c.product, c.status);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label + " " + juce::String (c.status));
        auto& display = rowOf (c.product)->statusDisplay;
        EXPECT_EQ (display.status, c.status);
        EXPECT_EQ (display.statusLabel.getText (), c.label);
        EXPECT_EQ (display.statusLabel.findColour (juce::Label::textColourId).getARGB (), c.colour);
        EXPECT_EQ (visibleControls (display), c.controls);
        if (c.barText.isNotEmpty ())
        {
            EXPECT_EQ (display.progressBar->getButtonText (), c.barText);
        }
        EXPECT_EQ (display.isTimerRunning (), c.timer);
        if (c.timer)
        {
            EXPECT_EQ (display.getTimerInterval (), 200);
        }
        // The small buttons share the pause button's place.
        if (c.controls.containsAnyOf ("pnr"))
        {
            // The buttons can be compared even when only one of them is visible, because hidden
            // components keep their bounds.
            EXPECT_EQ (display.resumeButton->getBounds (), display.pauseButton->getBounds ());
        }
    }
    // Leaving the downloading status stops the refresh.
    products ().presetProductStatus (4, 1);
    EXPECT_FALSE (rowOf (4)->statusDisplay.isTimerRunning ());
}

TEST_F (ProductWindow, ProgressShowsAtOnceWhenPausedAndOnTheTimerWhileDownloading)
{
    showLayout ({makeProduct (1, "A", {100}), makeProduct (2, "B", {100})});
    // Product 1 is downloading and product 2 paused, which are the two ways a report can reach the
    // bar: held for the timer, or written at once.
    products ().presetProductStatus (1, 3);
    products ().presetProductStatus (2, 1);
    auto& downloading = rowOf (1)->statusDisplay;
    auto& paused = rowOf (2)->statusDisplay;

    paused.productDownloadProgress (2, 0.25f, 0.0f, false);
    EXPECT_EQ (paused.progressBar->getButtonText (), "25.0%");

    downloading.productDownloadProgress (1, 0.4567f, 12.5f, false);
    // Another product's report changes nothing here.
    downloading.productDownloadProgress (2, 0.9f, 99.0f, true);
    // No messages have been pumped since the reports, so the timer cannot have fired and the bar
    // still has its starting text.
    EXPECT_EQ (downloading.progressBar->getButtonText (), "0.0%");
    // The timer needs a running message loop. Its interval is 200 ms, so 2000 ms leaves room for a
    // slow machine.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return downloading.progressBar->getButtonText () != "0.0%"; }, 2000));
    // 0.4567 is rounded to one decimal, not cut off. Had the report for product 2 been taken, this
    // would read 90.0% with the extracting suffix.
    EXPECT_EQ (downloading.progressBar->getButtonText (), "45.7%");
    EXPECT_EQ (downloading.speedLabel.getText (), "12.50 MBit/s");

    downloading.productDownloadProgress (1, 0.5f, 8.0f, true);
    // Called directly so that the refresh happens now, without pumping messages. The last argument
    // of the report is what adds the suffix.
    downloading.timerCallback ();
    EXPECT_EQ (downloading.progressBar->getButtonText (), "50.0% (Extracting...)");
}

TEST_F (ProductWindow, ProductsWithoutImageShowTheSharedPlaceholder)
{
    auto withImage = makeProduct (2, "B", {10});
    withImage.image = juce::Image (juce::Image::RGB, 100, 100, true);
    showLayout ({makeProduct (1, "A", {10}), withImage, makeProduct (3, "C", {10})});

    auto& first = *rowOf (1);
    // Compares the pointers: both rows must hold the same placeholder object, not two that look
    // alike.
    EXPECT_EQ (first.defaultImage, rowOf (3)->defaultImage);
    // Image equality in JUCE means sharing the same pixel data, so a redrawn copy with equal
    // pixels would fail here.
    EXPECT_TRUE (first.image.getImage () == first.defaultImage->image);
    EXPECT_TRUE (rowOf (2)->image.getImage () == withImage.image);

    const auto& picture = first.defaultImage->image;
    EXPECT_EQ (picture.getWidth (), 100);
    EXPECT_EQ (picture.getPixelAt (50, 50).getARGB (), 0xffff0000u);     // the crossing
    EXPECT_EQ (picture.getPixelAt (50, 0).getARGB (), 0xff808080u);      // the frame
    EXPECT_EQ (picture.getPixelAt (50, 20).getAlpha (), 0);              // clear between

    // The placeholder goes with the last row and is made anew for the next.
    std::weak_ptr<Row::DefaultImage> old = first.defaultImage;
    // The references first and picture point into a row that this call removes, so they must not
    // be used after it. The weak pointer does not keep the placeholder alive, so it can tell
    // whether the last owner has gone.
    table ().updateRows ({});
    EXPECT_TRUE (old.expired ());
}

TEST_F (ProductWindow, SummaryCountsQueuedAndRunningDownloads)
{
    // A queued product (status 2) counts in full, a running one (status 3) only if it is the one
    // reporting, and then by what is left. In the first case 1200 * (1 - 0.25) + 300 = 1200 gives
    // "1.2 GB". In the fifth only product 2 counts, so 500 * 0.5 = 250 gives "250.0 MB". Statuses
    // 5 and 7 add nothing, and with nothing to count the line stays empty.
    const struct
    {
        const char* name;
        std::vector<std::pair<UserProduct, int>> products;
        long long reporting;
        float progress;
        juce::String text, size;
    } cases[] = {
        {"running and queued", {{makeProduct (1, "A", {1200}), 3}, {makeProduct (2, "B", {300}), 2}}, 1, 0.25f,
         "2 downloads queued, 1.2 GB remaining", "1.2 GB"},
        {"two queued", {{makeProduct (1, "A", {700}), 2}, {makeProduct (2, "B", {1300}), 2}}, 1, 0.0f,
         "2 downloads queued, 2.0 GB remaining", "2.0 GB"},
        {"one left", {{makeProduct (1, "A", {850}), 2}, {makeProduct (2, "B", {50}), 7}}, 2, 0.0f,
         "1 download queued, 850.0 MB remaining", "850.0 MB"},
        {"exactly 1000", {{makeProduct (1, "A", {2000}), 3}}, 1, 0.5f,
         "1 download queued, 1.0 GB remaining", "1.0 GB"},
        {"another product's download is not counted",
         {{makeProduct (1, "A", {500}), 3}, {makeProduct (2, "B", {500}), 3}}, 2, 0.5f,
         "1 download queued, 250.0 MB remaining", "250.0 MB"},
        {"nothing waiting", {{makeProduct (1, "A", {500}), 5}}, 1, 0.5f, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<UserProduct> list;
        for (const auto& [product, status] : c.products)
            list.push_back (product);
        showLayout (list);
        // The statuses come before the report because a status change clears the line.
        for (const auto& [product, status] : c.products)
            products ().presetProductStatus (product.productId, status);
        auto& label = *table ().footer.summaryLabel;
        label.productDownloadProgress (c.reporting, c.progress, 1.0f, false);
        EXPECT_EQ (plainText (label.text), c.text);
        if (c.size.isNotEmpty ())
        {
            // The line is made of three runs: the text before the amount, the amount in its own
            // colour, and the text after it. Run 1 must cover exactly the number and its unit,
            // such as "1.2 GB"; the end of its range is exclusive, as substring expects.
            ASSERT_EQ (label.text.getNumAttributes (), 3);
            EXPECT_EQ (label.text.getAttribute (1).colour.getARGB (), 0xffff5c00u);
            EXPECT_EQ (label.text.getText ().substring (label.text.getAttribute (1).range.getStart (),
                                                        label.text.getAttribute (1).range.getEnd ()),
                       c.size);
            EXPECT_EQ (label.text.getJustification (), juce::Justification::centred);
        }
        // Any status change empties the line until the next report.
        products ().presetProductStatus (c.products.front ().first.productId, 0);
        EXPECT_TRUE (plainText (label.text).isEmpty ());
    }
}

TEST_F (ProductWindow, SortButtonsKeepExactlyOneOnAndResortEveryClick)
{
    // Set before the layout is shown, because the header takes its first button state from this
    // mode.
    app->productSortMode = byDateAdded;
    // Names and dates sort in opposite directions: newest first gives Charlie (20), Bravo (10),
    // Alpha (5), and by name the list is reversed. The ids follow neither order, so sorting by id
    // would be noticed.
    showLayout ({makeProduct (3, "Charlie", {1}, 20), makeProduct (1, "Bravo", {1}, 10),
                 makeProduct (2, "Alpha", {1}, 5)});
    auto& header = table ().header;
    const auto order = [this]
    {
        juce::StringArray names;
        for (auto& r : table ().table.rows)
            names.add (r->product.productName);
        return names.joinIntoString (",");
    };
    const auto onButtons = [&header]
    {
        // Both states go into one string, so two buttons on would read "A-Z Recent" and none would
        // read "". Either fails the comparison.
        return juce::String (header.nameSortButton->getToggleState () ? "A-Z " : "") +
               (header.recentSortButton->getToggleState () ? "Recent" : "");
    };
    EXPECT_EQ (onButtons (), "Recent");
    EXPECT_EQ (order (), "Charlie,Bravo,Alpha");

    // The second click hits a button that is already on. It must neither switch that button off
    // nor skip the sort.
    const struct
    {
        ButtonWithCustomFontSize* button;
        juce::String on, order;
    } clicks[] = {
        {header.nameSortButton.get (), "A-Z ", "Alpha,Bravo,Charlie"},
        {header.nameSortButton.get (), "A-Z ", "Alpha,Bravo,Charlie"},
        {header.recentSortButton.get (), "Recent", "Charlie,Bravo,Alpha"},
    };
    for (const auto& click : clicks)
    {
        // Marks the present row components. A rebuilt row is a new component without the mark,
        // which shows the rebuild even when the names come out in the same order.
        for (auto& r : table ().table.rows)
            r->getProperties ().set ("before", true);
        clickOn (*app->mainWindow, *click.button);
        EXPECT_EQ (onButtons (), click.on);
        EXPECT_EQ (order (), click.order);
        // Rebuilt even when the order did not change.
        EXPECT_FALSE (table ().table.rows.front ()->getProperties ().contains ("before"));
    }
}

TEST_F (ProductWindow, UninstallIsOfferedOnlyForDownloadedProducts)
{
    std::vector<UserProduct> list;
    for (long long id : {1, 2, 3, 4, 5, 6, 7})
        list.push_back (makeProduct (id, "P" + juce::String (id), {1}));
    showLayout (list);
    // Covers the same statuses as the status table test. Both entries are listed for every one of
    // them; only whether "Uninstall" is enabled differs, and that holds for 5 and 7.
    const std::pair<long long, int> statuses[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 7}};
    for (const auto& [id, status] : statuses)
    {
        SCOPED_TRACE (status);
        products ().presetProductStatus (id, status);
        // Scrolls the row into view first, since the click goes through the window and has to land
        // on a visible button.
        table ().viewport.setViewPosition (0, rowOf (id)->getY ());
        clickOn (*app->mainWindow, *rowOf (id)->actionsButton);
        const auto entries = popupEntries ();
        ASSERT_EQ (entries.size (), 2u);
        EXPECT_EQ (entries[0]->getButtonText (), "Go to Store Page");
        EXPECT_EQ (entries[1]->getButtonText (), "Uninstall");
        EXPECT_TRUE (entries[0]->isEnabled ());
        EXPECT_EQ (entries[1]->isEnabled (), status == 5 || status == 7);
        EXPECT_EQ (main ().getPopup ()->getWidth (), 150);
        EXPECT_EQ (main ().getPopup ()->getHeight (), 75);
        // Closes the popup so that the next round reads the entries of its own row.
        main ().dismissPopup ();
    }
}

TEST_F (ProductWindow, ScrollingClosesTheActionsPopup)
{
    std::vector<UserProduct> list;
    for (long long id = 1; id <= 12; ++id)
        list.push_back (makeProduct (id, "P" + juce::String (id), {1}));
    showLayout (list);
    auto& viewport = table ().viewport;
    // The rows do not fit: the scroll bar and the footer's strip show.
    EXPECT_TRUE (viewport.getVerticalScrollBar ().isVisible ());
    EXPECT_FALSE (viewport.getHorizontalScrollBar ().isVisible ());
    EXPECT_EQ (table ().footer.scrollBarInset, ProductTable::scrollBarThickness);
    EXPECT_TRUE (table ().footer.scrollBarSeparator.isVisible ());
    // The header has to be as wide as the table, which is narrower while the scroll bar shows, or
    // the columns would not line up.
    EXPECT_EQ (table ().header.getWidth (), table ().table.getWidth ());

    clickOn (*app->mainWindow, *row (0).actionsButton);
    ASSERT_NE (main ().getPopup (), nullptr);
    // Moving the view is enough to close the popup. No messages are pumped in between, so it must
    // happen within this call.
    viewport.setViewPosition (0, 150);
    EXPECT_EQ (main ().getPopup (), nullptr);

    // Few rows fit: no strip.
    showLayout ({});
    products ().notifyProductsUpdated ();
    EXPECT_EQ (table ().footer.scrollBarInset, 0);
    EXPECT_FALSE (table ().footer.scrollBarSeparator.isVisible ());
}

TEST_F (ProductWindow, PopupEntriesActOnTheirOwnCopiesAfterARebuild)
{
    auto product = makeProduct (1, "A", {1});
    showLayout ({product, makeProduct (2, "B", {1})});
    products ().presetProductStatus (1, 7);

    struct UninstallRecorder : ProductControllerListener
    {
        void uninstallStarted (long long id) override { started.push_back (id); }
        std::vector<long long> started;
    } recorder;
    products ().addListener (&recorder);

    // The entries are buttons of the popup, not of the row, so their pointers stay good while the
    // rows are replaced. A failed ASSERT in here leaves only the lambda, and the test body goes
    // on.
    const auto openAndPick = [this] (int entry)
    {
        clickOn (*app->mainWindow, *rowOf (1)->actionsButton);
        auto entries = popupEntries ();
        ASSERT_EQ (entries.size (), 2u);
        // The rows go away under the open popup, which stays.
        table ().updateRows (app->products);
        ASSERT_NE (main ().getPopup (), nullptr);
        clickOn (*app->mainWindow, *entries[(size_t)entry]);
        // Gives work that the click put on the message queue time to run before the popup and its
        // effects are checked.
        pumpMessagesFor (50);
        EXPECT_EQ (main ().getPopup (), nullptr);
    };
    openAndPick (0);
    ASSERT_EQ (desktop.openedUrls.size (), 1u);
    EXPECT_EQ (desktop.openedUrls[0].toString (false), product.shopLink.toString (false));

    openAndPick (1);
    EXPECT_EQ (recorder.started, std::vector<long long> {1});
    // The recorder is a local of this test while the controller lives until TearDown, so it has to
    // be taken off the list before it goes out of scope.
    products ().removeListener (&recorder);
    EXPECT_TRUE (pumpMessagesUntil ([this] { return message () != nullptr && message ()->titleLabel.getText () == "Uninstall soundbank"; }));
}

TEST_F (ProductWindow, StorePageOpensOnlyWebAddresses)
{
    auto product = makeProduct (1, "A", {1});
    product.shopLink = juce::URL ("file:///etc/passwd");
    showLayout ({product});
    clickOn (*app->mainWindow, *rowOf (1)->actionsButton);
    auto entries = popupEntries ();
    ASSERT_EQ (entries.size (), 2u);
    clickOn (*app->mainWindow, *entries[0]);
    // Pumps as in the test above, so that an opening done by a later message would still be caught
    // by the empty list.
    pumpMessagesFor (50);
    EXPECT_TRUE (desktop.openedUrls.empty ());
}

TEST_F (ProductWindow, PauseRemovesTheProductsPackagesAndEndsTheThread)
{
    showLayout ({makeProduct (1, "A", {1, 1}), makeProduct (2, "B", {1})});
    auto& downloads = *app->downloadController;
    {
        // The lock is held only while the queue is filled and is released before pauseDownloads
        // runs. Packages 11 and 12 belong to product 1 and 21 to product 2, so the pause must take
        // out both ends and leave the middle.
        const juce::ScopedLock guard (downloads.queueLock);
        downloads.thread.queue = {11, 21, 12};
    }
    rowOf (1)->statusDisplay.pauseDownloads ();
    {
        const juce::ScopedLock guard (downloads.queueLock);
        EXPECT_EQ (std::vector<long long> (downloads.thread.queue.begin (), downloads.thread.queue.end ()),
                   std::vector<long long> {21});
    }
    // The thread is told to stop even though a package of another product is still queued.
    EXPECT_TRUE (downloads.thread.threadShouldExit ());
    EXPECT_TRUE (logText ().contains ("[ProductController] stopping downloads for product (id: 1)"));

    // An id no longer in the list changes nothing but the log.
    app->publishProducts ({});
    // The rows are still there because publishing a list does not rebuild the table by itself.
    // They pass on ids that the controller can no longer find.
    rowOf (2)->statusDisplay.pauseDownloads ();
    rowOf (2)->statusDisplay.downloadNow ();
    EXPECT_TRUE (logText ().contains ("[ProductController] WARNING: no product with ID 2"));
    const juce::ScopedLock guard (downloads.queueLock);
    EXPECT_EQ (downloads.thread.queue.size (), 1u);
}

TEST_F (ProductWindow, DownloadNowPutsTheProductsWaitingPackagesAtTheHead)
{
    showLayout ({makeProduct (1, "A", {1, 1}), makeProduct (2, "B", {1})});
    auto& downloads = *app->downloadController;
    // Held across the call so that the download thread it starts cannot take a package
    // before the queue is read.
    const juce::ScopedLock guard (downloads.queueLock);
    // Package 12 is already waiting behind product 2's 21, and 11 is not queued at all. Afterwards
    // 12 leads, 11 has been added behind it and 21 comes last. JUCE's critical sections are
    // re-entrant, so downloadNow can take the lock again on this thread.
    downloads.thread.queue = {21, 12};
    rowOf (1)->statusDisplay.downloadNow ();
    EXPECT_EQ (std::vector<long long> (downloads.thread.queue.begin (), downloads.thread.queue.end ()),
               (std::vector<long long> {12, 11, 21}));
}
} // namespace kestrova::test
