/*
 * Keeps columnParents, columns and models as parallel lists in which index k means the same
 * column. openColumnFor closes what no longer belongs, adds a column and has loadColumn fill it,
 * either at once or through the loader, whose completion returns to childrenLoaded. Both routes
 * end in recalculateColumnDimensions, which shares out the width, and setColumnBounds, which
 * places each column and remembers where. A child to be selected in a column still loading waits
 * in pendingSelection.
 */
#include "ui/browser/FolderContainer.h"

#include "ui/browser/EmptyFolderOverlay.h"
#include "ui/browser/HoverEffectListBox.h"
#include "ui/browser/LibraryItemListBoxModel.h"

#include <cmath>

FolderContainer::FolderContainer () = default;

FolderContainer::~FolderContainer ()
{
    // Comes first so that the load in hand cannot call back into a container that is being taken
    // apart.
    loader.cancel ();
    for (auto* held : {&vivaroSelectionParam, &showAliasNamesParam})
        if (*held != nullptr)
            (*held)->removeListener (this, false);
    vivaroSelectionParam = nullptr;
    showAliasNamesParam = nullptr;
    lastColumnBounds.clear ();
    // Stops moves before their columns are deleted; false leaves the components where they are
    // instead of jumping to their targets.
    animator.cancelAllAnimations (false);
    closeColumnsAfter (-1);
    selectedUrls.clear ();
    selectedIds.clear ();
}

void FolderContainer::bindFlag (
    juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& held, const juce::String& name)
{
    juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter> found (
        host->getControllable ().findParameter (name));
    // Binding the same parameter again changes nothing, so setLibrary can be called repeatedly
    // without adding the listener twice.
    if (found == held)
        return;
    if (held != nullptr)
        held->removeListener (this, false);
    held = found;
    if (held != nullptr)
        held->addListener (this, false);
}

void FolderContainer::setLibrary (BrowserHost& newHost)
{
    // Set before the flags are bound, because bindFlag looks them up through host.
    host = &newHost;
    library = host->getLibrary ();
    bindFlag (vivaroSelectionParam, "VivaroSelectionOnOff");
    bindFlag (showAliasNamesParam, "ShowAliasNamesOnOff");
}

void FolderContainer::parameterChanged (
    const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&)
{
    resized ();
}

bool FolderContainer::isVivaroSelectionOn () const
{
    return vivaroSelectionParam != nullptr && vivaroSelectionParam->getValue ()->getAsBool ();
}

HoverEffectListBox* FolderContainer::getColumn (int index) const
{
    // An index of -1 gives null, so the last index of an empty row can be passed in unchecked.
    return juce::isPositiveAndBelow (index, (int)columns.size ()) ? columns[(size_t)index].get ()
                                                                  : nullptr;
}

LibraryItemListBoxModel* FolderContainer::getModel (int index) const
{
    return juce::isPositiveAndBelow (index, (int)models.size ()) ? models[(size_t)index].get ()
                                                                 : nullptr;
}

int FolderContainer::indexOfColumn (const juce::Component* column) const
{
    for (size_t i = 0; i < columns.size (); ++i)
        if (columns[i].get () == column)
            return (int)i;
    return -1;
}

// Keeps columns 0 to anchor and closes the others from the right; -1 closes them all. With four
// columns and anchor 1, column 3 goes first, then column 2.
void FolderContainer::closeColumnsAfter (int anchor)
{
    while ((int)columns.size () > anchor + 1)
    {
        // The next click cancels a load: its column goes.
        if (models.back ()->isLoading ())
        {
            // The loader may already be busy with another item's children, and that load must go
            // on.
            if (loader.getLoadingItem () == columnParents.getLast ().get ())
                loader.cancel ();
            pendingSelection = nullptr;
        }
        auto& column = columns.back ();
        removeChildComponent (column.get ());
        // The three parallel lists shrink together, or the indices of the remaining columns would
        // no longer match.
        columnParents.removeLast ();
        column.reset (); // the list box goes before the model it shows
        columns.pop_back ();
        models.pop_back ();
    }
}

void FolderContainer::openColumnFor (SonivoLibraryItem* item, SonivoLibraryItem* selectChild)
{
    if (item == nullptr)
        return;

    // The nearest ancestor with a column becomes the anchor, even if the item has a column too;
    // that column is then closed and built anew. The item's own index counts only when no ancestor
    // is open, as for the root. If neither is found, the anchor is -1 and every column closes.
    int anchor = columnParents.indexOf (item);
    for (auto* ancestor = item->getParent (); ancestor != nullptr;
         ancestor = ancestor->getParent ())
    {
        const auto index = columnParents.indexOf (ancestor);
        if (index >= 0)
        {
            anchor = index;
            break;
        }
    }

    closeColumnsAfter (anchor);

    if (!columnParents.contains (item) && !item->isSample ())
    {
        auto model = createListBoxModel (item);
        auto column = std::make_unique<HoverEffectListBox> (model.get (), *this);
        column->setMultipleSelectionEnabled (item->containsSamples ());
        model->setListBox (column.get ());
        columnParents.add (item);
        columns.push_back (std::move (column));
        models.push_back (std::move (model));
        // Runs before updateContent so that children read at once already count as rows there.
        loadColumn (columns.size () - 1);
        columns.back ()->updateContent (); // a row can be selected before the first layout
        // A new slot starts with x = 0, which makes setColumnBounds place the column without
        // animation. Closing columns does not shrink this list, so a slot used before keeps its
        // old bounds.
        while (lastColumnBounds.size () < (int)columns.size ())
            lastColumnBounds.add ({});
        addAndMakeVisible (columns.back ().get ());
    }
    else if (!item->hasLoadedChildren ())
    {
        // A column kept while its item's children went (the root of a new filtered content).
        const auto k = (size_t)columnParents.indexOf (item);
        // An item without a column, such as a sample, has index -1, which as size_t is the largest
        // value and fails this test.
        if (k < columns.size ())
        {
            loadColumn (k);
            columns[k]->updateContent ();
        }
    }

    if (columns.empty ())
        return;

    // Puts the last column behind its neighbours, so they are drawn over it wherever they overlap
    // during a move.
    columns.back ()->toBack ();

    // A loading column has no rows to select yet; childrenLoaded makes the selection later.
    if (selectChild != nullptr && models.back ()->isLoading ())
        pendingSelection = selectChild;
    else if (selectChild != nullptr)
        selectInLastColumn (*selectChild);

    recalculateColumnDimensions (false);
}

void FolderContainer::selectInLastColumn (SonivoLibraryItem& child)
{
    // The child itself first: user folders of one name share their URL.
    const auto wanted = child.getUrl ();
    // The index among the children is used directly as the row number, so the model must list them
    // in this order.
    auto& children = columnParents.getLast ()->getChildren ();
    int found = children.indexOf (&child);
    for (int i = 0; found < 0 && i < children.size (); ++i)
        if (children.getUnchecked (i)->getUrl () == wanted)
            found = i;
    if (found >= 0)
        columns.back ()->selectRow (found, true, false);
}

void FolderContainer::loadColumn (size_t k)
{
    auto load = columnParents[(int)k]->createChildLoad ();
    if (load != nullptr && loadsInBackground (*load))
    {
        // The flag has to be set before the load starts, because childrenLoaded fills only columns
        // marked as loading.
        models[k]->setLoading (true);
        loadInBackground (std::move (load));
        return;
    }
    models[k]->setLoading (false);
    if (load != nullptr)
    {
        // Does on the calling thread what the loader otherwise splits between its own thread and
        // the message thread.
        load->run ();
        load->adopt ();
    }
}

bool FolderContainer::loadsInBackground (const ChildLoad& load) const
{
    // With the default of 500, a load of 500 rows goes to the loader's thread and one of 499 runs
    // at once.
    return load.getExpectedRows () >= backgroundLoadRows;
}

void FolderContainer::loadInBackground (std::unique_ptr<ChildLoad> load)
{
    // Starting the same item again would cancel the load under way and begin from nothing, so the
    // new load is dropped instead.
    if (load == nullptr || loader.getLoadingItem () == &load->getItem ())
        return;
    loader.start (std::move (load), [this] (SonivoLibraryItem& item) { childrenLoaded (item); });
}

void FolderContainer::childrenLoaded (SonivoLibraryItem& item)
{
    bool filled = false;
    for (size_t k = 0; k < columns.size (); ++k)
    {
        if (columnParents[(int)k].get () != &item || !models[k]->isLoading ())
            continue;
        models[k]->setLoading (false);
        columns[k]->updateContent ();
        filled = true;
    }
    // No open column was waiting for this item, so the layout and the pending selection stay as
    // they are.
    if (!filled)
        return;

    // The exchange clears the pending selection even when the last column now lists another item,
    // so it cannot be applied to a later load.
    if (auto select = std::exchange (pendingSelection, nullptr))
        if (columnParents.getLast ().get () == &item)
            selectInLastColumn (*select);
    recalculateColumnDimensions (false);
    if (auto* last = getColumn (getNumColumns () - 1))
        last->repaint ();
}

void FolderContainer::openPath (SonivoLibraryItem* item, SonivoLibraryItem* selectChild)
{
    if (item == nullptr)
        return;
    // Recursion opens the root first, and each level selects the next. For root, A and B with
    // child c the calls are (root, A), (A, B) and (B, c).
    if (auto* parentItem = item->getParent ())
        openPath (parentItem, item);
    openColumnFor (item, selectChild);
}

int FolderContainer::getNaturalWidth (int column)
{
    auto* model = getModel (column);
    if (model == nullptr)
        return 0;

    const auto type = columnParents[column]->getItemType ();
    const bool userbankColumn =
        type == SonivoLibraryItem::userbankType || type == SonivoLibraryItem::userbankFolderType;
    const int numRows = model->getNumRows ();
    // An empty column has no natural width, userbank columns included.
    if (numRows == 0 || !(userbankColumn || numRows > 0))
        return 0;

    // For a row height of 20 and a widest text of 100 this is 110, and the return adds 10 for the
    // icon and 2 for rounding, giving 122. A top-level folder row with the Vivaro selection on
    // adds another 30.
    double width = model->getWidestRowTextWidth (rowHeight) + 10;
    if (isVivaroSelectionOn () && model->hasTopLevelFolderRow ())
        width += 1.5 * rowHeight;
    // The measured width leaves half a font height (0.535 of a row) beside the text, but a row
    // gives its icon a whole row height: the rest, and a pixel for each rounding on the way,
    // keeps the widest name whole in a column at its natural width.
    return (int)width + (int)std::ceil (rowHeight * (1.0 - 0.5 * 1.07)) + 2;
}

void FolderContainer::recalculateColumnDimensions (bool immediate)
{
    if (columns.empty ())
        return;

    const int w = getWidth ();
    const int h = getHeight ();
    // The row height comes first because the header height and the natural widths below are
    // computed from it.
    rowHeight = getRowHeight (juce::roundToInt (h * 0.96), w);
    headerHeight = getHeaderHeight (h, w, rowHeight);

    const int count = (int)columns.size ();
    if (count == 1)
    {
        setColumnBounds (0, 0, w, immediate);
        return;
    }

    juce::Array<int> natural;
    int lastFilled = 0;
    int lastSelected = 0;
    for (int k = 0; k < count; ++k)
    {
        const auto type = columnParents[k]->getItemType ();
        const bool userbankColumn = type == SonivoLibraryItem::userbankType ||
                                    type == SonivoLibraryItem::userbankFolderType;
        const int numRows = models[(size_t)k]->getNumRows ();

        // Repeated layouts are harmless here, as attachTo returns the overlay a column already
        // has.
        if (userbankColumn && numRows == 0)
            EmptyFolderOverlay::attachTo (*columns[(size_t)k]);

        natural.add (userbankColumn || numRows > 0 ? getNaturalWidth (k) : 0);
        if (userbankColumn || numRows > 0)
            lastFilled = k;
        if (columns[(size_t)k]->getNumSelectedRows () > 0)
            lastSelected = k;
    }

    juce::Array<int> widths (natural);
    if (lastFilled == 0)
    {
        // Only the first column has anything to show, so it takes the full width.
        widths.set (0, w);
    }
    else if (lastFilled == 1)
    {
        // The first column keeps its natural width and the second gets the rest.
        widths.set (1, w - natural[0]);
    }
    else
    {
        const int rest =
            lastSelected > 0 ? w - (natural[0] + natural[lastSelected]) : w - natural[0];
        // lastFilled is at least 2 here, so the divisor is never zero. With w = 600, natural
        // widths of 100 for column 0 and 140 for the selected column 1, and lastFilled = 3, the
        // rest is 360 and columns 2 and 3 get 180 each.
        const int share = rest / (lastFilled - 1);
        for (int k = 1; k < count; ++k)
            if (k != lastSelected)
                widths.set (k, share);
    }

    int x = 0;
    for (int k = 0; k < count; ++k)
    {
        setColumnBounds (k, x, widths[k], immediate);
        x += widths[k];
    }
}

void FolderContainer::setColumnBounds (int index, int x, int width, bool immediate)
{
    auto* column = getColumn (index);
    if (column == nullptr)
        return;

    const juce::Rectangle<int> target (x, headerHeight, width, getHeight () - headerHeight);
    // Only a slot last placed right of x = 0 is animated. The first column and slots used for the
    // first time are set directly, as is everything during a rebuild.
    if (index < lastColumnBounds.size () && lastColumnBounds[index].x > 0 && !rebuilding &&
        !immediate)
        animator.animateComponent (column, target, 1.0f, 150, false, 1.0, 0.0);
    else
        column->setBounds (target);

    while (lastColumnBounds.size () <= index)
        lastColumnBounds.add ({});
    // Stores the target, since an animated column has not reached it yet.
    lastColumnBounds.set (
        index, {target.getX (), target.getY (), target.getWidth (), target.getHeight ()});

    // At least 1, because the visible row count below divides by it.
    const int columnRowHeight = juce::jmax (1, rowHeight);
    if (column->getRowHeight () != columnRowHeight)
        column->setRowHeight (columnRowHeight);
    if (auto* viewport = column->getViewport ())
        if (viewport->getHorizontalScrollBar ().getSingleStepSize () != 20.0 ||
            viewport->getVerticalScrollBar ().getSingleStepSize () != (double)columnRowHeight)
            viewport->setSingleStepSizes (20, columnRowHeight);
    column->updateContent ();

    if (column->getNumSelectedRows () > 0)
    {
        const int first = column->getSelectedRows ()[0];
        // Skips the scroll when this row number was the last one revealed. The number is held once
        // for the container, not per column.
        if (first != lastRevealedRow)
        {
            lastRevealedRow = first;
            const int top = column->getRowContainingPosition (0, 0);
            // A view 205 high with rows of 20 holds 10 whole rows. If row 5 is at the top, rows 5
            // to 14 count as visible and row 15 makes the list scroll.
            const int visibleRows = juce::jmax (
                1, column->getViewport ()->getMaximumVisibleHeight () / columnRowHeight);
            if (top >= 0 && first < top)
                column->scrollToEnsureRowIsOnscreen (first);
            else if (first >= top + visibleRows)
                column->scrollToEnsureRowIsOnscreen (first);
        }
    }
}

void FolderContainer::dropSelectionAfter (juce::ListBox* listBox)
{
    const int c = indexOfColumn (listBox);
    if (c < 0 || c + 1 >= (int)columns.size ())
        return;

    // Reports an empty selection for the column to the right; what then closes is up to the
    // subclass.
    itemSelected (columnParents[c + 1].get (), models[(size_t)c + 1].get (), {});
    // Looked up again because itemSelected may have changed the columns.
    if (auto* column = getColumn (c))
    {
        column->grabKeyboardFocus ();
        column->repaint ();
    }
}

void FolderContainer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff191919));
}

void FolderContainer::resized ()
{
    // Placed without animation, so the columns keep up with the container while it is being
    // resized.
    recalculateColumnDimensions (true);
}
