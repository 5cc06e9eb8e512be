/*
 * Feeds a browser column's list box from the children of one library item and passes the list's
 * events on to the folder container. Rows are looked up through getItemForRow, which gives null
 * while the model is loading, so row building and selection changes then leave things as they are.
 * The text a row shows and the text it is measured on are derived separately, and both follow the
 * alias-name parameter. Two results that need a pass over the children, the widest text and the
 * presence of a top-level folder, are kept until the list's address or size changes.
 */
#include "ui/browser/LibraryItemListBoxModel.h"

#include "library/items/SoundbankSample.h"
#include "ui/browser/FolderContainer.h"
#include "ui/browser/HoverEffectListBox.h"
#include "ui/browser/LibraryItemRowComponent.h"
#include "ui/foundation/drawing/MonoFonts.h"

LibraryItemListBoxModel::LibraryItemListBoxModel (SonivoLibraryItem* item, FolderContainer& owner)
    : container (owner), parentItem (item)
{
    // The parameter is looked up once; without a host it stays null and showsAliasNames answers
    // false.
    if (auto* host = container.getHost ())
        showAliasNamesParam = host->getControllable ().findParameter ("ShowAliasNamesOnOff");
}

// Clears the flag inside the shared object, so a copy held by a menu call that is still running
// sees the change.
LibraryItemListBoxModel::~LibraryItemListBoxModel ()
{
    *alive = false;
}

void LibraryItemListBoxModel::showPopupMenu (int row, const juce::ModifierKeys& modifiers)
{
    auto* host = container.getHost ();
    // menuShowing blocks a second menu while the first one's loop is still dispatching mouse
    // events.
    if (!modifiers.isPopupMenu () || menuShowing || host == nullptr)
        return;

    // Held here: the action may re-create this column, which releases the model's own.
    const SonivoLibraryItem::Ptr parent (parentItem);
    // Row -1, the column background, gives a null clicked item, and the container then builds its
    // entries from the parent alone.
    const SonivoLibraryItem::Ptr clicked (row >= 0 ? getItemForRow (row) : nullptr);

    juce::Array<int> ids;
    juce::StringArray texts;
    container.createPopupMenu (ids, texts, parent.get (), clicked.get ());
    if (ids.isEmpty ())
        return;

    juce::PopupMenu menu;
    // Both lists are read with the same index, so the container has to fill them in pairs. The two
    // flags make each entry enabled and unticked.
    for (int i = 0; i < ids.size (); ++i)
        menu.addItem (ids[i], texts[i], true, false);

    // This copy keeps the flag readable after the menu loop even if the model was deleted
    // meanwhile; menuShowing is a member and may only be written while the flag is still true.
    const auto stillAlive = alive;
    menuShowing = true;
    const int result = host->runPopupMenu (menu);
    if (*stillAlive)
        menuShowing = false;

    if (result > 0)
        container.performPopupMenuAction (result, parent.get (), clicked.get (), row);
}

int LibraryItemListBoxModel::getNumRows ()
{
    // Loading is tested before getChildren, because that call could start reading the very list
    // another thread is filling.
    return parentItem != nullptr && !loading ? parentItem->getChildren ().size () : 0;
}

SonivoLibraryItem::Ptr LibraryItemListBoxModel::getItemForRow (int row)
{
    if (parentItem == nullptr || loading)
        return nullptr;
    auto& children = parentItem->getChildren ();
    // The range test covers -1 for no selection and the rows a list box requests beyond its last
    // item.
    return juce::isPositiveAndBelow (row, children.size ()) ? children.getUnchecked (row) : nullptr;
}

bool LibraryItemListBoxModel::showsAliasNames () const
{
    return showAliasNamesParam != nullptr && showAliasNamesParam->getValue ()->getAsBool ();
}

bool LibraryItemListBoxModel::isTopLevelFolder (SonivoLibraryItem& item)
{
    return item.getItemType () == SonivoLibraryItem::soundbankFolderType &&
           item.getParent () != nullptr &&
           item.getParent ()->getItemType () == SonivoLibraryItem::rootType;
}

namespace
{
juce::String aliasTextOf (SonivoLibraryItem& item)
{
    if (auto* sample = dynamic_cast<SoundbankSample*> (&item))
        return sample->getAliasName ();
    if (item.getItemType () == SonivoLibraryItem::userbankSampleType)
        return item.getName ();
    return {};
}
} // namespace

juce::String LibraryItemListBoxModel::getRowText (SonivoLibraryItem& item) const
{
    if (!item.isSample ())
        return item.getName ();
    if (showsAliasNames ())
        return aliasTextOf (item);

    const auto name = item.getName ();
    // Only the last dot cuts, so "kick.01.wav" shows as "kick.01".
    return name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
}

juce::String LibraryItemListBoxModel::getMeasuredText (SonivoLibraryItem& item) const
{
    if (item.isSample () && showsAliasNames ())
        return aliasTextOf (item);
    // The cut is case-sensitive and looks for ".wav" alone: "kick.wav" is measured as "kick", but
    // "kick.aif" is measured whole although the row shows "kick".
    return item.getName ().upToFirstOccurrenceOf (".wav", false, false);
}

int LibraryItemListBoxModel::getRowTextWidth (SonivoLibraryItem& item, int rowHeight) const
{
    ++measureCount;
    const auto fontHeight = (float)rowHeight * 1.07f;
    const auto font = getMonoFontSecondary (fontHeight);
    // Half a font height is added as spare room. At row height 20 the font is 21.4 high, so a text
    // 100 wide gives round (110.7) = 111.
    return juce::roundToInt (font.getStringWidthFloat (getMeasuredText (item)) + 0.5f * fontHeight);
}

// Compares address and length without touching the items, so the check costs the same for a list
// of any size. The caller must have ruled out a null parent item.
bool LibraryItemListBoxModel::childListChanged (const WidestRow& kept, bool alias)
{
    auto& children = parentItem->getChildren ();
    return kept.childList != &children || kept.numChildren != children.size () ||
           kept.alias != alias;
}

int LibraryItemListBoxModel::getWidestRowTextWidth (int rowHeight)
{
    if (parentItem == nullptr || getNumRows () == 0)
        return 0;

    const bool alias = showsAliasNames ();
    // Alias and plain texts have a slot each, so switching alias names back and forth does not
    // measure the rows again.
    auto& kept = widest[alias ? 1 : 0];
    auto& children = parentItem->getChildren ();

    if (childListChanged (kept, alias))
    {
        // Widths at one height order the texts as at any other height, so the widest text is
        // found once; a reference height keeps the comparison away from rounding.
        constexpr int referenceHeight = 100;
        // Starting below zero lets the first child win even if its text is empty; on equal widths
        // the earlier child stays.
        int best = -1;
        kept.text = {};
        for (auto* child : children)
        {
            const auto width = getRowTextWidth (*child, referenceHeight);
            if (width > best)
            {
                best = width;
                kept.text = getMeasuredText (*child);
            }
        }
        kept.childList = &children;
        kept.numChildren = children.size ();
        kept.alias = alias;
    }

    // Has to stay the same formula as in getRowTextWidth, or the column width would no longer
    // match its widest row.
    const auto fontHeight = (float)rowHeight * 1.07f;
    const auto font = getMonoFontSecondary (fontHeight);
    return juce::roundToInt (font.getStringWidthFloat (kept.text) + 0.5f * fontHeight);
}

bool LibraryItemListBoxModel::hasTopLevelFolderRow ()
{
    if (parentItem == nullptr || loading)
        return false;
    auto& children = parentItem->getChildren ();
    // The initial null address matches no list, so the first call searches. A negative answer is
    // kept too, which spares folders without such a row a search on each call.
    if (topLevelChildList != &children || topLevelNumChildren != children.size ())
    {
        topLevelFound = false;
        for (auto* child : children)
            if (isTopLevelFolder (*child))
            {
                topLevelFound = true;
                break;
            }
        topLevelChildList = &children;
        topLevelNumChildren = children.size ();
    }
    return topLevelFound;
}

juce::Component* LibraryItemListBoxModel::refreshComponentForRow (int row, bool isSelected,
                                                                  juce::Component* existing)
{
    auto item = getItemForRow (row);

    // The list asks for a few rows past the last item too: those get no component (and no
    // timer) until they show an item; one they already have keeps its content.
    if (item == nullptr)
        return existing;

    auto* rowComponent = dynamic_cast<LibraryItemRowComponent*> (existing);
    if (rowComponent == nullptr)
    {
        // The list box hands over ownership of the old component when a different one is returned,
        // so it is deleted here; deleting null does nothing.
        delete existing;
        rowComponent = new LibraryItemRowComponent (*this, container);
    }
    rowComponent->setRow (row, isSelected, item.get (), getRowText (*item),
                          isTopLevelFolder (*item));
    return rowComponent;
}

void LibraryItemListBoxModel::selectedRowsChanged (int lastRowSelected)
{
    auto item = getItemForRow (lastRowSelected);
    // Clearing the selection arrives as row -1 and ends here, as does the placeholder row of an
    // empty folder.
    if (item == nullptr || item->getItemType () == SonivoLibraryItem::emptyItemType ||
        listBox == nullptr)
        return;

    // The container gets the full set of selected rows along with the last one, so it can handle
    // multiple selection.
    const auto rows = listBox->getSelectedRows ();
    container.itemSelected (item.get (), this, rows);
}
