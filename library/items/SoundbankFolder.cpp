/*
 * Reads a soundbank folder's children from the database on demand, and writes folder rows while an
 * import builds the tree. On the reading path a Load collects subfolders and samples into a
 * separate list, which hand() then swaps into the folder. On the import path
 * getOrCreateSubfolder() works on the children held in memory and insertRow() gives each new
 * folder its id. An empty children list means "not loaded", so both paths share that one field as
 * their state.
 */
#include "library/items/SoundbankFolder.h"

#include "library/items/ChildLoad.h"
#include "library/items/SonivoSoundbank.h"
#include "library/items/SoundbankSample.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

SoundbankFolder::SoundbankFolder (const juce::String& folderName, juce::int64 rowId, SonivoSoundbank* owner)
    : id (rowId)
{
    name = folderName;
    soundbank = owner;
}

SoundbankFolder::SoundbankFolder (SoundbankFolder& parentItem, const juce::String& folderName, juce::int64 rowId,
                                  bool holdsSamples, int directSamples)
    : hasSamples (holdsSamples), sampleCount (directSamples), id (rowId), parentFolder (&parentItem)
{
    name = folderName;
    soundbank = parentItem.soundbank;
    parent = &parentItem;
    // Must come last: the URL is built from the name and parent set above, and is then kept.
    getUrl();
}

/** Subfolders first, then samples by name. */
class SoundbankFolder::Load : public ChildLoad
{
public:
    explicit Load (SoundbankFolder& owner) : ChildLoad (owner, owner.sampleCount), folder (owner) {}

private:
    // Fills only the list passed in; the folder's own children stay untouched until hand().
    void load (Array& out) override
    {
        folder.loadSubfolders (out);
        folder.loadSamples (out);
    }

    void hand (Array& loaded) override
    {
        // A top folder starts with hasSamples false, as no parent counted for it, so the flag is
        // raised from what was loaded. It is never lowered here.
        for (auto* child : loaded)
            if (child->isSample())
                folder.hasSamples = true;
        folder.children.swapWith (loaded);
    }

    // A folder that found nothing asks again: only a list it holds counts as loaded.
    bool itemLoadedMeanwhile() const override { return ! folder.children.isEmpty(); }

    SoundbankFolder& folder;
};

std::unique_ptr<ChildLoad> SoundbankFolder::createChildLoad()
{
    return children.isEmpty() ? std::make_unique<Load> (*this) : nullptr;
}

SonivoLibraryItem::Array& SoundbankFolder::getChildren()
{
    if (children.isEmpty())
        ChildLoad::loadNow (*this);
    return children;
}

void SoundbankFolder::loadSubfolders (Array& out)
{
    SQLiteTransaction transaction;
    {
        juce::StringArray names;
        juce::Array<juce::int64> ids;
        juce::Array<int> sampleCounts;
        juce::String idList = "(";

        SQLiteStatement folders (transaction, juce::String ("SELECT f.id,f.name,count(1)") + " FROM SoundbankFolder f"
                                                  + " LEFT JOIN Sample s ON s.parentId = f.id"
                                                  + " WHERE f.parentId=" + juce::String (getId()) + " GROUP BY f.id");
        folders.next();
        auto& row = folders.getResult();
        while (row.moveNext())
        {
            names.add (row.getText (1));
            ids.add (row.getInt64 (0));
            // Stays 0 for a folder without samples, since the grouped count below returns no row
            // for it.
            sampleCounts.add (0);
            // A length of 1 means only "(" is there, so the first id gets no comma: ids 7 and 12
            // give "(7,12)".
            if (idList.length() > 1)
                idList << ",";
            idList << row.getText (0);
        }
        idList << ")";

        if (! ids.isEmpty())
        {
            SQLiteStatement counts (transaction, "SELECT s.parentId,count(1) FROM Sample s WHERE s.parentId IN " + idList
                                                     + " GROUP BY s.parentId");
            counts.next();
            auto& countRow = counts.getResult();
            while (countRow.moveNext())
            {
                // Counts are matched by id because the second query promises no order.
                const auto position = ids.indexOf (countRow.getInt64 (0));
                if (position >= 0)
                    sampleCounts.set (position, countRow.getInt (1));
            }
        }

        for (int i = 0; i < ids.size(); ++i)
            out.add (new SoundbankFolder (*this, names[i], ids[i], sampleCounts[i] > 0, sampleCounts[i]));
    }
    transaction.end();
}

void SoundbankFolder::loadSamples (Array& out)
{
    // The inner join leaves out a sample whose instrAbbr matches no Instrument row.
    SQLiteTransaction transaction;
    {
        SQLiteStatement samples (transaction, "SELECT " + SoundbankSample::standardColumns + " FROM Sample s"
                                                  + " INNER JOIN Instrument i ON s.instrAbbr=i.abbr"
                                                  + " WHERE s.parentId=" + juce::String (getId())
                                                  + " GROUP BY s.id ORDER By s.name;"); // once per sample, whatever its instrument rows
        samples.next();
        auto& row = samples.getResult();
        while (row.moveNext())
            out.add (new SoundbankSample (row.getText (0), row, soundbank.get(), this));
    }
    transaction.end();
}

SoundbankFolder* SoundbankFolder::getOrCreateSubfolder (const juce::String& folderName, SQLiteTransaction& transaction)
{
    // Searches the list in memory without loading it, so a folder that exists only as a row is not
    // found here.
    for (auto* child : children)
        if (! child->isSample() && child->getName().equalsIgnoreCase (folderName))
            return dynamic_cast<SoundbankFolder*> (child);

    auto* folder = new SoundbankFolder (*this, folderName, 0, false);
    // The children list takes the reference that keeps the returned plain pointer valid, so the
    // folder is added before anything else is done with it.
    children.add (folder);
    folder->insertRow (transaction);
    return folder;
}

juce::String SoundbankFolder::insertRow (SQLiteTransaction& transaction)
{
    // The level counts the ancestors. With a top folder that has no parent item, the top is 0,
    // "Drums" below it 1, and "Kicks" in "Drums" 2: 1 for parentFolder, plus 1 for the top folder.
    int level = 0;
    if (parentFolder != nullptr)
    {
        level = 1;
        for (auto* item = parentFolder->getParent(); item != nullptr; item = item->getParent())
            ++level;
    }

    {
        // Names and URLs come from the archive: they are bound, never written into the SQL.
        SQLiteStatement insert (transaction, "INSERT INTO SoundbankFolder VALUES (NULL, ?, ?, ?, ?, ?);");
        insert.bindText (1, getName());
        insert.bindText (2, getUrl());
        insert.bindInt64 (3, soundbank != nullptr ? soundbank->getId() : 0);
        // A top folder binds nothing here, and SQLite treats an unbound parameter as NULL.
        if (parentFolder != nullptr)
            insert.bindInt64 (4, parentFolder->getId());
        insert.bindInt (5, level);
        // Subfolders write this id as their parentId, so a folder's row must be inserted before
        // those of its children.
        id = insert.insert();
    }

    return transaction.getConnection().getErrorText();
}

void collectSamples (juce::ReferenceCountedArray<SoundbankSample>& out, SonivoLibraryItem* item)
{
    if (item == nullptr)
        return;

    if (auto* sample = dynamic_cast<SoundbankSample*> (item))
    {
        out.add (sample);
        return;
    }

    // Only SoundbankFolder items are descended into; other kinds of item add nothing, even if they
    // have children.
    if (auto* folder = dynamic_cast<SoundbankFolder*> (item))
    {
        // The copy holds the children while the recursion loads further levels.
        const auto children = folder->getChildren();
        for (auto* child : children)
            collectSamples (out, child);
    }
}
