#pragma once

#include "library/items/SonivoLibraryItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

class BrowserFolderContainer;

/** The popup menu of the userbank columns (a column whose parent is a userbank folder, a
    userbank or a userbank's loop slot): which entries a click offers, and what each does with
    its dialogs and library writes. Folders are created, renamed and deleted; the engine's
    loops are saved as a new userbank or over an existing one, whose samples the engine's
    pool then writes to the disk cache; a slot jumps to the sample it uses.

    A userbank's row is found again by its URL, which is made of the folder path and the
    name, so two userbanks of one name in one folder would load as one: such a name is
    refused with a message, an empty one silently, as the library does for folders.

    Stateless: static operations called by the browser's folder container. Threads: message
    thread only; the dialogs run through the host's modal runner and the library writes run
    synchronously inside the action. */
class UserbankColumnActions
{
public:
    enum Entry
    {
        createFolder = 100,
        renameFolder = 101,
        deleteFolder = 102,
        createUserbank = 103,
        updateUserbank = 104,
        deleteUserbank = 105,
        showInBrowser = 106
    };

    /** Whether the column whose parent is the item lists userbank items. */
    static bool isUserbankColumn (const SonivoLibraryItem* columnParent);

    /** Fills the entries in menu order (101, 102, 104, 105, 103, 100, 106); none outside a
        userbank column. */
    static void createPopupMenu (BrowserFolderContainer& container, juce::Array<int>& ids,
                                 juce::StringArray& texts, SonivoLibraryItem* columnParent,
                                 SonivoLibraryItem* clickedItem);

    /** Runs the entry; nothing when the item it needs is missing or of another kind, or when
        its dialog is cancelled. */
    static void perform (BrowserFolderContainer& container, int id, SonivoLibraryItem* columnParent,
                         SonivoLibraryItem* clickedItem);

    /** The text of an entry's menu item. */
    static juce::String getEntryText (int id);
};
