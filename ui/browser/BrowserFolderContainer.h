#pragma once

#include "ui/browser/FolderContainer.h"

/** The browser's row of columns over the player's library: row height from the width (half
    in browser-only mode), userbank models for userbank columns and folder models for all
    others, the hand-over of selections to the prelisten and sync areas, the rebuild with the
    remembered selection after a library change, and the reveal of a URL ("Show in Browser").

    The areas are reached through the nearest BrowserScreen among the container's parents;
    without one, selections stay in the container.

    A rebuild finds the remembered selection's path through the library's tree search; when a
    level on the way is large, the root column shows meanwhile and the path opens once the
    loader has read it. A click before then drops the search.

    Lifecycle: owned by its BrowserListArea. Threads: message thread only. */
class BrowserFolderContainer : public FolderContainer
{
public:
    BrowserFolderContainer ();
    ~BrowserFolderContainer () override;

    void rebuildFromRoot (SonivoLibraryItem* root) override;
    void itemSelected (SonivoLibraryItem* item, LibraryItemListBoxModel* model,
                       const juce::SparseSet<int>& rows) override;
    SonivoLibraryItem::Ptr getRootItem () override;
    int getRowHeight (int heightHint, int width) override;
    int getHeaderHeight (int, int, int) override { return 0; }
    std::unique_ptr<LibraryItemListBoxModel> createListBoxModel (SonivoLibraryItem* item) override;
    void createPopupMenu (juce::Array<int>& ids, juce::StringArray& texts,
                          SonivoLibraryItem* columnParent, SonivoLibraryItem* clickedItem) override;
    void performPopupMenuAction (int id, SonivoLibraryItem* columnParent,
                                 SonivoLibraryItem* clickedItem, int row) override;

    /** Shows the browser when hidden and opens the path to the item of the URL, selecting it
        when it is a sample; clears the filters when they hide it. */
    void revealItem (const juce::String& url);

    void setBrowserOnlyModeParameter (tvnControllableAPI::Parameter* parameter)
    {
        browserOnlyModeParam = parameter;
    }

    /** The prelisten and sync areas of the enclosing browser screen, or null. */
    BrowserAreas* findAreas () const;

    bool isLoading () const override { return FolderContainer::isLoading () || pendingSearch != nullptr; }

protected:
    void childrenLoaded (SonivoLibraryItem& item) override;

private:
    /** Walks the remembered selection's search on; opens its path when it is done (true), or
        has the loader read the level it waits for (false). */
    bool continueSearch ();
    /** Drops a search still waiting, and the load it waits for. */
    void dropSearch ();
    /** The end of every rebuild: the last column's focus and the first column's scroll. */
    void finishRebuild ();

    void handSelectionToAreas (const juce::StringArray& urls, const juce::Array<juce::int64>& ids);

    juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter> browserOnlyModeParam;
    std::unique_ptr<LibraryTreeSearch> pendingSearch;
};
