/*
 * Decides which menu entries a click in a userbank column gets and carries out the chosen one.
 * createPopupMenu works from the clicked item, the column's parent and whether loops hold samples;
 * perform takes one id with the two items and checks their kinds again. Actions that write share a
 * pattern: ask through the host's modal runner, change the library, then refresh or reopen the
 * column where its rows changed. No state is kept between calls, and a newly created item is
 * looked up by name.
 */
#include "ui/browser/UserbankColumnActions.h"

#include "library/items/Userbank.h"
#include "library/items/UserbankFolder.h"
#include "library/items/UserbankSample.h"
#include "ui/browser/BrowserFolderContainer.h"
#include "ui/browser/HoverEffectListBox.h"
#include "ui/foundation/toolkit/ChoiceDialog.h"
#include "ui/foundation/toolkit/TextEditDialog.h"

#include <optional>

namespace
{
UserbankFolder* asUserbankFolder (SonivoLibraryItem* item)
{
    // The type check comes before the cast. A null item and an item of another kind both give
    // null, so callers test only the result.
    return item != nullptr && item->getItemType () == SonivoLibraryItem::userbankFolderType
               ? dynamic_cast<UserbankFolder*> (item)
               : nullptr;
}

Userbank* asUserbank (SonivoLibraryItem* item)
{
    return item != nullptr && item->getItemType () == SonivoLibraryItem::userbankType
               ? dynamic_cast<Userbank*> (item)
               : nullptr;
}

/** Runs a name dialog with "CANCEL"; the entered text, or nothing when it was not confirmed. */
std::optional<juce::String> askForName (BrowserHost& host, const juce::String& title,
                                        const juce::String& message, const juce::String& initialText)
{
    tarvon::TextEditDialog dialog (title, message);
    dialog.addChoice ("CANCEL", 0);
    dialog.textEditor.setText (initialText, false);
    // Only the result 1 counts as confirmed; CANCEL was added with 0. A confirmed empty field
    // comes back as an optional that holds an empty string, so emptiness has to be dealt with
    // separately from cancelling.
    if (host.runModalDialog (dialog) != 1)
        return std::nullopt;
    return dialog.textEditor.getText ();
}

bool confirm (BrowserHost& host, const juce::String& title, const juce::String& message)
{
    auto dialog = tarvon::ChoiceDialog::createTwoChoiceDialog (title, message, "OK", "CANCEL");
    return host.runModalDialog (*dialog) == 1;
}

/** The last child of the folder with exactly that name, read again from the library. */
SonivoLibraryItem* lastChildNamed (SonivoLibraryItem& folder, const juce::String& name)
{
    SonivoLibraryItem* found = nullptr;
    for (auto* child : folder.getChildren ())
        if (child->getName () == name)
            found = child;
    return found;
}

/** Whether the folder already holds a userbank whose URL the name would repeat (the stored
    URLs compare without regard to case). */
bool holdsUserbankNamed (UserbankFolder& folder, const juce::String& name)
{
    // Only userbanks count, so a folder of the same name does not block it; with a userbank
    // "Drums" present, "drums" is refused.
    for (auto* child : folder.getChildren ())
        if (child->getItemType () == SonivoLibraryItem::userbankType &&
            child->getName ().equalsIgnoreCase (name))
            return true;
    return false;
}

void refreshColumnOf (BrowserFolderContainer& container, SonivoLibraryItem* columnParent)
{
    // updateContent makes the list read its row count again, and the repaint redraws rows whose
    // text changed while the count did not, as after a rename. The search goes on after a match,
    // so several columns with one parent would all be refreshed.
    for (int i = 0; i < container.getNumColumns (); ++i)
        if (container.getColumnParent (i) == columnParent)
        {
            container.getColumn (i)->updateContent ();
            container.getColumn (i)->repaint ();
        }
}
} // namespace

bool UserbankColumnActions::isUserbankColumn (const SonivoLibraryItem* columnParent)
{
    if (columnParent == nullptr)
        return false;
    const auto type = columnParent->getItemType ();
    return type == SonivoLibraryItem::userbankType || type == SonivoLibraryItem::userbankFolderType ||
           type == SonivoLibraryItem::userbankSampleType;
}

juce::String UserbankColumnActions::getEntryText (int id)
{
    switch (id)
    {
        case createFolder: return "Create Folder";
        case renameFolder: return "Rename Folder";
        case deleteFolder: return "Delete Folder";
        case createUserbank: return "Create Userbank";
        case updateUserbank: return "Update Userbank";
        case deleteUserbank: return "Delete Userbank";
        case showInBrowser: return "Show in Browser";
        default: return {};
    }
}

void UserbankColumnActions::createPopupMenu (BrowserFolderContainer& container, juce::Array<int>& ids,
                                             juce::StringArray& texts, SonivoLibraryItem* columnParent,
                                             SonivoLibraryItem* clickedItem)
{
    // Past this check columnParent is known to be non-null, which the getItemType call on it below
    // relies on.
    if (!isUserbankColumn (columnParent))
        return;

    auto* host = container.getHost ();
    const bool loopsHoldSamples = host != nullptr && host->anyLoopHoldsSample ();
    // -1 marks a click that hit no item, leaving the entries that depend on the parent alone.
    const auto clickedType = clickedItem != nullptr ? clickedItem->getItemType () : -1;
    const bool parentIsFolder = columnParent->getItemType () == SonivoLibraryItem::userbankFolderType;

    // Both arrays grow together, so an entry's id and its text are added in step.
    auto add = [&] (int id)
    {
        ids.add (id);
        texts.add (getEntryText (id));
    };

    // The order of these blocks is the menu order. An empty folder clicked inside a folder while a
    // loop holds a sample gives 101, 102, 103, 100; empty space there gives 103, 100.
    if (clickedType == SonivoLibraryItem::userbankFolderType)
    {
        add (renameFolder);
        if (clickedItem->getChildren ().isEmpty ())
            add (deleteFolder);
    }
    if (clickedType == SonivoLibraryItem::userbankType)
    {
        if (loopsHoldSamples)
            add (updateUserbank);
        add (deleteUserbank);
    }
    if (parentIsFolder && loopsHoldSamples)
        add (createUserbank);
    if (parentIsFolder)
        add (createFolder);
    if (clickedType == SonivoLibraryItem::userbankSampleType)
        add (showInBrowser);
}

void UserbankColumnActions::perform (BrowserFolderContainer& container, int id,
                                     SonivoLibraryItem* columnParent, SonivoLibraryItem* clickedItem)
{
    auto* host = container.getHost ();
    if (host == nullptr || !isUserbankColumn (columnParent))
        return;

    // Held for the whole action: re-creating a column releases the items it listed.
    const SonivoLibraryItem::Ptr keepParent (columnParent);
    // clickedItem may be null, as for Create Folder from empty space; the cases that need an item
    // test for that.
    const SonivoLibraryItem::Ptr keepClicked (clickedItem);

    switch (id)
    {
        case createFolder:
        {
            auto* parent = asUserbankFolder (columnParent);
            if (parent == nullptr)
                return;
            const auto name = askForName (*host, "Create Folder", "Please enter a name for your new folder.", {});
            if (!name.has_value ())
                return;
            if (parent->create (*name).isNotEmpty ())
                return; // the library refused the name (empty); it says nothing to the user
            // create hands back a message and not the item, so the new folder is looked up by its
            // name to be opened with its parent's column.
            container.openColumnFor (parent, lastChildNamed (*parent, *name));
            return;
        }

        case renameFolder:
        {
            auto* folder = asUserbankFolder (clickedItem);
            if (folder == nullptr)
                return;
            const auto name = askForName (*host, "Rename Folder", {}, folder->getName ());
            // The name is read only after the optional is known to hold one. rename reports a
            // refusal as non-empty text, and the column is then left as it is.
            if (!name.has_value () || folder->rename (*name).isNotEmpty ())
                return;
            refreshColumnOf (container, columnParent);
            return;
        }

        case deleteFolder:
        {
            auto* folder = asUserbankFolder (clickedItem);
            if (folder == nullptr ||
                !confirm (*host, "Delete Folder",
                          "Do you really want to delete the folder '" + folder->getName () +
                              "'?\nThis can not be undone."))
                return;
            folder->remove ();
            // The rows are read again once the folder is gone, and the column is then opened
            // without a child, since the clicked one was just removed.
            refreshColumnOf (container, columnParent);
            container.openColumnFor (columnParent, nullptr);
            return;
        }

        case createUserbank:
        {
            auto* parent = asUserbankFolder (columnParent);
            if (parent == nullptr)
                return;
            const auto name = askForName (
                *host, "Save As Userbank",
                "Please enter the name for the new userbank that will contain the current content of the keyboard.",
                {});
            if (!name.has_value () || name->isEmpty ())
                return;
            // Checked before anything is written, so a refused name leaves the library and the
            // disk cache as they were.
            if (holdsUserbankNamed (*parent, *name))
            {
                auto dialog = tarvon::ChoiceDialog::createOkDialog ("Attention", "This name exits already!");
                host->runModalDialog (*dialog);
                return;
            }
            // The userbank is created first, then the pool is saved, and the column is opened
            // last, when the lookup can find the new item.
            Userbank::create (*parent, *name, &host->getControllable ());
            host->saveSamplePoolToDiskCache ();
            container.openColumnFor (parent, lastChildNamed (*parent, *name));
            return;
        }

        case updateUserbank:
        {
            auto* userbank = asUserbank (clickedItem);
            if (userbank == nullptr ||
                !confirm (*host, "Update Userbank",
                          "Do you really want to overwrite the userbank '" + userbank->getName () +
                              "' with the current content of they keyboard?"))
                return;
            // No column is refreshed afterwards, as this action neither renames the row nor adds
            // or removes one.
            userbank->updateStateXml (&host->getControllable ());
            host->saveSamplePoolToDiskCache ();
            return;
        }

        case deleteUserbank:
        {
            auto* userbank = asUserbank (clickedItem);
            if (userbank == nullptr ||
                !confirm (*host, "Delete Userbank",
                          "Do you really want to permanently delete the userbank '" + userbank->getName () + "'?"))
                return;
            userbank->remove ();
            container.openColumnFor (columnParent, nullptr);
            return;
        }

        case showInBrowser:
        {
            auto* slot = clickedItem != nullptr && clickedItem->getItemType () == SonivoLibraryItem::userbankSampleType
                             ? dynamic_cast<UserbankSample*> (clickedItem)
                             : nullptr;
            if (slot != nullptr)
                container.revealItem (slot->getSampleUrl ());
            return;
        }

        default:
            return;
    }
}
