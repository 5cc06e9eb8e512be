/*
 * Turns clicks, library changes and URL reveals into open columns and a remembered selection.
 * itemSelected() stores the selection in selectedUrls and selectedIds; rebuildFromRoot() searches
 * the tree for it and reopens the path. When the search needs a level read in the background,
 * childrenLoaded() takes it up again until continueSearch() returns true. The rebuilding flag is
 * set while columns are reopened, so that selections arising from this do not reach the prelisten
 * and sync areas as new ones.
 */
#include "ui/browser/BrowserFolderContainer.h"

#include "ui/browser/BrowserScreen.h"
#include "ui/browser/FolderListBoxModel.h"
#include "ui/browser/HoverEffectListBox.h"
#include "ui/browser/UserbankColumnActions.h"
#include "ui/browser/UserbankListBoxModel.h"

BrowserFolderContainer::BrowserFolderContainer () = default;

BrowserFolderContainer::~BrowserFolderContainer ()
{
    dropSearch ();
    browserOnlyModeParam = nullptr;
}

SonivoLibraryItem::Ptr BrowserFolderContainer::getRootItem ()
{
    return library != nullptr ? library->getRootItem () : nullptr;
}

int BrowserFolderContainer::getRowHeight (int, int width)
{
    const bool browserOnly =
        browserOnlyModeParam != nullptr && browserOnlyModeParam->getValue ()->getAsBool ();
    // The division is an integer one, so the height moves in whole steps: a width of 400 gives 11,
    // or 5 in browser-only mode once 5.5 is cut. From 700 on (1400 in browser-only mode) it stays
    // at 20; below 35 it is 0.
    return (int)juce::jmin (20.0, (double)(width / 35) * (browserOnly ? 0.5 : 1.0));
}

std::unique_ptr<LibraryItemListBoxModel>
BrowserFolderContainer::createListBoxModel (SonivoLibraryItem* item)
{
    const auto type = item->getItemType ();
    if (type == SonivoLibraryItem::userbankType || type == SonivoLibraryItem::userbankFolderType ||
        type == SonivoLibraryItem::userbankSampleType)
        return std::make_unique<UserbankListBoxModel> (item, *this);
    return std::make_unique<FolderListBoxModel> (item, *this);
}

void BrowserFolderContainer::createPopupMenu (juce::Array<int>& ids, juce::StringArray& texts,
                                              SonivoLibraryItem* columnParent,
                                              SonivoLibraryItem* clickedItem)
{
    UserbankColumnActions::createPopupMenu (*this, ids, texts, columnParent, clickedItem);
}

void BrowserFolderContainer::performPopupMenuAction (int id, SonivoLibraryItem* columnParent,
                                                     SonivoLibraryItem* clickedItem, int)
{
    UserbankColumnActions::perform (*this, id, columnParent, clickedItem);
}

BrowserAreas* BrowserFolderContainer::findAreas () const
{
    if (auto* screen = findParentComponentOfClass<BrowserScreen> ())
        return &screen->getAreas ();
    return nullptr;
}

void BrowserFolderContainer::handSelectionToAreas (const juce::StringArray& urls,
                                                   const juce::Array<juce::int64>& ids)
{
    if (auto* areas = findAreas ())
    {
        areas->setPrelistenSelection (urls, ids);
        areas->setSyncSelection (urls, ids);
    }
}

void BrowserFolderContainer::itemSelected (SonivoLibraryItem* item, LibraryItemListBoxModel* model,
                                           const juce::SparseSet<int>& rows)
{
    if (item == nullptr)
        return;
    const SonivoLibraryItem::Ptr keep (item); // closing columns may release it
    dropSearch (); // a click goes before the path a rebuild was still reading

    if (item->isSample ())
    {
        openColumnFor (item, nullptr);

        juce::StringArray urls;
        juce::Array<juce::int64> ids;
        for (int i = 0; i < rows.size (); ++i)
            if (auto child = model != nullptr ? model->getItemForRow (rows[i]) : nullptr)
            {
                urls.add (child->getUrl ());
                ids.add (child->getId ());
            }

        // The selection is remembered during a rebuild too; only the hand-over to the areas is
        // held back.
        selectedUrls = urls;
        selectedIds = ids;
        if (!rebuilding)
            handSelectionToAreas (urls, ids);
        return;
    }

    // The model may be the one of the column that opening re-creates: read it first.
    juce::StringArray urls;
    for (int i = 0; i < rows.size (); ++i)
        if (auto child = model != nullptr ? model->getItemForRow (rows[i]) : nullptr)
            urls.add (child->getUrl ());

    // A folder click empties the selection of both areas, so samples chosen before do not stay
    // current there.
    if (!rebuilding)
        handSelectionToAreas ({}, {});

    openColumnFor (item, nullptr);
    selectedUrls = urls;
    // With no ids, rebuildFromRoot() searches for the folder by its URL and id 0, and
    // continueSearch() selects no child in it.
    selectedIds.clear ();
}

void BrowserFolderContainer::rebuildFromRoot (SonivoLibraryItem* root)
{
    const SonivoLibraryItem::Ptr keepRoot (root);
    dropSearch ();
    rebuilding = true;

    if (!selectedUrls.isEmpty () && library != nullptr)
    {
        pendingSearch = library->searchTree (selectedUrls[0], selectedIds.isEmpty () ? 0 : selectedIds[0]);
        // While a level on the way is read, the root column shows what it has.
        if (!continueSearch ())
            openColumnFor (root, nullptr);
    }
    else
    {
        openColumnFor (root, nullptr);
    }

    // Also runs while the search still waits. It clears the rebuilding flag, so a click made
    // meanwhile reaches the areas; childrenLoaded() sets the flag again when the search goes on.
    finishRebuild ();
}

bool BrowserFolderContainer::continueSearch ()
{
    // The callback lets the search read a level on the spot unless loadsInBackground() claims it.
    // A non-null result is the item whose children must be read first; pendingSearch is then kept,
    // so that the next call can go on with it. The caller must make sure that pendingSearch is
    // set.
    auto waitingFor =
        pendingSearch->run ([this] (const ChildLoad& load) { return !loadsInBackground (load); });
    if (waitingFor != nullptr)
    {
        loadInBackground (waitingFor->createChildLoad ());
        return false;
    }

    const auto found = pendingSearch->getResult ();
    // The search ends before the path opens: isLoading() no longer counts it, and a dropSearch()
    // during the opening finds nothing to cancel.
    pendingSearch.reset ();
    if (found == nullptr)
        return true;

    // Stays null for a remembered folder, or when no child has the first remembered id; the path
    // then opens without a selected child.
    SonivoLibraryItem* selectChild = nullptr;
    if (!selectedIds.isEmpty ())
        for (auto* child : found->getChildren ())
            if (child->getId () == selectedIds[0])
            {
                selectChild = child;
                break;
            }
    openPath (found.get (), selectChild);
    return true;
}

void BrowserFolderContainer::childrenLoaded (SonivoLibraryItem& item)
{
    FolderContainer::childrenLoaded (item);
    if (pendingSearch == nullptr)
        return;

    // Columns opened by the resumed search must not hand their selection on. If yet another level
    // has to be read, the flag is cleared again below, because the user can click in the meantime.
    rebuilding = true;
    if (continueSearch ())
        finishRebuild ();
    else
        rebuilding = false;
}

void BrowserFolderContainer::dropSearch ()
{
    if (pendingSearch == nullptr)
        return;
    pendingSearch.reset ();
    // The load the search waited for, unless a column shows it loading.
    if (auto* loading = loader.getLoadingItem (); loading != nullptr && !columnParents.contains (loading))
        loader.cancel ();
}

void BrowserFolderContainer::finishRebuild ()
{
    // Focus is taken only when the container is on screen and no modal component is open, so a
    // library change in the background does not pull the keyboard away from a dialog.
    if (isShowing () && juce::Component::getCurrentlyModalComponent () == nullptr &&
        getNumColumns () > 0)
        getColumn (getNumColumns () - 1)->grabKeyboardFocus ();

    rebuilding = false;

    if (auto* first = getColumn (0))
    {
        // The lower bound of 1 avoids a division by zero, as getRowHeight() can give 0. With rows
        // of 20 in a visible height of 400, up to 20 rows fit, and the list goes back to its top;
        // a longer list keeps its scroll position.
        const int rowH = juce::jmax (1, first->getRowHeight ());
        if (first->getViewport ()->getMaximumVisibleHeight () / rowH >=
            first->getModel ()->getNumRows ())
            first->scrollToEnsureRowIsOnscreen (0);
    }
}

void BrowserFolderContainer::revealItem (const juce::String& url)
{
    if (host != nullptr && !host->isScreenShown (1))
        host->updateScreenLayout (1, true);
    if (library == nullptr)
        return;

    auto item = library->getItemForUrl (url);

    // getItemForUrl looks past the filters: with filters on, the item shown is the node of the
    // filtered tree that has the URL, or its child that has it; none means it is hidden.
    if (item != nullptr && !library->getFilterOptions ()->getActiveFilters ().isEmpty ())
    {
        // The id is passed for samples only; 0 stands for a search by URL alone, as in
        // rebuildFromRoot().
        auto listed = library->findTreeItemForUrl (url, item->isSample () ? item->getId () : 0);
        SonivoLibraryItem::Ptr shown;
        if (listed != nullptr && listed->getUrl () == url)
            shown = listed;
        else if (listed != nullptr)
            for (auto* child : listed->getChildren ())
                if (child->getUrl () == url)
                {
                    shown = child;
                    break;
                }
        item = shown;
    }

    if (item == nullptr)
    {
        // Reached when the URL is unknown or the filters hide it. The filter choices are cleared
        // and the content updated before the second lookup, so that lookup works on the unfiltered
        // library.
        library->getFilterOptions ()->clearChoiceItems ();
        library->updateLibraryContent ();
        rebuildFromRoot (getRootItem ().get ());
        item = library->getItemForUrl (url);
        if (item == nullptr)
        {
            // Nothing to show: the root column alone, without the earlier selection.
            selectedUrls.clear ();
            selectedIds.clear ();
            rebuildFromRoot (getRootItem ().get ());
            return;
        }
    }

    if (item->isSample ())
    {
        selectedUrls = juce::StringArray (item->getUrl ());
        selectedIds = {item->getId ()};
        rebuildFromRoot (getRootItem ().get ());
        // The rebuild holds back its own hand-over, so the areas get the selection here, even if
        // the path is still waiting for a level to load.
        handSelectionToAreas (selectedUrls, selectedIds);
        return;
    }

    selectedUrls.clear ();
    selectedIds.clear ();
    openPath (item.get (), nullptr);
}
