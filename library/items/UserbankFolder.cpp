/*
 * Lists one level of the userbank tree and creates, renames and removes folders in it. Rows point
 * to their folder by parentId, but their url columns spell out the whole path, so a rename has to
 * rewrite text in two tables as well as the name. The write operations change the tables in a
 * transaction and drop the cached children of the folder that lists the changed row, which
 * rebuilds its items from the tables when next asked.
 */
#include "library/items/UserbankFolder.h"

#include "library/items/Userbank.h"
#include "library/sqlite/SQLiteSelectBuilder.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

const char* const UserbankFolder::emptyNameError = "You must enter a name for your new folder";
const char* const UserbankFolder::topFolderError = "The folder USERBANKS cannot be renamed";

UserbankFolder::UserbankFolder()
{
    // The id stays 0, which is therefore the parentId stored for the rows directly below this
    // folder.
    name = "USERBANKS";
}

UserbankFolder::UserbankFolder (UserbankFolder* parentFolderToUse, const juce::String& folderName, juce::int64 rowId)
    : id (rowId), parentFolder (parentFolderToUse)
{
    parent = parentFolderToUse;
    name = folderName;
}

SonivoLibraryItem::Array& UserbankFolder::getChildren()
{
    if (childrenLoaded)
        return children;

    SQLiteTransaction transaction;
    // The table order puts the subfolders before the userbanks; the name order holds only within
    // each group.
    for (const auto* table : { "UserbankFolder", "Userbank" })
    {
        SQLiteSelectBuilder select;
        select.columns = "id,name";
        select.setFrom (table, "");
        select.where = "parentId=?";
        select.orderBy = "name";

        SQLiteStatement statement (transaction, select.build());
        statement.bindInt64 (1, id);
        statement.next();
        auto& row = statement.getResult();
        while (row.moveNext())
        {
            if (juce::String (table) == "UserbankFolder")
                children.add (new UserbankFolder (this, row.getText (1), row.getInt64 (0)));
            else
                children.add (new Userbank (this, row.getText (1), row.getInt64 (0)));
        }
    }
    childrenLoaded = true;
    transaction.end();
    return children;
}

void UserbankFolder::dropChildren()
{
    children.clear();
    childrenLoaded = false;
}

juce::String UserbankFolder::create (const juce::String& folderName)
{
    if (folderName.isEmpty())
        return emptyNameError;

    // This item serves to form the URL from its place in the tree. It is released on return, and
    // the next listing makes another one from the row.
    const Ptr folder (new UserbankFolder (this, folderName, 0));

    SQLiteTransaction transaction;
    {
        SQLiteStatement insert (transaction, "INSERT INTO UserbankFolder VALUES (NULL, ?, ?, ?);");
        insert.bindText (1, folder->getName());
        insert.bindText (2, folder->getUrl());
        insert.bindInt64 (3, getId());
        folder->id = insert.insert();
    }
    dropChildren();
    transaction.end();
    return {};
}

juce::String UserbankFolder::rename (const juce::String& newName)
{
    // An empty name is refused first, so the top folder too answers it with emptyNameError.
    if (newName.isEmpty())
        return emptyNameError;
    if (parentFolder == nullptr)
        return topFolderError;

    // Immediate: it reads before it writes, and must wait for another writer rather than fail.
    SQLiteTransaction transaction (SQLiteTransaction::Locking::immediate);
    // Stays empty if the folder has no row, and the URL part below is then skipped.
    juce::String oldUrl;
    {
        SQLiteStatement read (transaction, "SELECT url FROM UserbankFolder WHERE id=?;");
        read.bindInt64 (1, id);
        read.next();
        if (read.getResult().moveNext())
            oldUrl = read.getResult().getText (0);
    }
    {
        SQLiteStatement update (transaction, "UPDATE UserbankFolder SET name=? WHERE id=?;");
        update.bindText (1, newName);
        update.bindInt64 (2, id);
        update.execute();
    }

    // Move the stored URLs with the name: the folder's own, then every URL below it in the
    // folder and userbank tables, matched by exact prefix (names may hold LIKE wildcards).
    const juce::String scheme = "userfolder:";
    // Without a "/" there is no parent path to keep: upToLastOccurrenceOf() would return the whole
    // text, and the new name would be appended to the old one.
    if (oldUrl.startsWith (scheme) && oldUrl.containsChar ('/'))
    {
        const auto oldPath = oldUrl.substring (scheme.length());
        // Only the last part changes: "USERBANKS/Old" renamed to "New" becomes "USERBANKS/New".
        const auto newPath = oldPath.upToLastOccurrenceOf ("/", true, false) + newName;

        {
            // The folder's own URL has no "/" at its end, so the prefix updates below do not match
            // it.
            SQLiteStatement update (transaction, "UPDATE UserbankFolder SET url=? WHERE id=?;");
            update.bindText (1, scheme + newPath);
            update.bindInt64 (2, id);
            update.execute();
        }

        for (const auto& [table, tableScheme] : { std::pair ("UserbankFolder", "userfolder:"), std::pair ("Userbank", "userbank:") })
        {
            // The closing "/" keeps siblings out: renaming "Old" must not touch "USERBANKS/Older".
            const auto oldPrefix = juce::String (tableScheme) + oldPath + "/";
            const auto newPrefix = juce::String (tableScheme) + newPath + "/";
            SQLiteStatement update (transaction, juce::String ("UPDATE ") + table
                                                     + " SET url=? || substr(url, ?) WHERE substr(url, 1, ?)=?;");
            update.bindText (1, newPrefix);
            // SQLite's substr counts characters from 1. The prefix "userbank:USERBANKS/Old/" has
            // 23 characters, so the text from 24 on is kept and "userbank:USERBANKS/Old/Kick"
            // becomes "userbank:USERBANKS/New/Kick".
            update.bindInt (2, oldPrefix.length() + 1);
            update.bindInt (3, oldPrefix.length());
            update.bindText (4, oldPrefix);
            update.execute();
        }
    }

    // This object keeps its old name; the parent's next listing makes a new item with the new one.
    // The call may also release this object, so no member is used after it.
    parentFolder->dropChildren();
    transaction.end();
    return {};
}

juce::String UserbankFolder::remove()
{
    // The top folder has neither a row to delete nor a parent list to refresh.
    if (parentFolder == nullptr)
        return {};

    SQLiteTransaction transaction;
    {
        SQLiteStatement remove (transaction, "DELETE FROM UserbankFolder WHERE id=?;");
        remove.bindInt64 (1, id);
        remove.execute();
    }
    parentFolder->dropChildren();
    transaction.end();
    return {};
}
