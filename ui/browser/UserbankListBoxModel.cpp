/*
 * Routes row and background clicks to one popup menu and turns dragged rows into text.
 */
#include "ui/browser/UserbankListBoxModel.h"

void UserbankListBoxModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    showPopupMenu (row, e.mods);
}

void UserbankListBoxModel::backgroundClicked (const juce::MouseEvent& e)
{
    // Row -1 stands for no item.
    showPopupMenu (-1, e.mods);
}

juce::var UserbankListBoxModel::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    juce::StringArray urls;
    // Rows without an item are skipped as well.
    for (int i = 0; i < rows.size (); ++i)
        if (auto item = getItemForRow (rows[i]))
            if (item->getItemType () != SonivoLibraryItem::userbankFolderType)
                urls.add (item->getUrl ());
    return urls.joinIntoString ("|");
}
