#pragma once

#include "ui/browser/LibraryItemListBoxModel.h"

/** The model of a userbank column (userbank folders, userbanks and their loop slots): clicks
    open the column's menu, drags carry the URLs of the selected userbanks and userbank
    samples joined by "|" (folders are left out).

    Lifecycle and threads: as LibraryItemListBoxModel. */
class UserbankListBoxModel : public LibraryItemListBoxModel
{
public:
    using LibraryItemListBoxModel::LibraryItemListBoxModel;

    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void backgroundClicked (const juce::MouseEvent& e) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;
};
