#pragma once

#include "controllable/api/Parameter.h"
#include "library/items/SonivoLibraryItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

class FolderContainer;
class HoverEffectListBox;

/** The model of one browser column: its rows are the children of one library item, each shown
    by a LibraryItemRowComponent. Reports selection changes to the folder container and
    measures its rows for the column's natural width.

    The children are the item's own list, read from the library in one query on first use and
    kept by the item; the model keeps no copy. While the container has the list read on its
    loader's thread, the model is loading: it shows no rows and reads nothing of the item. The widest row text is found once per child
    list and alias flag and kept: the width at another row height is that text measured again
    (the row font is monospaced and scales with its height, so the widest text stays the widest).

    Lifecycle: created by the container with its column and deleted with it; the list box is
    given after creation. Threads: message thread only. */
class LibraryItemListBoxModel : public juce::ListBoxModel
{
public:
    LibraryItemListBoxModel (SonivoLibraryItem* parentItem, FolderContainer& container);
    ~LibraryItemListBoxModel () override;

    int getNumRows () override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool isSelected,
                                             juce::Component* existing) override;
    void selectedRowsChanged (int lastRowSelected) override;

    /** The child at the row, or null outside the rows. */
    virtual SonivoLibraryItem::Ptr getItemForRow (int row);

    /** The text a row shows: for a sample with alias names on its alias name (a userbank
        sample its name, any other sample nothing); else the name up to its last ".". Other
        items show their name. */
    juce::String getRowText (SonivoLibraryItem& item) const;

    /** The text a row is measured on: the alias text as above when alias names are on, else
        the name up to its first ".wav". */
    juce::String getMeasuredText (SonivoLibraryItem& item) const;

    /** round (width of the measured text in the row font + half the font height), the font
        being the row font at rowHeight x 1.07. */
    int getRowTextWidth (SonivoLibraryItem& item, int rowHeight) const;

    /** The largest getRowTextWidth over the rows (0 without rows). */
    int getWidestRowTextWidth (int rowHeight);

    /** Whether a row is a soundbank's top folder (a soundbank folder under the root). */
    static bool isTopLevelFolder (SonivoLibraryItem& item);

    /** Whether any row is a top-level folder; found once per child list. */
    bool hasTopLevelFolderRow ();

    bool showsAliasNames () const;

    /** Loading: the item's children are being read elsewhere; the model shows no rows. */
    void setLoading (bool isLoading) noexcept { loading = isLoading; }
    bool isLoading () const noexcept { return loading; }

    /** The column menu of userbank rows (row -1: the column's background): on a popup-menu
        click and while no menu of this model shows, asks the container for the entries of
        the column's parent and the clicked item, shows them and hands a chosen id to the
        container. Nothing is shown without entries. */
    virtual void showPopupMenu (int row, const juce::ModifierKeys& modifiers);

    /** Counts the row texts measured in full since construction (for the tests of the kept
        widest row). */
    int getMeasureCount () const noexcept { return measureCount; }

    void setListBox (HoverEffectListBox* box) noexcept { listBox = box; }
    HoverEffectListBox* getListBox () const noexcept { return listBox; }
    SonivoLibraryItem* getParentItem () const noexcept { return parentItem.get (); }
    FolderContainer& getContainer () const noexcept { return container; }

    bool menuShowing = false;

protected:
    FolderContainer& container;
    SonivoLibraryItem::Ptr parentItem;
    juce::ReferenceCountedObjectPtr<tvnControllableAPI::Parameter> showAliasNamesParam;
    HoverEffectListBox* listBox = nullptr;

private:
    struct WidestRow
    {
        const void* childList = nullptr;
        int numChildren = -1;
        bool alias = false;
        juce::String text;
    };

    bool childListChanged (const WidestRow& kept, bool alias);

    WidestRow widest[2];
    const void* topLevelChildList = nullptr;
    int topLevelNumChildren = -1;
    bool topLevelFound = false;
    mutable int measureCount = 0;
    bool loading = false;
    /** Cleared by the destructor: a menu's loop may outlive the model (a rebuild of the
        columns), and the code after it must then leave the model alone. */
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
