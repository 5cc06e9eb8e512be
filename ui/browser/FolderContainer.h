#pragma once

#include "controllable/api/Parameter.h"
#include "controllable/api/ParameterChangeListener.h"
#include "library/items/SonivoLibraryItem.h"
#include "ui/browser/BrowserServices.h"
#include "ui/browser/ColumnLoader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class HoverEffectListBox;
class LibraryItemListBoxModel;

/** The row of browser columns: column k lists the children of one library item, selecting an
    item with children opens a column with them to its right and closes every column further
    right. Computes the columns' widths from their natural (text) widths, animates column
    moves, keeps the browser's current selection (URLs and ids in row order, surviving a
    rebuild) and moves the keyboard focus between columns.

    Subclasses decide the row height, the list models and the reaction to selections.

    A column whose children would take long to read (a load expected to read at least
    getBackgroundLoadRows() sample rows) is opened empty and loading while its loader reads
    them on a thread of its own; it fills when they are in. Small lists load at once, where a
    thread would only make the column flash. Closing a loading column (any click left of it)
    cancels its load.

    Lifecycle: made empty by its list area; setLibrary() binds it to the player's services and
    the view flags "VivaroSelectionOnOff" and "ShowAliasNamesOnOff", on whose changes it lays
    the columns out again. The destructor cancels the load in hand, releases the flags, stops
    the animator and deletes every column with its model. Threads: message thread only (the
    loader's thread runs only the loads). */
class FolderContainer : public juce::Component, public tvnControllableAPI::ParameterChangeListener
{
public:
    struct ColumnBounds
    {
        int x = 0, y = 0, width = 0, height = 0;
    };

    FolderContainer ();
    ~FolderContainer () override;

    /** Binds the container to the player's services and the two view flags. */
    void setLibrary (BrowserHost& host);

    virtual void rebuildFromRoot (SonivoLibraryItem* root) = 0;
    virtual void itemSelected (SonivoLibraryItem* item, LibraryItemListBoxModel* model,
                               const juce::SparseSet<int>& rows) = 0;
    virtual SonivoLibraryItem::Ptr getRootItem () = 0;
    virtual int getRowHeight (int heightHint, int width) = 0;
    virtual int getHeaderHeight (int height, int width, int rowHeight) = 0;
    virtual std::unique_ptr<LibraryItemListBoxModel>
    createListBoxModel (SonivoLibraryItem* item) = 0;

    /** The entries (parallel ids and texts) of a column's popup menu for the column's parent
        and the clicked item (may be null); none by default. */
    virtual void createPopupMenu (juce::Array<int>& ids, juce::StringArray& texts,
                                  SonivoLibraryItem* columnParent, SonivoLibraryItem* clickedItem)
    {
        juce::ignoreUnused (ids, texts, columnParent, clickedItem);
    }

    /** Performs the chosen entry of a column's popup menu; nothing by default. */
    virtual void performPopupMenuAction (int id, SonivoLibraryItem* columnParent,
                                         SonivoLibraryItem* clickedItem, int row)
    {
        juce::ignoreUnused (id, columnParent, clickedItem, row);
    }

    void parameterChanged (
        const juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>&) override;

    void openColumnFor (SonivoLibraryItem* item, SonivoLibraryItem* selectChild);
    void openPath (SonivoLibraryItem* item, SonivoLibraryItem* selectChild);
    void recalculateColumnDimensions (bool immediate);
    void setColumnBounds (int column, int x, int width, bool immediate);
    void dropSelectionAfter (juce::ListBox* listBox);

    void paint (juce::Graphics& g) override;
    void resized () override;

    int getNumColumns () const noexcept { return (int)columns.size (); }
    HoverEffectListBox* getColumn (int index) const;
    LibraryItemListBoxModel* getModel (int index) const;
    SonivoLibraryItem* getColumnParent (int index) const { return columnParents[index].get (); }
    int indexOfColumn (const juce::Component* column) const;

    BrowserHost* getHost () const noexcept { return host; }
    SonivoSampleLibrary* getLibrary () const noexcept { return library; }
    bool isVivaroSelectionOn () const;
    bool isRebuilding () const noexcept { return rebuilding; }
    int getCurrentRowHeight () const noexcept { return rowHeight; }

    const juce::StringArray& getSelectedUrls () const noexcept { return selectedUrls; }
    const juce::Array<juce::int64>& getSelectedIds () const noexcept { return selectedIds; }

    /** The natural width of a column, as the width rule computes it. */
    int getNaturalWidth (int column);

    /** Loads expected to read at least this many sample rows run on the loader's thread. */
    static constexpr juce::int64 defaultBackgroundLoadRows = 500;
    void setBackgroundLoadRows (juce::int64 rows) noexcept { backgroundLoadRows = rows; }
    juce::int64 getBackgroundLoadRows () const noexcept { return backgroundLoadRows; }

    /** Whether a column (or, in subclasses, anything the columns wait for) is being loaded. */
    virtual bool isLoading () const { return loader.isLoading (); }

protected:
    void closeColumnsAfter (int anchor);

    /** Reads the children of column k's item when they are not in memory: at once, or with
        the column loading while the loader reads them. */
    void loadColumn (size_t k);

    /** Whether the load should run on the loader's thread rather than at once. */
    bool loadsInBackground (const ChildLoad& load) const;

    /** Has the loader read the item's children, unless it is reading them already. */
    void loadInBackground (std::unique_ptr<ChildLoad> load);

    /** The loader's completion: fills the columns listing the item and lays them out. */
    virtual void childrenLoaded (SonivoLibraryItem& item);

    ColumnLoader loader;
    juce::int64 backgroundLoadRows = defaultBackgroundLoadRows;
    /** The row to select in the last column once its children are in. */
    SonivoLibraryItem::Ptr pendingSelection;

    BrowserHost* host = nullptr;
    SonivoSampleLibrary* library = nullptr;
    int rowHeight = 0;
    int headerHeight = 0;
    juce::StringArray selectedUrls;
    juce::Array<juce::int64> selectedIds;
    bool rebuilding = false;
    int lastRevealedRow = -1;
    SonivoLibraryItem::Array columnParents;
    std::vector<std::unique_ptr<HoverEffectListBox>> columns;
    std::vector<std::unique_ptr<LibraryItemListBoxModel>> models;
    juce::ComponentAnimator animator;
    juce::Array<ColumnBounds> lastColumnBounds;
    juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter> vivaroSelectionParam;
    juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter> showAliasNamesParam;

private:
    /** Selects the child's row in the last column (the child itself, else one with its URL),
        without scrolling and keeping the rows selected. */
    void selectInLastColumn (SonivoLibraryItem& child);

    void bindFlag (juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter>& held,
                   const juce::String& name);
};
