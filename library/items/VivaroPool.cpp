/*
 * Lists the pools and their members from the database and applies edits to the lists in memory.
 * The same class serves as pool and as member, and the root overrides getChildren() to read the
 * pools instead. Edits here write nothing to the database; they work on the cached children, and
 * childrenLoaded decides whether a later getChildren() keeps those or queries the rows.
 */
#include "library/items/VivaroPool.h"

#include "library/sqlite/SQLiteSelectBuilder.h"
#include "library/sqlite/SQLiteStatement.h"
#include "library/sqlite/SQLiteTransaction.h"

VivaroPool::VivaroPool (SonivoLibraryItem* parentItem, const juce::String& poolName, juce::int64 rowId) : id (rowId)
{
    parent = parentItem;
    name = poolName;
}

SonivoLibraryItem::Array& VivaroPool::getChildren()
{
    if (childrenLoaded)
        return children;

    SQLiteTransaction transaction;
    {
        SQLiteSelectBuilder select;
        select.columns = "id,soundBankTitle";
        select.setFrom ("VivaroPoolSoundbank", "");
        select.where = "vivaroPoolId=?";
        // Ordering by row id gives the order in which the members were inserted.
        select.orderBy = "id";

        SQLiteStatement statement (transaction, select.build());
        statement.bindInt64 (1, id);
        statement.next();
        auto& row = statement.getResult();
        while (row.moveNext())
            children.add (new VivaroPool (this, row.getText (1), row.getInt (0)));
    }
    childrenLoaded = true; // a failed query is not repeated before the next change
    transaction.end();
    return children;
}

void VivaroPool::clearCache()
{
    children.clear();
    childrenLoaded = false;
    // The count depends on the members, so each change of the list resets it to 0, meaning not
    // computed.
    sampleCount = 0;
}

juce::StringArray VivaroPool::getMemberTitles()
{
    juce::StringArray titles;
    for (auto* member : getChildren())
        titles.add (member->getName());
    return titles;
}

void VivaroPool::addMember (const juce::String& title)
{
    // Going through getChildren() loads the stored members first. Added straight to an unloaded
    // array, the new member would come before the rows that a later load appends.
    getChildren().add (new VivaroPool (this, title, 0));
    sampleCount = 0;
}

void VivaroPool::removeMember (const juce::String& title)
{
    auto& members = getChildren();
    // Runs backwards so that a removal does not shift entries still to be visited; every member
    // with that title goes.
    for (int i = members.size(); --i >= 0;)
        if (members.getUnchecked (i)->getName() == title)
            members.remove (i);
    sampleCount = 0;
}

void VivaroPool::setMembers (const juce::StringArray& titles)
{
    children.clear();
    // Set without a query, because the given titles replace the stored list. Left false, the next
    // getChildren() would append the stored rows to them.
    childrenLoaded = true;
    for (const auto& title : titles)
        children.add (new VivaroPool (this, title, 0));
    sampleCount = 0;
}

VivaroPoolRootItem::VivaroPoolRootItem() : VivaroPool (nullptr, {}, 0)
{
}

SonivoLibraryItem::Array& VivaroPoolRootItem::getChildren()
{
    if (childrenLoaded)
        return children;

    SQLiteTransaction transaction;
    {
        SQLiteSelectBuilder select;
        select.columns = "name,id,active";
        select.setFrom ("VivaroPool", "");
        select.orderBy = "id";

        SQLiteStatement statement (transaction, select.build());
        statement.next();
        auto& row = statement.getResult();
        while (row.moveNext())
        {
            auto* pool = new VivaroPool (this, row.getText (0), row.getInt64 (1));
            // Only the value 1 marks a pool as active.
            pool->setActive (row.getInt (2) == 1);
            children.add (pool);
        }
    }
    transaction.end();
    childrenLoaded = true;
    return children;
}

VivaroPool* VivaroPoolRootItem::addPool (const juce::String& poolName)
{
    auto* pool = new VivaroPool (this, poolName, 0);
    // Marks the empty member list as loaded, so the new pool, whose id is still 0, is not looked
    // up in the database.
    pool->setMembers ({});
    getChildren().add (pool);
    return pool;
}

void VivaroPoolRootItem::removePool (VivaroPool* pool)
{
    getChildren().removeObject (pool);
}
