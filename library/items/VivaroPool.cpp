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
        select.columns = "name,id";
        select.setFrom ("VivaroPool", "");
        select.orderBy = "id";

        SQLiteStatement statement (transaction, select.build());
        statement.next();
        auto& row = statement.getResult();
        while (row.moveNext())
            children.add (new VivaroPool (this, row.getText (0), row.getInt (1)));
    }
    transaction.end();
    childrenLoaded = true;
    return children;
}
